/*
 * Exercises the editor's band-inspection panel through the EditorTest fixture: each test sets
 * split parameters, picks a band on the processor, runs timer ticks, then reads label texts,
 * button enabling and the parameters the controls write. The fixture helpers lay out active splits
 * and drive the edge fields the way a user would: typeInto opens and fills an edge editor, and
 * commit closes it so the label's handler runs. Many expectations depend on the order of select,
 * automate and tick, because band texts and control attachments follow the selection only on a
 * tick, while add, remove and edge commits take effect at once. A final free test checks frequency
 * parsing on its own.
 */
#include "helpers/EditorTestAccess.h"

#include <limits>

namespace
{
    // Split frequencies used by the band-count cases, one per slot, ascending.
    constexpr float splitTable[15] = { 100.0f, 150.0f, 200.0f, 300.0f, 400.0f, 500.0f, 700.0f, 1000.0f,
                                       1500.0f, 2000.0f, 3000.0f, 4000.0f, 6000.0f, 8000.0f, 12000.0f };

    // Wraps fromUTF8 so expected literals holding multi-byte sequences compare as decoded
    // characters rather than being taken byte by byte.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

// Adds band-panel helpers to EditorTest; every test below starts from the fixture's default layout
// of three bands with band 0 selected.
class EditorBandControlsTest : public EditorTest
{
protected:
    // Writes every slot's frequency from splitTable and activates only the first numSplits slots,
    // so the editor shows numSplits + 1 bands (0 gives one band, 15 gives sixteen). This relies on
    // maxSplits being at most 15, the length of splitTable.
    void useSplits (int numSplits)
    {
        for (int slot = 0; slot < maxSplits; ++slot)
        {
            setParameter (splitFrequencyId (slot), splitTable[slot]);
            setParameter (splitActiveId (slot), slot < numSplits ? 1.0f : 0.0f);
        }
    }

    // Reads the label's committed text; while an editor is open, the typed text lives in the
    // label's TextEditor instead.
    juce::String text (const char* member) { return label (member).getText(); }

    /** Types into an edge field as a user would after a double-click, without committing. */
    void typeInto (const char* member, const juce::String& typed)
    {
        // ASSERT_NE inside this void helper returns from the helper only, so a caller goes on with
        // an unfilled field if the editor fails to open.
        auto& field = label (member);
        field.showEditor();
        ASSERT_NE (field.getCurrentTextEditor(), nullptr);
        // Passing false sends no change message, so the label keeps its old text and nothing
        // reaches the parameters until commit.
        field.getCurrentTextEditor()->setText (typed, false);
    }

    /** Return or loss of focus: the field takes the typed text and runs its handler. */
    void commit (const char* member) { label (member).hideEditor (false); }

    // Edge fields open only on a double-click, never on a single click, and losing focus keeps the
    // typed text, which is the path commit takes through hideEditor (false).
    static void expectDoubleClickEditable (juce::Label& field, bool editable)
    {
        EXPECT_EQ (field.isEditableOnDoubleClick(), editable);
        EXPECT_FALSE (field.isEditableOnSingleClick());
        EXPECT_FALSE (field.doesLossOfFocusDiscardChanges());
    }
};

//==============================================================================
TEST_F (EditorBandControlsTest, FirstTickWritesTheBandTextsAndEnabling)
{
    // Until the first tick the band texts are empty and the buttons keep the framework's defaults.
    EXPECT_EQ (text ("bandNameLabel"), juce::String());
    // No refresh has run yet, so the previous button still has the enabled state every
    // juce::Button starts with.
    EXPECT_TRUE (button ("<").isEnabled());

    runTicks();

    // Three default bands with band 0 selected: its lower edge is the bottom of the range and its
    // upper edge is slot 0's 120 Hz split.
    EXPECT_EQ (text ("bandNameLabel"), "BAND 01 / 03");
    EXPECT_EQ (text ("bandRangeLabel"), utf8 ("20 Hz  \xe2\x80\x93  120 Hz"));
    EXPECT_EQ (text ("lowerEdgeEdit"), "20 Hz");
    EXPECT_EQ (text ("upperEdgeEdit"), "120 Hz");
    EXPECT_EQ (text ("gainReductionLabel"), "GAIN REDUCTION  0.0 dB");
    // The first band has no previous band; it does have a next one, and with two of the fifteen
    // splits in use a band can still be added.
    EXPECT_FALSE (button ("<").isEnabled());
    EXPECT_TRUE (button (">").isEnabled());
    EXPECT_TRUE (button ("+ ADD BAND").isEnabled());
    EXPECT_TRUE (button ("- REMOVE").isEnabled());
    // The first band's lower edge is the range floor and no split, so that field cannot be opened.
    expectDoubleClickEditable (label ("lowerEdgeEdit"), false);
    expectDoubleClickEditable (label ("upperEdgeEdit"), true);
}

TEST_F (EditorBandControlsTest, TextsEnablingAndEditabilityFollowTheBandLayout)
{
    // One row per band layout, with the texts, enabling and editability that the tick should
    // produce for it.
    struct Case
    {
        const char* name;
        int splits;
        int selected;
        int splitsAfterSelecting; // splits switched off by automation after the selection
        const char* bandName;
        const char* range;
        const char* lowerEdge;
        const char* upperEdge;
        // Expected enabled state of previous, next, add and remove, then whether the lower and
        // upper edge fields open on a double-click.
        bool previous, next, add, remove, lowerEditable, upperEditable;
    };

    // Traces: with 15 splits, add is off and band 16's lower edge is slot 14 (12 kHz); band 10 of
    // 12 runs from slot 8 (1500 Hz) to slot 9 (2000 Hz). In the last row six bands shrink to three
    // after band 4 is chosen, so the name reads 05 / 03 and the range runs from the last active
    // split (slot 1, 150 Hz) up to 20 kHz.
    const Case cases[] = {
        { "one band", 0, 0, 0, "BAND 01 / 01", "20 Hz  \xe2\x80\x93  20.00 kHz", "20 Hz", "20.00 kHz",
          false, false, true, false, false, false },
        { "sixteen bands, top selected", 15, 15, 15, "BAND 16 / 16", "12.00 kHz  \xe2\x80\x93  20.00 kHz", "12.00 kHz", "20.00 kHz",
          true, false, false, true, true, false },
        { "sixteen bands, first selected", 15, 0, 15, "BAND 01 / 16", "20 Hz  \xe2\x80\x93  100 Hz", "20 Hz", "100 Hz",
          false, true, false, true, false, true },
        { "band 10 of 12", 11, 9, 11, "BAND 10 / 12", "1.50 kHz  \xe2\x80\x93  2.00 kHz", "1.50 kHz", "2.00 kHz",
          true, true, true, true, true, true },
        { "beyond the last band", 5, 4, 2, "BAND 05 / 03", "150 Hz  \xe2\x80\x93  20.00 kHz", "150 Hz", "20.00 kHz",
          true, false, true, true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        useSplits (c.splits);
        // Choosing the band while the larger layout is active, then switching splits off, is what
        // puts the selection beyond the last band in the final row.
        processor.setSelectedBand (c.selected);
        useSplits (c.splitsAfterSelecting);
        runTicks();

        // The tick leaves the selection untouched, even when it is out of range.
        EXPECT_EQ (processor.selectedBand.load(), c.selected);
        EXPECT_EQ (text ("bandNameLabel"), c.bandName);
        EXPECT_EQ (text ("bandRangeLabel"), utf8 (c.range));
        EXPECT_EQ (text ("lowerEdgeEdit"), c.lowerEdge);
        EXPECT_EQ (text ("upperEdgeEdit"), c.upperEdge);
        EXPECT_EQ (button ("<").isEnabled(), c.previous);
        EXPECT_EQ (button (">").isEnabled(), c.next);
        EXPECT_EQ (button ("+ ADD BAND").isEnabled(), c.add);
        EXPECT_EQ (button ("- REMOVE").isEnabled(), c.remove);
        expectDoubleClickEditable (label ("lowerEdgeEdit"), c.lowerEditable);
        expectDoubleClickEditable (label ("upperEdgeEdit"), c.upperEditable);
        // The knobs and buttons follow the selected band in every row, including a selection
        // beyond the band count.
        EXPECT_EQ (VarnotteEditorTestAccess::attachedBand (*editor), c.selected);
    }
}

// With band 4 selected among three bands, typed edges must change neither active split, and
// previous steps to band 2, the top existing band, rather than to band 3.
TEST_F (EditorBandControlsTest, BeyondTheLastBandEdgeEditsChangeNothingAndPreviousSelectsTheTopBand)
{
    useSplits (5);
    processor.setSelectedBand (4);
    useSplits (2);
    runTicks();

    typeInto ("lowerEdgeEdit", "170");
    commit ("lowerEdgeEdit");
    typeInto ("upperEdgeEdit", "5k");
    commit ("upperEdgeEdit");
    EXPECT_FLOAT_EQ (parameterValue (splitFrequencyId (0)), 100.0f);
    EXPECT_FLOAT_EQ (parameterValue (splitFrequencyId (1)), 150.0f);

    // onClick is called directly, so the click takes effect whatever the button's enabled state
    // is.
    button ("<").onClick();
    EXPECT_EQ (processor.selectedBand.load(), 2);
}

// The auto-gain button and reduction readout show only the selected band's compressor values.
TEST_F (EditorBandControlsTest, ReadoutsShowTheSelectedBandsMeters)
{
    struct Case
    {
        // Each row sets band 1's auto-gain switch and compressor meter values, then gives the
        // button text and readout the tick should produce.
        bool autoGainOn;
        float autoGainDb;
        float gainReductionDb;
        const char* autoText;
        const char* reductionText;
    };

    const Case cases[] = {
        { true, 2.5f, 3.4f, "AUTO +2.5", "GAIN REDUCTION  3.4 dB" },
        { true, 0.0f, 0.0f, "AUTO +0.0", "GAIN REDUCTION  0.0 dB" },
        { false, 7.0f, 12.0f, "AUTO", "GAIN REDUCTION  12.0 dB" },
    };

    processor.setSelectedBand (1);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.autoText);
        setParameter (autoGainId (1), c.autoGainOn ? 1.0f : 0.0f);
        processor.bandCompressors[1].autoGainDb = c.autoGainDb;
        processor.bandCompressors[1].gainReductionDb = c.gainReductionDb;
        processor.bandCompressors[0].gainReductionDb = 40.0f; // another band's meter is never shown
        runTicks();

        // With auto gain on, the button adds the signed value to one decimal (2.5 gives "AUTO
        // +2.5"); with it off it shows plain "AUTO", even though autoGainDb holds 7.
        EXPECT_EQ (button ("AUTO GAIN").getButtonText(), c.autoText);
        EXPECT_EQ (text ("gainReductionLabel"), c.reductionText);
        EXPECT_EQ (button ("AUTO GAIN").getToggleState(), c.autoGainOn);
    }
}

//==============================================================================
TEST_F (EditorBandControlsTest, ControlsRebindToTheSelectedBandAtTheNextTick)
{
    // Band 2's threshold is changed before the band is selected, so after the rebind the knob must
    // show the parameter's value (-40) and not its default.
    setParameter (thresholdId (2), -40.0f);
    // Knob 0 is the threshold knob; its default is -18 dB.
    auto& threshold = VarnotteEditorTestAccess::knob (*editor, 0);
    auto& detector = dynamic_cast<juce::ComboBox&> (child ("detectorBox"));

    processor.setSelectedBand (2);
    EXPECT_DOUBLE_EQ (threshold.getValue(), -18.0); // still band 0 until the tick
    runTicks();
    EXPECT_EQ (VarnotteEditorTestAccess::attachedBand (*editor), 2);
    EXPECT_NEAR (threshold.getValue(), -40.0, 1.0e-4);

    // Each synchronous change goes through the attachments at once, so the loop below can check
    // the parameters without a tick.
    threshold.setValue (-30.0, juce::sendNotificationSync);
    detector.setSelectedId (3, juce::sendNotificationSync);
    button ("SOLO").setToggleState (true, juce::sendNotificationSync);
    VarnotteEditorTestAccess::knob (*editor, 4).setValue (5.0, juce::sendNotificationSync);

    for (int band = 0; band < 3; ++band)
    {
        SCOPED_TRACE (band);
        const bool selected = band == 2;
        EXPECT_NEAR (parameterValue (thresholdId (band)), selected ? -30.0f : -18.0f, 1.0e-3f);
        // Combo box ids start at 1, so selecting id 3 stores 2 in the sidechain parameter.
        EXPECT_EQ (parameterValue (sidechainId (band)), selected ? 2.0f : 0.0f);
        EXPECT_EQ (parameterValue (soloId (band)), selected ? 1.0f : 0.0f);
        // Knob 4 writes band 2's gain parameter; the other bands keep their 0 dB default.
        EXPECT_NEAR (parameterValue (gainId (band)), selected ? 5.0f : 0.0f, 1.0e-3f);
    }

    // The old band's parameters no longer move the controls.
    setParameter (thresholdId (0), -50.0f);
    // Band 0's threshold moves, yet the knob stays at band 2's -30.
    EXPECT_NEAR (threshold.getValue(), -30.0, 1.0e-4);
}

//==============================================================================
TEST_F (EditorBandControlsTest, AddAndRemoveRefreshAtOnce)
{
    // The first tick fills the texts, so the changes below can be seen without another tick.
    runTicks();

    button ("+ ADD BAND").onClick();
    // Adding a band rewrites the name at once, with no tick: three bands become four and band 0
    // stays selected.
    EXPECT_EQ (text ("bandNameLabel"), "BAND 01 / 04");
    // The new split goes into slot 2, the first unused one, at the frequency checked next.
    EXPECT_EQ (parameterValue (splitActiveId (2)), 1.0f);
    EXPECT_NEAR (parameterValue (splitFrequencyId (2)), 2771.3f, 0.06f);
    EXPECT_EQ (processor.selectedBand.load(), 0);

    // Remove takes out the selected band's upper split (slot 0), so band 0 now reaches up to the
    // next active split, 384 Hz.
    button ("- REMOVE").onClick();
    EXPECT_EQ (text ("bandNameLabel"), "BAND 01 / 03");
    EXPECT_EQ (parameterValue (splitActiveId (0)), 0.0f);
    EXPECT_EQ (text ("upperEdgeEdit"), "384 Hz");
}

TEST_F (EditorBandControlsTest, PreviousAndNextSelectAndTheTickFollows)
{
    runTicks();

    // The selection changes at once, but the name label waits for the next tick.
    button (">").onClick();
    EXPECT_EQ (processor.selectedBand.load(), 1);
    EXPECT_EQ (text ("bandNameLabel"), "BAND 01 / 03");
    runTicks();
    EXPECT_EQ (text ("bandNameLabel"), "BAND 02 / 03");

    button (">").onClick();
    button (">").onClick(); // clamped at the top band
    EXPECT_EQ (processor.selectedBand.load(), 2);

    // Four steps down from band 2 stop at band 0.
    for (int i = 0; i < 4; ++i)
        button ("<").onClick();

    EXPECT_EQ (processor.selectedBand.load(), 0);
}

TEST_F (EditorBandControlsTest, TypedEdgesMoveTheSelectedBandsSplitsWithinTheirLimits)
{
    // One row per edge entry: the layout, the selected band, the field typed into and the text,
    // then the slot 0 and slot 1 frequencies expected after the commit.
    struct Case
    {
        const char* name;
        int splits;
        int band;
        const char* field;
        const char* typed;
        float expectedSlot0Hz;
        float expectedSlot1Hz;
    };

    // Defaults: splits at 120 Hz (slot 0) and 384 Hz (slot 1).
    const Case cases[] = {
        { "alone, the first split goes where typed", 1, 0, "upperEdgeEdit", "1,2 kHz", 1200.0f, 384.0f },
        { "held below its upper neighbour", 2, 0, "upperEdgeEdit", "1,2 kHz", 380.2f, 384.0f },
        { "band 1's lower edge", 2, 1, "lowerEdgeEdit", "250", 250.0f, 384.0f },
        { "band 1's upper edge, held above its lower neighbour", 2, 1, "upperEdgeEdit", "100", 120.0f, 121.2f },
        { "the top band's upper edge is no split", 2, 2, "upperEdgeEdit", "250", 120.0f, 384.0f },
        { "the first band's lower edge is no split", 2, 0, "lowerEdgeEdit", "250", 120.0f, 384.0f },
        { "no digits go to the lowest allowed", 2, 1, "upperEdgeEdit", "abc", 120.0f, 121.2f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setParameter (splitFrequencyId (0), 120.0f);
        setParameter (splitFrequencyId (1), 384.0f);
        // Slot 0 is active from the defaults in every row; only slot 1 is switched, giving two or
        // three bands.
        setParameter (splitActiveId (1), c.splits > 1 ? 1.0f : 0.0f);
        processor.setSelectedBand (c.band);
        runTicks();

        typeInto (c.field, c.typed);
        commit (c.field);
        // The commit writes the split at once; the 0.06 Hz tolerance allows for rounding in the
        // stored value.
        EXPECT_NEAR (parameterValue (splitFrequencyId (0)), c.expectedSlot0Hz, 0.06f);
        EXPECT_NEAR (parameterValue (splitFrequencyId (1)), c.expectedSlot1Hz, 0.06f);

        // The next tick replaces the typed text with the edge as it was clamped.
        runTicks();
        // After clamping, the field must show the processor's own edge through the editor's
        // formatter, not the text that was typed.
        const auto edge = juce::String (c.field) == "lowerEdgeEdit" ? processor.getBandLowerFrequency (c.band)
                                                                     : processor.getBandUpperFrequency (c.band);
        EXPECT_EQ (text (c.field), formatFrequency (edge));
    }
}

// An edge edit stays tied to the band it was opened for, even when the selection changes while it
// is open.
TEST_F (EditorBandControlsTest, AnOpenEdgeEditNeverMovesTheNewlySelectedBandsSplit)
{
    struct Case
    {
        const char* field;
        int typedForBand;
        int newBand;
        float expectedSlot0Hz;
        float expectedSlot1Hz;
    };

    // Typed text goes to the split of the band it was typed for, whatever is selected meanwhile.
    const Case cases[] = {
        { "lowerEdgeEdit", 1, 2, 250.0f, 384.0f },
        { "upperEdgeEdit", 0, 1, 250.0f, 384.0f },
        { "upperEdgeEdit", 1, 0, 120.0f, 250.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.field) + " of band " + juce::String (c.typedForBand));
        setParameter (splitFrequencyId (0), 120.0f);
        setParameter (splitFrequencyId (1), 384.0f);
        processor.setSelectedBand (c.typedForBand);
        runTicks();

        typeInto (c.field, "250");
        // The tick between typing and commit rebinds the controls to the new band while the editor
        // is still open.
        processor.setSelectedBand (c.newBand); // as the spectrum display or a restored state would
        runTicks();
        commit (c.field); // a late Return must not reach the new band

        // The commit closes the editor even though the typed text is dropped or sent to the old
        // band's split.
        EXPECT_FALSE (label (c.field).isBeingEdited());
        EXPECT_NEAR (parameterValue (splitFrequencyId (0)), c.expectedSlot0Hz, 0.06f);
        EXPECT_NEAR (parameterValue (splitFrequencyId (1)), c.expectedSlot1Hz, 0.06f);
        EXPECT_EQ (VarnotteEditorTestAccess::attachedBand (*editor), c.newBand);
    }
}

// A tick must not overwrite the text of an open edge editor, while the other field is still
// refreshed.
TEST_F (EditorBandControlsTest, RefreshLeavesAFieldBeingEditedAlone)
{
    runTicks();
    typeInto ("upperEdgeEdit", "1k");
    runTicks();

    ASSERT_TRUE (label ("upperEdgeEdit").isBeingEdited());
    EXPECT_EQ (label ("upperEdgeEdit").getCurrentTextEditor()->getText(), "1k");
    EXPECT_EQ (text ("lowerEdgeEdit"), "20 Hz");
}

//==============================================================================
TEST (EditorFrequencyText, ParsesTypedFrequencies)
{
    // The rows pin the parser's edge cases: a comma acts as decimal separator, the k suffix
    // ignores case, a minus sign is dropped, "1e3" and "2k5" keep only their digits, a second
    // separator ends the number ("1.2.3k" gives 1200), "5 kilohertz" is not scaled, text without
    // digits gives 0, and overflow saturates at the largest float.
    const std::pair<const char*, float> cases[] = {
        { "1.5k", 1500.0f },
        { "2,5 kHz", 2500.0f },
        { " 800 Hz ", 800.0f },
        { "1,2 kHz", 1200.0f },
        { "250", 250.0f },
        { "3KHZ", 3000.0f },
        { "-120", 120.0f },
        { "1e3", 13.0f },
        { "1.2.3k", 1200.0f },
        { "5 kilohertz", 5.0f },
        { "2k5", 25.0f },
        { "", 0.0f },
        { "abc", 0.0f },
        { "k", 0.0f },
        { "1.001k", 1001.0f },
        { "9999999999999999999999999999999999999999", std::numeric_limits<float>::max() },
    };

    for (const auto& [typed, expectedHz] : cases)
    {
        SCOPED_TRACE (typed);
        // Exact equality holds because each expected value can be represented exactly as a float.
        EXPECT_EQ (parseFrequencyText (typed), expectedHz);
    }
}
