/*
 * Draws the spectrum component and handles its mouse editing of splits and band levels. paint
 * layers the background, the numbered band header, band tints, frequency and level grids, both
 * spectrum curves, each band's level line, the selected band's threshold marker and finally the
 * split lines. A press either grabs a nearby split or selects the band under the pointer and maybe
 * grabs its level line. Drags then move that split or set that band's gain parameter inside a host
 * change gesture, and release or a double-click closes the grab through releaseDrag. dragSplit,
 * dragBand and dragGestureActive carry the grab from press to release.
 */
#include "SpectrumAnalyzer.h"

#include "VarnotteLookAndFeel.h"
#include "processor/VarnotteAudioProcessor.h"

#include <cmath>

namespace
{
    // Band tints repeat every six bands through band % 6.
    const juce::Colour bandTintColours[] { juce::Colour (0xff36d7ff), juce::Colour (0xff43d6c5),
                                           juce::Colour (0xffc8b75d), juce::Colour (0xff8e829f),
                                           juce::Colour (0xff6888a4), juce::Colour (0xff78a888) };

    const juce::Colour backgroundColour { 0xff070b0f };
    const juce::Colour headerStripColour { 0xff0a0e12 };
    const juce::Colour headerCellColour { 0xff141a20 };
    const juce::Colour gridLineColour { 0xff303640 };
    const juce::Colour levelGridColour { 0xff2a3038 };
    const juce::Colour inputCurveColour { 0xff77838f };
    const juce::Colour levelLineColour { 0xff667078 };
    const juce::Colour lowThresholdColour { 0xffffb547 };

    constexpr float grabDistance = 9.0f;

    // A triangle 8 wide and 5 tall, pointing down with its tip on the threshold line at y.
    juce::Path makeThresholdMarker (float cx, float y)
    {
        juce::Path marker;
        marker.startNewSubPath (cx - 4.0f, y - 5.0f);
        marker.lineTo (cx + 4.0f, y - 5.0f);
        marker.lineTo (cx, y);
        marker.closeSubPath();
        return marker;
    }

    juce::String signedDecibels (int db)
    {
        // Positive values get an explicit plus sign: 12 gives "+12", while 0 stays "0".
        return db > 0 ? "+" + juce::String (db) : juce::String (db);
    }
}

//==============================================================================
void SpectrumAnalyzer::paint (juce::Graphics& g)
{
    // The selection is read once, so every layer of this paint uses the same band even if it
    // changes meanwhile.
    const auto selected = audioProcessor.selectedBand.load();
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    const auto plot = getPlotArea();
    const auto plotX = plot.getX();
    const auto plotY = plot.getY();
    const auto plotW = plot.getWidth();
    const auto plotH = plot.getHeight();
    const auto right = plot.getRight();
    const auto bottom = plot.getBottom();

    const auto lowerX = [this] (int band) { return frequencyToX (audioProcessor.getBandLowerFrequency (band)); };
    const auto upperX = [this] (int band) { return frequencyToX (audioProcessor.getBandUpperFrequency (band)); };

    g.setColour (backgroundColour.withAlpha (0.94f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 7.0f);

    g.setColour (headerStripColour);
    g.fillRoundedRectangle (getHeaderArea(), 4.0f);
    g.setColour (outlineColour);
    g.drawRoundedRectangle ({ plotX + 0.5f, 0.5f, juce::jmax (plotW - 1.0f, 0.0f), 33.0f }, 4.0f, 1.0f);

    // One pass per band, since there is one more band than splits; if a band's edges come out
    // reversed, its width clamps to zero.
    for (int band = 0; band <= countActiveSplits(); ++band)
    {
        const auto x0 = lowerX (band);
        const auto x1 = upperX (band);
        const auto left = juce::jmin (x0, x1);
        const auto bandWidth = juce::jmax (x1 - x0, 0.0f);
        const auto isSelected = band == selected;

        g.setColour (bandTintColours[band % 6].withAlpha (isSelected ? 0.10f : 0.035f));
        g.fillRect (juce::Rectangle<float> (left, plotY, bandWidth, plotH));

        const juce::Rectangle<float> cell (left, 0.0f, bandWidth, 34.0f);
        g.setColour (isSelected ? accentColour.withAlpha (0.17f) : headerCellColour.withAlpha (0.82f));
        g.fillRect (juce::Rectangle<float> (left + 1.0f, 1.0f, juce::jmax (bandWidth - 2.0f, 0.0f), 32.0f));

        g.setColour (isSelected ? accentColour : primaryTextColour);
        g.setFont (numericFont (11.0f));
        // Band numbers are shown one-based and padded to two digits, so band 0 shows "01".
        g.drawText (juce::String (band + 1).paddedLeft ('0', 2), cell, juce::Justification::centred, true);
    }

    g.setColour (outlineColour);
    g.drawRect (plot, 1.0f);

    for (const auto frequencyHz : { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
    {
        const auto x = frequencyToX (frequencyHz);
        g.setColour (gridLineColour.withAlpha (0.65f));
        g.drawVerticalLine (juce::roundToInt (x), plotY, bottom);
        g.setColour (mutedTextColour);
        g.setFont (numericFont (10.0f));
        g.drawText (formatFrequency (frequencyHz), juce::Rectangle<float> (x - 28.0f, bottom + 3.0f, 56.0f, 15.0f),
                    juce::Justification::centred, true);
    }

    // These lines follow the spectrum scale labelled on the left, while the ticks below follow the
    // band-gain scale on the right; both share the plot's height.
    for (const auto levelDb : { -60, -48, -36, -24, -12, 0, 12 })
    {
        const auto y = spectrumDbToY (static_cast<float> (levelDb));
        g.setColour (levelGridColour.withAlpha (0.55f));
        g.drawHorizontalLine (juce::roundToInt (y), plotX, right);
        g.setColour (mutedTextColour);
        g.setFont (numericFont (10.0f));
        g.drawText (signedDecibels (levelDb), juce::Rectangle<float> (0.0f, y - 7.0f, plotX - 5.0f, 14.0f),
                    juce::Justification::centredRight, true);
    }

    g.setColour (mutedTextColour);
    g.setFont (mediumFont (9.0f));
    g.drawText ("LEVEL", juce::Rectangle<float> (0.0f, plotY - 18.0f, plotX - 5.0f, 14.0f),
                juce::Justification::centredRight, true);

    for (const auto gainDb : { -24, -12, 0, 12, 24 })
    {
        const auto y = gainDbToY (static_cast<float> (gainDb));
        g.setColour (gainDb == 0 ? accentColour.withAlpha (0.8f) : tickColour.withAlpha (0.75f));
        g.drawLine (right, y, right + 4.0f, y, 1.0f);
        g.setColour (gainDb == 0 ? primaryTextColour : mutedTextColour);
        g.setFont (numericFont (9.5f));
        g.drawText (signedDecibels (gainDb), juce::Rectangle<float> (right + 5.0f, y - 7.0f, width - right - 6.0f, 14.0f),
                    juce::Justification::centredLeft, true);
    }

    g.setColour (mutedTextColour);
    g.setFont (mediumFont (8.5f));
    g.drawText ("GAIN", juce::Rectangle<float> (right + 4.0f, plotY - 18.0f, width - right - 5.0f, 14.0f),
                juce::Justification::centredLeft, true);

    // The curves are drawn after the grids so they sit over them; the output line is thicker and
    // in the accent colour.
    g.setColour (inputCurveColour.withAlpha (0.75f));
    g.strokePath (inputCurve, juce::PathStrokeType (1.0f));
    g.setColour (accentColour);
    g.strokePath (outputCurve, juce::PathStrokeType (1.6f));

    for (int band = 0; band <= countActiveSplits(); ++band)
    {
        // Each band's level line sits at its gain parameter on the ±24 dB scale, inset 4 units
        // from each band edge.
        const auto y = gainDbToY (rawParameterValue (gainId (band)));
        const auto x0 = lowerX (band);
        const auto x1 = upperX (band);
        const auto isSelected = band == selected;

        g.setColour ((isSelected ? highlightColour : levelLineColour).withAlpha (0.85f));
        g.drawHorizontalLine (juce::roundToInt (y), x0 + 4.0f, x1 - 4.0f);

        if (isSelected)
            g.fillEllipse ((x0 + x1) * 0.5f - 4.0f, y - 4.0f, 8.0f, 8.0f);
    }

    {
        const auto thresholdDb = rawParameterValue (thresholdId (selected));
        // The threshold uses the spectrum scale, so it reads directly against the curves.
        const auto yT = spectrumDbToY (thresholdDb);
        const auto x0 = lowerX (selected);
        const auto x1 = upperX (selected);
        const auto cx = (x1 + x0) * 0.5f;
        // Half-length is half the band width less 6, kept between 8 and 42: a 200-wide band gives
        // 42, and a 20-wide band gives 8.
        const auto half = juce::jmax (juce::jmin ((x1 - x0) * 0.5f - 6.0f, 42.0f), 8.0f);
        const auto markerColour = thresholdDb <= -36.0f ? lowThresholdColour : primaryTextColour;

        g.setColour (markerColour.withAlpha (0.95f));
        g.drawLine (cx - half, yT, cx + half, yT, 1.6f);
        g.fillPath (makeThresholdMarker (cx, yT));

        const auto label = "THR  " + juce::String (thresholdDb, 1) + " dB";
        // The label box floats 12 units above the line and is pushed back inside the plot near its
        // edges.
        const auto box = juce::Rectangle<float> (76.0f, 16.0f).withCentre ({ cx, yT - 12.0f }).constrainedWithin (plot.reduced (2.0f));

        g.setColour (inkColour.withAlpha (0.88f));
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (markerColour.withAlpha (0.8f));
        g.drawRoundedRectangle (box, 3.0f, 0.8f);
        g.setColour (markerColour);
        g.setFont (numericFont (10.0f));
        g.drawText (label, box, juce::Justification::centred, true);
    }

    // Split i is drawn at band i's upper edge, on top of everything else, with a handle dot at
    // mid-height.
    for (int split = 0; split < countActiveSplits(); ++split)
    {
        const auto x = upperX (split);
        g.setColour (accentColour.withAlpha (0.85f));
        g.drawVerticalLine (juce::roundToInt (x), plotY, bottom);
        g.fillEllipse (x - 4.0f, plotY + plotH * 0.5f - 4.0f, 8.0f, 8.0f);
    }

    g.setColour (gridLineColour);
    g.drawRoundedRectangle ({ 0.5f, 0.5f, juce::jmax (width - 1.0f, 0.0f), juce::jmax (height - 1.0f, 0.0f) }, 7.0f, 1.0f);
}

//==============================================================================
int SpectrumAnalyzer::findSplitNear (float x) const
{
    auto best = grabDistance;
    int result = -1;

    for (int split = 0; split < countActiveSplits(); ++split)
    {
        const auto distance = std::abs (frequencyToX (audioProcessor.getBandUpperFrequency (split)) - x);

        // The strict comparison means a split must be under 9 units away, and of two equally close
        // splits the lower-numbered one wins.
        if (distance < best)
        {
            best = distance;
            result = split;
        }
    }

    return result;
}

int SpectrumAnalyzer::getBandAtX (float x) const
{
    // Returns the first band whose upper edge lies right of x. An x exactly on an edge fails the
    // test and moves on to the next band, and an x past every split gives the last band.
    for (int band = 0; band < countActiveSplits(); ++band)
        if (frequencyToX (audioProcessor.getBandUpperFrequency (band)) > x)
            return band;

    return countActiveSplits();
}

//==============================================================================
void SpectrumAnalyzer::mouseDown (const juce::MouseEvent& e)
{
    const auto x = e.position.x;
    const auto y = e.position.y;

    // All drag state is reset on each press; a split within reach takes precedence, and then no
    // band is selected.
    dragSplit = findSplitNear (x);
    dragBand = -1;
    dragGestureActive = false;

    if (dragSplit >= 0)
        return;

    const auto band = getBandAtX (x);
    // Any press away from a split selects the band under x, even one outside the plot.
    audioProcessor.setSelectedBand (band);

    // The level line is grabbed only within 9 units vertically of it; otherwise the press just
    // selects the band.
    if (std::abs (gainDbToY (rawParameterValue (gainId (band))) - y) < grabDistance)
        dragBand = band;

    repaint();
}

void SpectrumAnalyzer::mouseDrag (const juce::MouseEvent& e)
{
    if (dragSplit >= 0)
    {
        // xToFrequency clamps the pointer to 20 Hz to 20 kHz before the processor receives it.
        audioProcessor.moveSplit (dragSplit, xToFrequency (e.position.x));
        repaint();
        return;
    }

    if (dragBand < 0)
        return;

    if (auto* parameter = audioProcessor.apvts.getParameter (gainId (dragBand)))
    {
        // The gesture opens with the first movement, so a click alone records nothing.
        if (! dragGestureActive)
        {
            parameter->beginChangeGesture();
            dragGestureActive = true;
        }

        // The pointer becomes decibels clamped to ±24, then is normalised through the parameter's
        // own range before it reaches the host.
        const auto range = audioProcessor.apvts.getParameterRange (parameter->getParameterID());
        parameter->setValueNotifyingHost (range.convertTo0to1 (yToGainDb (e.position.y)));
    }

    repaint();
}

void SpectrumAnalyzer::mouseUp (const juce::MouseEvent&)
{
    releaseDrag();
}

void SpectrumAnalyzer::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The second press of a double-click has grabbed whatever lay under it; that grab must not
    // outlive the edit made here.
    releaseDrag();

    const auto x = e.position.x;
    const auto y = e.position.y;
    const auto plot = getPlotArea();
    const auto split = findSplitNear (x);

    if (split >= 0)
    {
        // The band whose upper edge is this split is selected, then removed through the processor.
        audioProcessor.setSelectedBand (split);
        audioProcessor.removeSelectedBand();
    }
    else if (x >= plot.getX() && y >= plot.getY() && x < plot.getRight() && y < plot.getBottom())
    {
        // The plot test is half-open, so presses on the right and bottom edges add nothing. After
        // adding, the band under x is looked up again so the selection follows the new layout.
        audioProcessor.addSplit (xToFrequency (x));
        audioProcessor.setSelectedBand (getBandAtX (x));
    }

    repaint();
}

void SpectrumAnalyzer::releaseDrag()
{
    // The gesture is ended only if a drag movement began it, keeping begin and end calls paired.
    if (dragBand >= 0 && dragGestureActive)
        if (auto* parameter = audioProcessor.apvts.getParameter (gainId (dragBand)))
            parameter->endChangeGesture();

    dragSplit = -1;
    dragBand = -1;
    dragGestureActive = false;
}
