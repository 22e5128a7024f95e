/*
 * Tests the spectrum display without a window. The fixture builds a processor and an analyzer at
 * the design size and calls the analyzer's mouse handlers directly with synthetic events. Results
 * are read back from parameter values, the processor's selected band and the test-access helper's
 * view of the analyzer's drag state. GestureCounter listens on a single parameter and counts how
 * many gestures and value changes an interaction produces. The paint tests draw a snapshot onto
 * black and compare chosen pixels with colours built from the same alphas the display is expected
 * to use. Most tests rely on the default layout: splits at 120 and 384 Hz giving three bands.
 */
#include <gtest/gtest.h>

#include "editor/VarnotteLookAndFeel.h"
#include "helpers/SpectrumAnalyzerTestAccess.h"
#include "processor/VarnotteAudioProcessor.h"

#include <cmath>
#include <memory>
#include <vector>

using Access = SpectrumAnalyzerTestAccess;

namespace
{
    // At this size the plot spans x 28 to 833 and y 48 to 296. Every hard-coded coordinate in the
    // tests assumes that geometry.
    constexpr int displayWidth = 871;
    constexpr int displayHeight = 318;

    // Plot at the design size: (28, 48, 805, 248).
    constexpr float plotTop = 48.0f;
    // 48 + 248. The gain tests map +24 dB to plotTop and -24 dB to this row. So 0 dB lands on row
    // 172, each dB is about 5.17 rows, and +12 dB falls on row 110.
    constexpr float plotBottom = 296.0f;

    // The press position and press time are set equal to the event's own, with no modifiers and
    // the dragged flag false. Each event therefore looks like a fresh, undragged pointer at that
    // point. numberOfClicks lets a press pose as the second click of a double-click.
    juce::MouseEvent makeEvent (juce::Component& component, juce::Point<float> position, int numberOfClicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now,
                                 numberOfClicks, false);
    }

    /** Counts the change gestures and value changes of one parameter. */
    struct GestureCounter : public juce::AudioProcessorParameter::Listener
    {
        // Registers in the constructor and unregisters in the destructor, so a counter must be
        // destroyed before its parameter. A counter made after the analyzer still sees a gesture
        // that the analyzer closes when it is destroyed.
        explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~GestureCounter() override { parameter.removeListener (this); }

        // Counts every value change once, whatever the parameter index or new value.
        void parameterValueChanged (int, float) override { ++changes; }
        // Begins and ends are counted separately, so begins greater than ends means a gesture is
        // still open.
        void parameterGestureChanged (int, bool starting) override { ++ (starting ? begins : ends); }

        juce::AudioProcessorParameter& parameter;
        int begins = 0;
        int ends = 0;
        int changes = 0;
    };

    struct SpectrumDisplayTest : public ::testing::Test
    {
        // Sizing here fixes the plot geometry before any test maps frequencies or decibels to
        // pixels. The threshold-label test resizes the analyzer afterwards for its own layout.
        SpectrumDisplayTest() { analyzer->setSize (displayWidth, displayHeight); }

        juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.apvts.getParameter (id); }

        void setValue (const juce::String& id, float value)
        {
            auto& p = parameter (id);
            // Takes a value in real units, converts it to the parameter's 0..1 range and notifies
            // the host. Any attached GestureCounter therefore sees a change.
            p.setValueNotifyingHost (p.convertTo0to1 (value));
        }

        // Reads the atomic raw value, which is in real units (Hz, dB, or 0/1 for the active
        // flags), not normalised.
        float value (const juce::String& id) const { return processor.apvts.getRawParameterValue (id)->load(); }

        /** Switches on one slot per frequency, in slot order, and switches the others off. */
        void setSplits (const std::vector<float>& frequencies)
        {
            // Slots beyond the list are switched off but keep their previous frequency.
            for (int slot = 0; slot < maxSplits; ++slot)
            {
                const auto active = slot < static_cast<int> (frequencies.size());

                // The frequency is written before the active flag, so a slot becomes active
                // already holding its new frequency.
                if (active)
                    setValue (splitFrequencyId (slot), frequencies[static_cast<size_t> (slot)]);

                setValue (splitActiveId (slot), active ? 1.0f : 0.0f);
            }
        }

        // A slot counts as active when its flag is at least 0.5, the same threshold the assertions
        // below use.
        int activeSplits() const
        {
            int count = 0;

            for (int slot = 0; slot < maxSplits; ++slot)
                count += value (splitActiveId (slot)) >= 0.5f ? 1 : 0;

            return count;
        }

        // The x of the band's upper edge, which is the split between band position and position +
        // 1. With the defaults, splitX(0) is the x of 120 Hz and splitX(1) is the x of 384 Hz.
        float splitX (int position) const { return analyzer->frequencyToX (processor.getBandUpperFrequency (position)); }

        // These helpers call the handlers directly, so no real event dispatch or timing between
        // clicks is involved.
        void press (juce::Point<float> p, int clicks = 1) { analyzer->mouseDown (makeEvent (*analyzer, p, clicks)); }
        void drag (juce::Point<float> p) { analyzer->mouseDrag (makeEvent (*analyzer, p)); }
        void release (juce::Point<float> p, int clicks = 1) { analyzer->mouseUp (makeEvent (*analyzer, p, clicks)); }
        void doubleClick (juce::Point<float> p) { analyzer->mouseDoubleClick (makeEvent (*analyzer, p, 2)); }

        /** The whole double-click as the framework delivers it: two presses and releases, then the
            double-click itself. */
        void fullDoubleClick (juce::Point<float> p)
        {
            // The first click is a single press and release.
            press (p);
            release (p);
            // The second press and release carry a click count of 2, so whatever that press grabs
            // must be let go by the double-click that follows.
            press (p, 2);
            release (p, 2);
            doubleClick (p);
        }

        // Declared before the analyzer, so the processor is built first and destroyed last. The
        // analyzer's constructor takes it by reference.
        VarnotteAudioProcessor processor;
        // Held by pointer so a test can destroy the analyzer mid-interaction and watch what it
        // closes.
        std::unique_ptr<SpectrumAnalyzer> analyzer = std::make_unique<SpectrumAnalyzer> (processor);
    };
}

//==============================================================================
TEST_F (SpectrumDisplayTest, FindSplitNearPicksTheNearestSplitCloserThanNineUnits)
{
    // pointerOffset is measured in x units from split position 0, or from x 400 when no split is
    // active. expected is a split position, or -1 for none.
    struct Case { const char* name; std::vector<float> splitsHz; float pointerOffset; int expected; };

    // Splits at 20 Hz and 20 kHz lie exactly on the plot's edges (x 28 and 833); the pointer is
    // placed relative to split 0.
    const auto nearTwoThousand = [this] (float unitsAbove)
    {
        // The frequency 14 units to the right of 2000 Hz. A pointer 6 units right of the first
        // split is then 8 units from the second, and 8 units right of it is 6 from the second.
        return analyzer->xToFrequency (analyzer->frequencyToX (2000.0f) + unitsAbove);
    };

    // In the tie case both splits sit at 2000 Hz, so the pointer is equally far from each and the
    // lower position must win.
    const Case cases[] { { "on the split", { 20.0f, 20000.0f }, 0.0f, 0 },
                         { "just under nine units", { 20.0f, 20000.0f }, 8.99f, 0 },
                         { "exactly nine units", { 20.0f, 20000.0f }, 9.0f, -1 },
                         { "far from both", { 20.0f, 20000.0f }, 400.0f, -1 },
                         { "6 left, 8 right: nearer wins", { 2000.0f, nearTwoThousand (14.0f) }, 6.0f, 0 },
                         { "8 left, 6 right: nearer wins", { 2000.0f, nearTwoThousand (14.0f) }, 8.0f, 1 },
                         { "tie goes to the lower position", { 2000.0f, 2000.0f }, 5.0f, 0 },
                         { "no split active", {}, 0.0f, -1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setSplits (c.splitsHz);
        // With no splits, splitX would name a band edge that is not a split, so a fixed point in
        // mid-plot is used.
        const auto origin = c.splitsHz.empty() ? 400.0f : splitX (0);
        EXPECT_EQ (analyzer->findSplitNear (origin + c.pointerOffset), c.expected);
    }

    setSplits ({ 20.0f, 20000.0f });
    // 824 is exactly nine units from the split at the right edge, which counts as not near.
    EXPECT_EQ (analyzer->findSplitNear (833.0f - 9.0f), -1);
    // A pointer past the plot's right edge still finds the split 8.5 units away, so the search is
    // not limited to the plot.
    EXPECT_EQ (analyzer->findSplitNear (833.0f + 8.5f), 1);
}

TEST_F (SpectrumDisplayTest, GetBandAtXGivesTheBandWhoseExtentHoldsX)
{
    // Defaults: splits at 120 and 384 Hz, three bands.
    const auto x0 = splitX (0);
    // Each x equal to a split belongs to the band above it; just below a split is still the band
    // beneath. Points left of the plot give band 0, and points right of it give the last band.
    const auto x1 = splitX (1);

    const std::pair<float, int> cases[] { { -50.0f, 0 }, { 28.0f, 0 },   { x0 - 0.01f, 0 }, { x0, 1 },
                                          { x1 - 0.01f, 1 }, { x1, 2 }, { 833.0f, 2 },       { 2000.0f, 2 } };

    for (const auto& [x, band] : cases)
        EXPECT_EQ (analyzer->getBandAtX (x), band) << "x " << x;

    // With every split off there is one band, so any x, even in the right margin, gives band 0.
    setSplits ({});
    EXPECT_EQ (analyzer->getBandAtX (28.0f), 0);
    EXPECT_EQ (analyzer->getBandAtX (900.0f), 0);
}

//==============================================================================
TEST_F (SpectrumDisplayTest, DraggingASplitKeepsItBetweenItsNeighboursAndTheRangeEnd)
{
    // Selecting a band other than the split's neighbours shows that grabbing a split leaves the
    // selection alone.
    processor.setSelectedBand (2);
    GestureCounter frequencyGestures (parameter (splitFrequencyId (0)));

    // The press lands 3 units right of split 0, inside the nine-unit reach. It only grabs the
    // split: no value changes.
    press ({ splitX (0) + 3.0f, 150.0f });
    EXPECT_EQ (Access::dragSplit (*analyzer), 0);
    EXPECT_EQ (processor.selectedBand.load(), 2);
    EXPECT_EQ (frequencyGestures.changes, 0);

    // 1000 Hz is past the neighbouring split at 384 Hz. Split 0 stops at 384 / 1.01, about 380.2
    // Hz, while split 1 stays where it was.
    drag ({ analyzer->frequencyToX (1000.0f), 150.0f });
    EXPECT_NEAR (value (splitFrequencyId (0)), 384.0f / 1.01f, 0.1f);
    EXPECT_FLOAT_EQ (value (splitFrequencyId (1)), 384.0f);

    // A pointer left of the plot pins the split to the 20 Hz bottom of the range.
    drag ({ -40.0f, 150.0f });
    EXPECT_FLOAT_EQ (value (splitFrequencyId (0)), 20.0f);

    release ({ -40.0f, 150.0f });
    EXPECT_EQ (processor.selectedBand.load(), 2);
    EXPECT_EQ (Access::dragSplit (*analyzer), -1);
    EXPECT_EQ (frequencyGestures.begins, 2); // each move is an edit of its own
    EXPECT_EQ (frequencyGestures.ends, 2);

    // Once released, a drag moves nothing.
    drag ({ 500.0f, 150.0f });
    // Split 0 stays at 20 Hz because release cleared the grab.
    EXPECT_FLOAT_EQ (value (splitFrequencyId (0)), 20.0f);
}

TEST_F (SpectrumDisplayTest, PressNearALevelLineSelectsItsBandAndGrabsTheLine)
{
    // Band 2's gain is 0 dB by default, so this is the row of its level line.
    const auto lineY = analyzer->gainDbToY (0.0f);
    // Offsets are in rows from the line. Anything closer than nine rows, above or below, grabs the
    // line; nine or more only selects.
    const std::pair<float, bool> cases[] { { 0.0f, true }, { 8.9f, true }, { -8.9f, true }, { 9.0f, false }, { -9.0f, false } };

    for (const auto& [offset, grabbed] : cases)
    {
        SCOPED_TRACE ("offset " + std::to_string (offset));
        // Resetting to band 0 in each case proves that the press itself selects band 2.
        processor.setSelectedBand (0);
        // x 600 lies inside band 2, which runs from about 372.4 to 833.
        press ({ 600.0f, lineY + offset });
        EXPECT_EQ (processor.selectedBand.load(), 2);
        EXPECT_EQ (Access::dragBand (*analyzer), grabbed ? 2 : -1);
        EXPECT_EQ (Access::dragSplit (*analyzer), -1);
        // Releasing clears the grab before the next case presses again.
        release ({ 600.0f, lineY + offset });
    }

    // A press over the header or the margins selects the band under the pointer as well.
    press ({ 100.0f, 10.0f });
    // x 100 is in band 0. The press at y 10 is above the plot, yet it still changes the selection.
    EXPECT_EQ (processor.selectedBand.load(), 0);
    release ({ 100.0f, 10.0f });
}

TEST_F (SpectrumDisplayTest, LevelLineDragIsOneGestureClampedToTheGainRange)
{
    // Band 2 is the band under x 600, so it is the one whose line is dragged.
    GestureCounter gestures (parameter (gainId (2)));

    // The press lands 5 rows above the 0 dB line, inside the grab distance.
    press ({ 600.0f, analyzer->gainDbToY (0.0f) - 5.0f });
    EXPECT_EQ (gestures.begins, 0); // the gesture waits for the first movement

    // Pairs of pointer row and expected gain. The plot top gives +24 dB; rows above or below the
    // plot clamp to +24 and -24. The last move returns inside to check an unclamped +6 dB.
    const std::pair<float, float> moves[] { { plotTop, 24.0f }, { 10.0f, 24.0f }, { 318.0f, -24.0f },
                                            { plotBottom, -24.0f }, { analyzer->gainDbToY (6.0f), 6.0f } };

    for (const auto& [y, expectedDb] : moves)
    {
        drag ({ 600.0f, y });
        EXPECT_NEAR (value (gainId (2)), expectedDb, 0.01f) << "y " << y;
        EXPECT_TRUE (Access::dragGestureActive (*analyzer));
    }

    // The release is at y 100, yet the gain stays at 6 dB: the release position is not applied as
    // a move.
    release ({ 600.0f, 100.0f });
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    // One change for each of the five drags; the press and release change nothing.
    EXPECT_EQ (gestures.changes, 5);
    // Band 1's gain is untouched, so the drag affects only the grabbed band.
    EXPECT_FLOAT_EQ (value (gainId (1)), 0.0f);
}

TEST_F (SpectrumDisplayTest, PressAndReleaseWithoutMovementRecordsNothing)
{
    GestureCounter gestures (parameter (gainId (2)));

    // The press lands exactly on the line, so the line is grabbed.
    press ({ 600.0f, analyzer->gainDbToY (0.0f) });
    release ({ 600.0f, analyzer->gainDbToY (0.0f) });

    EXPECT_EQ (gestures.begins, 0);
    EXPECT_EQ (gestures.ends, 0);
    EXPECT_EQ (gestures.changes, 0);
    // With no movement, the gain keeps its 0 dB default.
    EXPECT_FLOAT_EQ (value (gainId (2)), 0.0f);
}

TEST_F (SpectrumDisplayTest, ClosingTheDisplayMidDragEndsTheGesture)
{
    GestureCounter gestures (parameter (gainId (2)));

    press ({ 600.0f, analyzer->gainDbToY (0.0f) });
    // The first movement opens the gesture, so one begin and no end are expected before the
    // analyzer goes away.
    drag ({ 600.0f, plotTop });
    ASSERT_EQ (gestures.begins, 1);
    ASSERT_EQ (gestures.ends, 0);

    // Destroying the analyzer must close the open gesture. The counter was created later in the
    // test, so it is still listening.
    analyzer.reset();
    EXPECT_EQ (gestures.ends, 1);
}

//==============================================================================
TEST_F (SpectrumDisplayTest, DoubleClickOnASplitRemovesExactlyThatSplit)
{
    processor.setSelectedBand (0);
    // 2 units right of the split at 384 Hz, within reach of split 1 only.
    fullDoubleClick ({ splitX (1) + 2.0f, 150.0f });

    EXPECT_GE (value (splitActiveId (0)), 0.5f);
    EXPECT_LT (value (splitActiveId (1)), 0.5f);
    EXPECT_EQ (activeSplits(), 1);
    EXPECT_EQ (processor.selectedBand.load(), 1); // the merged band, 120 Hz to 20 kHz
    EXPECT_EQ (Access::dragSplit (*analyzer), -1);
}

TEST_F (SpectrumDisplayTest, DoubleClickInThePlotAddsASplitUnderThePointer)
{
    // x 600 is more than nine units from both splits and y 200 is inside the plot, so this
    // double-click adds a split.
    const juce::Point<float> pointer { 600.0f, 200.0f };
    fullDoubleClick (pointer);

    ASSERT_EQ (activeSplits(), 3);
    // The new split takes slot 2, the first switched-off slot, at the frequency under the pointer
    // within 0.06 Hz.
    EXPECT_NEAR (value (splitFrequencyId (2)), analyzer->xToFrequency (pointer.x), 0.06f);

    // One of the two bands meeting at the new split is selected.
    const auto selected = processor.selectedBand.load();
    EXPECT_TRUE (selected == 2 || selected == 3) << selected;
    // The selected band is whichever band now holds the pointer's x under the new layout.
    EXPECT_EQ (selected, analyzer->getBandAtX (pointer.x));

    // Nine units from a split counts as empty plot: 20 Hz sits exactly on the plot's left edge.
    setSplits ({ 20.0f, 384.0f });
    // x 37 is exactly nine units from the 20 Hz split at x 28, so it is not near a split and a
    // third split is added there.
    fullDoubleClick ({ 28.0f + 9.0f, 200.0f });
    EXPECT_EQ (activeSplits(), 3);
    EXPECT_NEAR (value (splitFrequencyId (2)), analyzer->xToFrequency (37.0f), 0.06f);
}

TEST_F (SpectrumDisplayTest, DoubleClickOutsideThePlotChangesNothing)
{
    // These points show the plot's bounds are half-open. y 48 is inside but 47.9 is not. The
    // bottom row 296 and right column 833 are outside.
    const juce::Point<float> outside[] { { 600.0f, 20.0f },   // header
                                         { 600.0f, 47.9f },   // just above the plot
                                         { 600.0f, 296.0f },  // on the bottom edge
                                         { 10.0f, 200.0f },   // left margin
                                         { 833.0f, 200.0f },  // on the right edge
                                         { 860.0f, 200.0f } }; // right margin

    // A non-default selection reveals any change that a double-click outside the plot might make.
    processor.setSelectedBand (1);

    for (const auto p : outside)
    {
        SCOPED_TRACE (p.toString());
        // A bare double-click with no preceding press is enough to exercise the handler.
        doubleClick (p);
        EXPECT_EQ (activeSplits(), 2);
        EXPECT_EQ (processor.selectedBand.load(), 1);
        EXPECT_FLOAT_EQ (value (splitFrequencyId (0)), 120.0f);
        EXPECT_FLOAT_EQ (value (splitFrequencyId (1)), 384.0f);
    }
}

TEST_F (SpectrumDisplayTest, DoubleClickWithAllSplitsActiveOnlySelects)
{
    std::vector<float> splits;

    // Split i sits at x 28 + 50i, so the 15 splits fall at x 78, 128 and so on up to 778, evenly
    // spaced in display units.
    for (int i = 1; i <= maxSplits; ++i)
        splits.push_back (analyzer->xToFrequency (28.0f + 50.0f * static_cast<float> (i)));

    setSplits (splits);
    // maxSplits is 15 here, so every slot is now on.
    ASSERT_EQ (activeSplits(), 15);
    processor.setSelectedBand (0);

    // x 603 is 25 units from the splits at 578 and 628, so it is not near a split. It lies in the
    // band between the eleventh and twelfth splits, which is band 11.
    doubleClick ({ 603.0f, 200.0f });

    EXPECT_EQ (activeSplits(), 15);
    EXPECT_EQ (processor.selectedBand.load(), 11);

    for (int slot = 0; slot < maxSplits; ++slot)
        EXPECT_NEAR (value (splitFrequencyId (slot)), splits[static_cast<size_t> (slot)], 0.06f);
}

TEST_F (SpectrumDisplayTest, DoubleClickDropsTheGrabOfItsSecondPress)
{
    // Some hosts deliver the double-click before the second release: whatever that press grabbed
    // must let go, or the next movement would drag a split or line that is no longer there.
    {
        SCOPED_TRACE ("split");
        // Being the second click, this press grabs split 0.
        press ({ splitX (0), 150.0f }, 2);
        // The double-click removes split 0, leaving split 1 alone.
        doubleClick ({ splitX (0), 150.0f });
        ASSERT_EQ (activeSplits(), 1);

        drag ({ 600.0f, 150.0f }); // position 0 is now the former split 1
        release ({ 600.0f, 150.0f }, 2);
        // Slot 1 still holds 384 Hz, so the drag moved nothing. Any grab left over would have
        // dragged the split now at position 0.
        EXPECT_FLOAT_EQ (value (splitFrequencyId (1)), 384.0f);
    }

    {
        SCOPED_TRACE ("level line");
        // The first block removed a split, so the default layout is restored before the level-line
        // case.
        setSplits ({ 120.0f, 384.0f });
        GestureCounter gestures (parameter (gainId (2)));

        press ({ 600.0f, analyzer->gainDbToY (0.0f) }, 2);
        // The drag to the +1 dB row opens a gesture on band 2's gain before the double-click
        // arrives.
        drag ({ 601.0f, analyzer->gainDbToY (1.0f) });
        ASSERT_EQ (gestures.begins, 1);

        doubleClick ({ 601.0f, analyzer->gainDbToY (1.0f) });
        // The double-click closes the open gesture as well as dropping the grab.
        EXPECT_EQ (gestures.ends, 1);
        EXPECT_EQ (Access::dragBand (*analyzer), -1);
        EXPECT_FALSE (Access::dragGestureActive (*analyzer));

        // Snapshot of the change count, so the next drag can be shown to add none.
        const auto changes = gestures.changes;
        drag ({ 601.0f, plotTop });
        release ({ 601.0f, plotTop }, 2);
        EXPECT_EQ (gestures.changes, changes);
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
    }
}

//==============================================================================
namespace
{
    // Band tints repeat every six bands, taken by band % 6.
    const juce::Colour tints[] { juce::Colour (0xff36d7ff), juce::Colour (0xff43d6c5), juce::Colour (0xffc8b75d),
                                 juce::Colour (0xff8e829f), juce::Colour (0xff6888a4), juce::Colour (0xff78a888) };
    // The panel background is slightly translucent, so the black base shows through in every
    // expected colour.
    const juce::Colour background = juce::Colour (0xff070b0f).withAlpha (0.94f);
    const juce::Colour headerStrip { 0xff0a0e12 };

    /** The layers composited in order over black, the colour the snapshot is laid on. */
    juce::Colour composite (std::initializer_list<juce::Colour> layers)
    {
        // Starts from opaque black to match render, which lays the snapshot on black.
        auto result = juce::Colours::black;

        for (const auto layer : layers)
            result = result.overlaidWith (layer);

        return result;
    }

    // The selected band's tint uses alpha 0.10; every other band uses 0.035.
    juce::Colour tint (int band, bool selected) { return tints[band % 6].withAlpha (selected ? 0.10f : 0.035f); }

    /** Channels may differ by a few steps: anti-aliasing and premultiplied rounding. */
    ::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance = 4)
    {
        // Only red, green and blue are compared. The rendered image is RGB, so alpha plays no
        // part.
        const auto diff = [] (juce::uint8 a, juce::uint8 b) { return std::abs (static_cast<int> (a) - static_cast<int> (b)); };
        const auto worst = juce::jmax (diff (actual.getRed(), expected.getRed()),
                                       diff (actual.getGreen(), expected.getGreen()),
                                       diff (actual.getBlue(), expected.getBlue()));

        // Passes when the largest single-channel difference is within tolerance. With the default
        // of 4, a channel off by 5 fails.
        if (worst <= tolerance)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "pixel " << actual.toDisplayString (false) << ", expected "
                                             << expected.toDisplayString (false);
    }

    struct SpectrumPaintTest : public SpectrumDisplayTest
    {
        /** The display drawn headless and laid on black. */
        juce::Image render()
        {
            // The snapshot includes child components and uses scale 1, so image pixels match
            // component units one to one.
            const auto snapshot = analyzer->createComponentSnapshot (analyzer->getLocalBounds(), true, 1.0f);
            // The image is opaque and cleared, so the translucent snapshot is composited onto a
            // known base.
            juce::Image image (juce::Image::RGB, analyzer->getWidth(), analyzer->getHeight(), true);
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            g.drawImageAt (snapshot, 0, 0);
            return image;
        }

        static juce::Colour at (const juce::Image& image, float x, float y)
        {
            // Truncates to whole pixels: x 602.9 samples column 602.
            return image.getPixelAt (static_cast<int> (x), static_cast<int> (y));
        }

        /** The brightest pixel of an area: the core of a text's strokes. */
        static juce::Colour brightest (const juce::Image& image, juce::Rectangle<int> area)
        {
            // Starting from black, an area with nothing brighter returns black. Among equally
            // bright pixels the first one scanned wins.
            auto best = juce::Colours::black;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (image.getPixelAt (x, y).getPerceivedBrightness() > best.getPerceivedBrightness())
                        best = image.getPixelAt (x, y);

            return best;
        }
    };
}

TEST_F (SpectrumPaintTest, BandTintsAndHeaderCellsMarkTheSelectedBand)
{
    // Defaults: bands 28..236.8, 236.8..372.4 and 372.4..833; band 1 selected.
    processor.setSelectedBand (1);
    const auto image = render();

    // Row 100 is inside the plot and clear of the default 0 dB line at row 172, so only background
    // and tint are expected there.
    const float tintX[] { 100.0f, 300.0f, 600.0f };
    // Row 4 is in the header strip, where each band has a cell.
    const float cellX[] { 60.0f, 250.0f, 500.0f };
    // Boxes meant to hold each band's number in the header.
    const juce::Rectangle<int> numberAreas[] { { 110, 6, 40, 22 }, { 285, 6, 40, 22 }, { 582, 6, 40, 22 } };

    for (int band = 0; band < 3; ++band)
    {
        SCOPED_TRACE ("band " + std::to_string (band));
        const auto selected = band == 1;
        EXPECT_TRUE (colourNear (at (image, tintX[band], 100.0f), composite ({ background, tint (band, selected) })));

        // The selected cell blends the accent colour at 0.17; other cells use a fixed dark grey at
        // 0.82.
        const auto cell = selected ? accentColour.withAlpha (0.17f) : juce::Colour (0xff141a20).withAlpha (0.82f);
        EXPECT_TRUE (colourNear (at (image, cellX[band], 4.0f), composite ({ background, headerStrip, cell })));

        // Text edges are anti-aliased, so the brightest pixel is compared with a wider tolerance
        // of 24.
        EXPECT_TRUE (colourNear (brightest (image, numberAreas[band]), selected ? accentColour : primaryTextColour, 24));
    }
}

TEST_F (SpectrumPaintTest, SelectionBeyondTheLastBandHighlightsNothing)
{
    processor.setSelectedBand (2);
    setValue (splitActiveId (1), 0.0f); // the host takes a split away; nothing re-clamps the selection
    ASSERT_EQ (processor.selectedBand.load(), 2);

    const auto image = render();
    // With the selected band past the last band, every header cell should look unselected.
    const auto unselectedCell = composite ({ background, headerStrip, juce::Colour (0xff141a20).withAlpha (0.82f) });

    EXPECT_TRUE (colourNear (at (image, 100.0f, 100.0f), composite ({ background, tint (0, false) })));
    // With split 1 gone, x 600 belongs to band 1, now the last band, and it shows the unselected
    // tint.
    EXPECT_TRUE (colourNear (at (image, 600.0f, 100.0f), composite ({ background, tint (1, false) })));
    EXPECT_TRUE (colourNear (at (image, 60.0f, 4.0f), unselectedCell));
    EXPECT_TRUE (colourNear (at (image, 500.0f, 4.0f), unselectedCell));
}

TEST_F (SpectrumPaintTest, SplitLinesAtTheSplitPositions)
{
    processor.setSelectedBand (0);
    const auto image = render();
    // Split lines use the accent colour at alpha 0.85.
    const auto line = accentColour.withAlpha (0.85f);

    for (int split = 0; split < 2; ++split)
    {
        SCOPED_TRACE ("split " + std::to_string (split));
        // Rounded to the pixel column where the one-unit line is expected to land.
        const auto x = static_cast<float> (juce::roundToInt (splitX (split)));
        // The line's pixel is expected over the tint of the band to its right, split + 1. Three
        // columns further on only that tint remains.
        EXPECT_TRUE (colourNear (at (image, x, 100.0f), composite ({ background, tint (split + 1, false), line })));
        EXPECT_TRUE (colourNear (at (image, x + 3.0f, 100.0f), composite ({ background, tint (split + 1, false) })));
    }
}

TEST_F (SpectrumPaintTest, LevelLinesSpanTheirBandLessFourUnitsAtEachEnd)
{
    processor.setSelectedBand (0);
    setValue (gainId (0), -12.0f); // row 234
    setValue (gainId (2), 12.0f);  // row 110
    const auto image = render();

    // Unselected bands draw a grey level line, while the selected band uses the highlight colour.
    const auto unselectedLine = juce::Colour (0xff667078).withAlpha (0.85f);
    const auto selectedLine = highlightColour.withAlpha (0.85f);
    const auto bare2 = composite ({ background, tint (2, false) });
    const auto x1 = splitX (1); // band 2 runs from here to 833

    // The line starts 4 units inside the band: x1 + 5 is covered and x1 + 2.5 is bare.
    EXPECT_TRUE (colourNear (at (image, x1 + 5.0f, 110.0f), composite ({ background, tint (2, false), unselectedLine })));
    EXPECT_TRUE (colourNear (at (image, x1 + 2.5f, 110.0f), bare2));
    // The line also stops 4 units short of 833: column 828 is covered and 830 is bare.
    EXPECT_TRUE (colourNear (at (image, 828.0f, 110.0f), composite ({ background, tint (2, false), unselectedLine })));
    EXPECT_TRUE (colourNear (at (image, 830.0f, 110.0f), bare2));
    // Three rows above the line at the band's middle, where a handle would sit, band 2 is bare.
    EXPECT_TRUE (colourNear (at (image, 602.0f, 107.0f), bare2)); // no handle on an unselected band

    // The selected band's line is highlighted and carries a handle at its middle.
    const auto selectedPixel = composite ({ background, tint (0, true), selectedLine });
    EXPECT_TRUE (colourNear (at (image, 100.0f, 234.0f), selectedPixel));
    // The handle sits midway between the plot's left edge and split 0. Row 231 is three rows above
    // the -12 dB line at 234, so the handle extends above the line.
    const auto handleX = (28.0f + splitX (0)) * 0.5f;
    EXPECT_TRUE (colourNear (at (image, handleX, 231.0f), selectedPixel));
}

TEST_F (SpectrumPaintTest, NoLevelLineOnABandEightUnitsWideOrLess)
{
    // Pairs of band width and whether a level line is expected.
    const std::pair<float, bool> cases[] { { 7.5f, false }, { 12.0f, true } };

    for (const auto& [widthUnits, drawn] : cases)
    {
        SCOPED_TRACE ("band width " + std::to_string (widthUnits));
        const auto lowHz = 1000.0f;
        // The second split sits widthUnits to the right of 1000 Hz, making band 1 exactly that
        // wide.
        setSplits ({ lowHz, analyzer->xToFrequency (analyzer->frequencyToX (lowHz) + widthUnits) });
        // +12 dB puts band 1's line on row 110, where it is sampled below.
        setValue (gainId (1), 12.0f);
        // Band 0 is selected so band 1's line, if drawn, uses the unselected grey.
        processor.setSelectedBand (0);

        const auto image = render();
        // 5 units inside band 1, past the 4-unit inset, so the line would cover this column if it
        // is drawn at all.
        const auto x = std::floor (splitX (0)) + 5.0f;
        const auto bare = composite ({ background, tint (1, false) });
        const auto line = composite ({ background, tint (1, false), juce::Colour (0xff667078).withAlpha (0.85f) });
        EXPECT_TRUE (colourNear (at (image, x, 110.0f), drawn ? line : bare));
    }
}

TEST_F (SpectrumPaintTest, ThresholdMarkerTurnsAmberAtMinus36Decibels)
{
    // -36 dB itself is amber; -35.99 dB keeps the primary text colour, so the boundary is
    // inclusive.
    const std::pair<float, juce::Colour> cases[] { { -36.0f, juce::Colour (0xffffb547) }, { -35.99f, primaryTextColour } };
    processor.setSelectedBand (1);

    for (const auto& [thresholdDb, markerColour] : cases)
    {
        SCOPED_TRACE ("threshold " + std::to_string (thresholdDb));
        setValue (thresholdId (1), thresholdDb);
        // Confirms the parameter holds -35.99 exactly enough for the boundary to be tested.
        ASSERT_FLOAT_EQ (value (thresholdId (1)), thresholdDb);

        const auto image = render();
        // The marker is centred on band 1, midway between its two splits.
        const auto cx = (splitX (0) + splitX (1)) * 0.5f;
        const auto yT = analyzer->spectrumDbToY (thresholdDb);

        // Inside the triangle just above the line, below the label box.
        EXPECT_TRUE (colourNear (at (image, cx, yT - 2.5f),
                                 composite ({ background, tint (1, true), markerColour.withAlpha (0.95f) })));
        // The box's left end, clear of its text.
        EXPECT_TRUE (colourNear (at (image, cx - 36.0f, yT - 12.0f),
                                 composite ({ background, tint (1, true), inkColour.withAlpha (0.88f) })));
    }
}

TEST_F (SpectrumPaintTest, ThresholdLabelStaysInsideThePlot)
{
    // A low display puts the 0 dB threshold near the plot's top; a band hugging 20 Hz puts the
    // marker near its left edge. Plot (28, 48, 805, 80): the box is pushed to (30, 50, 76, 16).
    analyzer->setSize (displayWidth, 150);
    // 25 Hz puts band 0's marker a few units from the plot's left edge, so the label box is pushed
    // right into the plot.
    setSplits ({ 25.0f, 384.0f });
    processor.setSelectedBand (0);
    setValue (thresholdId (0), 0.0f);

    const auto image = render();
    const auto ink = inkColour.withAlpha (0.88f);

    // Inside the pushed box over band 0, which shows the selected tint.
    EXPECT_TRUE (colourNear (at (image, 31.0f, 55.0f), composite ({ background, tint (0, true), ink })));
    // The box reaches past the 25 Hz split into band 1, so the ink lies over band 1's unselected
    // tint.
    EXPECT_TRUE (colourNear (at (image, 100.0f, 51.0f), composite ({ background, tint (1, false), ink })));
    // Row 47 and column 27 are just outside the plot, where only the background shows.
    EXPECT_TRUE (colourNear (at (image, 100.0f, 47.0f), composite ({ background })));
    EXPECT_TRUE (colourNear (at (image, 27.0f, 55.0f), composite ({ background })));
}

TEST_F (SpectrumPaintTest, InputCurveAppearsWhenABlockArrives)
{
    const auto before = render();

    // One block of a 1 kHz sine at 44.1 kHz sample rate.
    const auto sine = spectrumtest::makeSineBlock (1000.0, 44100.0);
    std::copy (sine.begin(), sine.end(), processor.inputSpectrum.block);
    // Setting the flag after the copy marks the block as complete, so the tick picks it up.
    processor.inputSpectrum.blockReady.store (true);
    // One timer tick is expected to take in the block and update the drawn curve.
    Access::tick (*analyzer);

    const auto after = render();

    // Returns the first row, from the top, where the two renders differ in this column. Returns
    // displayHeight when nothing changed.
    const auto topmostChange = [&] (int column)
    {
        for (int y = 0; y < displayHeight; ++y)
            if (before.getPixelAt (column, y) != after.getPixelAt (column, y))
                return y;

        return displayHeight;
    };

    const auto peakColumn = juce::roundToInt (analyzer->frequencyToX (1000.0f));
    // Three columns around the 1 kHz x, so that rounding of the peak's position cannot hide its
    // top.
    const auto peakY = std::min ({ topmostChange (peakColumn - 1), topmostChange (peakColumn), topmostChange (peakColumn + 1) });
    // The sine's peak is expected to reach the 0 dB row within 3 rows.
    EXPECT_NEAR (static_cast<float> (peakY), analyzer->spectrumDbToY (0.0f), 3.0f);

    // A decade below the sine the curve lies on the floor.
    EXPECT_GE (topmostChange (150), juce::roundToInt (plotBottom) - 3);
    // Confirms that column 150 changed at all, so the check above is not satisfied just by an
    // unchanged column.
    EXPECT_LT (topmostChange (150), displayHeight);
}
