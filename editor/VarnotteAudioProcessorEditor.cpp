/*
 * Builds the plugin's main window and keeps its per-band controls tied to the processor's selected
 * band. Every bound is written in a fixed 1180 by 720 design space and scaled in resized and
 * paint. The knobs, detector box and band switches are bound through attachments that
 * attachSelectedBand drops and rebuilds whenever the selection changes, after first committing any
 * band-edge field still being typed into. A 50 ms timer runs refreshBandControls, which rebinds if
 * needed and updates the band texts, button states and readouts. It then repaints the knob panel
 * and gain-reduction meter drawn in paint.
 */
#include "VarnotteAudioProcessorEditor.h"

#include <BinaryData.h>

#include "processor/NumberText.h"
#include "processor/VarnotteAudioProcessor.h"

namespace
{
    constexpr float designWidth = 1180.0f;
    constexpr float designHeight = 720.0f;

    // The six knob columns share the width of the spectrum display above them.
    constexpr float knobRowLeft = 295.0f;
    // About 145.2 units per column; 295 and 871 match the spectrum's left edge and width in
    // resized.
    constexpr float knobColumnWidth = 871.0f / 6.0f;

    struct KnobSpec
    {
        const char* caption;
        const char* suffix;
        int decimals;
    };

    // This order is the knob order everywhere: the tooltips use 0, 4 and 5, resized treats 4 as
    // Makeup, and attachSelectedBand binds 0 to 5 to threshold, ratio, attack, release, gain and
    // knee.
    constexpr KnobSpec knobSpecs[6] = {
        { "Threshold", " dB", 1 },
        { "Ratio", ":1", 2 },
        { "Attack", " ms", 1 },
        { "Release", " ms", 0 },
        { "Makeup", " dB", 1 },
        { "Knee", " dB", 1 },
    };

    // addItemList starts the IDs at 1, so these entries are numbered 1 to 5 in this order.
    const char* const detectorItems[] = { "Internal", "Sidechain 1", "Sidechain 2", "Sidechain 3", "Sidechain 4" };

    const char* const lookaheadTooltip =
        "Delays the audio a few milliseconds so every band's compressor can react just before a transient arrives, "
        "instead of after. Adds that same amount of processing latency while enabled.";
    const char* const compBypassTooltip = "Bypass compression for the selected band";
    const char* const autoGainTooltip =
        "Applies make-up gain scaled to how much this band is currently reducing (up to half the maximum, at 0 dBFS). "
        "Zero when nothing is being compressed. Perfectly synced to the compressor's own envelope, so it can't lag "
        "or pump. Combine with Makeup gain for extra trim.";
    const char* const detectorTooltip = "Each band may use its own external sidechain bus";
    const char* const thresholdTooltip =
        "Lowering Threshold increases gain reduction. Raise Makeup gain, or enable Auto Gain, to trim the level back up.";
    const char* const makeupTooltip = "Manual trim applied after compression.";
    const char* const kneeTooltip =
        "Width of the soft-knee transition around Threshold. 0 dB is a hard knee (compression starts abruptly at "
        "Threshold); wider values blend in more gradually.";
    const char* const hintText =
        "Double-click to add/remove a split | drag split points | drag a band's level line";

    const juce::Colour makerTextColour { 0xffa8adb7 };
    const juce::Colour panelFillColour { 0xeb090d11 };
    const juce::Colour columnDividerColour { 0xcc28323b };
    const juce::Colour meterBodyColour { 0xff050709 };
    const juce::Colour litSegmentColour { 0xffd8f35a };
    const juce::Colour unlitSegmentColour { 0xff20282e };

    /** The knob's double-click value, matched on the unspaced caption; equal to the parameter defaults. */
    double doubleClickValueFor (const juce::String& captionText)
    {
        // It receives the caption before letter-spacing; anything unmatched, Makeup included,
        // resets to 0.
        if (captionText == "Threshold") return -18.0;
        if (captionText == "Ratio") return 4.0;
        if (captionText == "Knee") return 6.0;
        if (captionText == "Attack") return 20.0;
        if (captionText == "Release") return 120.0;
        return 0.0;
    }
}

//==============================================================================
juce::String letterSpaced (const juce::String& text)
{
    // Uppercases, then puts one space between characters: "Ab" gives "A B", and an empty string
    // stays empty.
    const auto upper = text.toUpperCase();
    juce::String result;
    // Leaves room for each character plus a following space.
    result.preallocateBytes (upper.getNumBytesAsUTF8() * 2);

    for (auto p = upper.getCharPointer(); ! p.isEmpty();)
    {
        result += juce::String::charToString (p.getAndAdvance());

        if (! p.isEmpty())
            result += " ";
    }

    return result;
}

void styleCaptionLabel (juce::Label& label, const juce::String& text)
{
    label.setText (letterSpaced (text), juce::dontSendNotification);
    label.setFont (lightFont (11.0f));
    label.setColour (juce::Label::textColourId, mutedTextColour);
    label.setJustificationType (juce::Justification::centredLeft);
}

float parseFrequencyText (const juce::String& text)
{
    const auto trimmed = text.trim();
    // Both endings are tested because "2.5 kHz" ends in z, not k; the case of the letters is
    // ignored.
    const bool kilo = trimmed.endsWithIgnoreCase ("k") || trimmed.endsWithIgnoreCase ("khz");
    // Everything but digits, dots and commas is dropped, and a comma becomes a decimal point. So
    // "1,2 kHz" gives 1200, "440 Hz" gives 440, and a minus sign is lost.
    const auto digits = trimmed.retainCharacters ("0123456789.,").replaceCharacter (',', '.');
    const auto number = readNumber (digits);

    return limitToFloat (kilo ? number * 1000.0 : number);
}

//==============================================================================
VarnotteAudioProcessorEditor::VarnotteAudioProcessorEditor (VarnotteAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      audioProcessor (processorToEdit),
      spectrum (processorToEdit)
{
    setLookAndFeel (&lookAndFeel);

    // An image that fails to decode stays null; paint() then falls back to a plain fill.
    backgroundImage = juce::ImageFileFormat::loadFrom (BinaryData::backgroundv2_png, static_cast<size_t> (BinaryData::backgroundv2_pngSize));
    logoImage = juce::ImageFileFormat::loadFrom (BinaryData::quenby_logo_png, static_cast<size_t> (BinaryData::quenby_logo_pngSize));

    for (auto* placeholder : { &logoArea, &meterArea })
    {
        // The placeholders only mark regions that paint draws into, so they let clicks pass
        // through.
        placeholder->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*placeholder);
    }

    makerLabel.setText (letterSpaced (VARNOTTE_COMPANY_NAME), juce::dontSendNotification);
    makerLabel.setFont (lightFont (12.0f));
    makerLabel.setColour (juce::Label::textColourId, makerTextColour);
    addAndMakeVisible (makerLabel);

    titleLabel.setText (VARNOTTE_PRODUCT_NAME, juce::dontSendNotification);
    titleLabel.setFont (titleFont (30.0f));
    addAndMakeVisible (titleLabel);

    taglineLabel.setText (letterSpaced ("Dynamic multiband compressor"), juce::dontSendNotification);
    taglineLabel.setFont (lightFont (11.0f));
    taglineLabel.setColour (juce::Label::textColourId, mutedTextColour);
    addAndMakeVisible (taglineLabel);

    versionLabel.setText (juce::String ("v") + VARNOTTE_VERSION, juce::dontSendNotification);
    versionLabel.setFont (lightFont (12.0f));
    versionLabel.setColour (juce::Label::textColourId, mutedTextColour);
    addAndMakeVisible (versionLabel);

    auto& apvts = audioProcessor.apvts;

    bypassButton.setClickingTogglesState (true);
    addAndMakeVisible (bypassButton);
    // Bypass, lookahead and output are global parameters attached once here; the per-band controls
    // are bound in attachSelectedBand instead.
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, ParameterIds::bypass, bypassButton);

    lookaheadButton.setClickingTogglesState (true);
    lookaheadButton.setButtonText ("LOOKAHEAD  5 ms");
    lookaheadButton.setTooltip (lookaheadTooltip);
    addAndMakeVisible (lookaheadButton);
    lookaheadAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, ParameterIds::lookahead, lookaheadButton);

    styleCaptionLabel (inspectBandCaption, "Inspect band");
    addAndMakeVisible (inspectBandCaption);

    bandNameLabel.setFont (titleFont (24.0f));
    bandNameLabel.setColour (juce::Label::textColourId, accentColour);
    bandNameLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (bandNameLabel);

    bandRangeLabel.setFont (numericFont (13.0f));
    bandRangeLabel.setColour (juce::Label::textColourId, mutedTextColour);
    bandRangeLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (bandRangeLabel);

    for (auto* button : { &previousBandButton, &nextBandButton, &addBandButton, &removeBandButton,
                          &compBypassButton, &soloButton, &muteButton, &autoGainButton })
        addAndMakeVisible (*button);

    compBypassButton.setClickingTogglesState (true);
    compBypassButton.setButtonText ("BYPASS");
    compBypassButton.setTooltip (compBypassTooltip);
    soloButton.setClickingTogglesState (true);
    muteButton.setClickingTogglesState (true);
    autoGainButton.setClickingTogglesState (true);
    autoGainButton.setButtonText ("AUTO");
    autoGainButton.getProperties().set ("smallButton", true);
    autoGainButton.setTooltip (autoGainTooltip);

    // The band and split handlers. The add and remove buttons refresh at once; a new
    // selection reaches the controls at the next tick.
    auto onAddBandClicked = [this]
    {
        // A frequency of 0 is passed, leaving the placement of the new split to the processor.
        audioProcessor.addSplit (0.0f);
        refreshBandControls();
    };
    auto onRemoveBandClicked = [this]
    {
        audioProcessor.removeSelectedBand();
        refreshBandControls();
    };
    // There is no range check here; refreshBandControls disables these buttons at the first and
    // last band.
    auto onPreviousBandClicked = [this] { audioProcessor.setSelectedBand (audioProcessor.selectedBand.load() - 1); };
    auto onNextBandClicked = [this] { audioProcessor.setSelectedBand (audioProcessor.selectedBand.load() + 1); };
    auto onLowerEdgeEdited = [this]
    {
        const int band = audioProcessor.selectedBand.load();

        // The first band has no lower split, so its lower edge is never moved; otherwise band n's
        // lower edge is split n - 1.
        if (band > 0)
            audioProcessor.moveSplit (band - 1, parseFrequencyText (lowerEdgeEdit.getText()));
    };
    auto onUpperEdgeEdited = [this]
    {
        // Band n's upper edge is split n; refreshBandControls keeps this field read-only on the
        // last band.
        audioProcessor.moveSplit (audioProcessor.selectedBand.load(), parseFrequencyText (upperEdgeEdit.getText()));
    };

    addBandButton.onClick = onAddBandClicked;
    removeBandButton.onClick = onRemoveBandClicked;
    previousBandButton.onClick = onPreviousBandClicked;
    nextBandButton.onClick = onNextBandClicked;

    // setupKnob gets the plain caption, which also chooses the knob's double-click value.
    for (int i = 0; i < 6; ++i)
        setupKnob (knobs[i], knobCaptions[i], knobSpecs[i].caption, knobSpecs[i].suffix, knobSpecs[i].decimals);

    knobs[0].setTooltip (thresholdTooltip);
    knobs[4].setTooltip (makeupTooltip);
    knobs[5].setTooltip (kneeTooltip);

    styleCaptionLabel (detectorCaption, "Detector input");
    addAndMakeVisible (detectorCaption);

    juce::StringArray detectorTexts;

    for (const auto* item : detectorItems)
        detectorTexts.add (item);

    detectorBox.addItemList (detectorTexts, 1);
    detectorBox.setTooltip (detectorTooltip);
    addAndMakeVisible (detectorBox);

    auto styleSplitEditLabel = [this] (juce::Label& label)
    {
        label.setFont (numericFont (13.0f));
        label.setColour (juce::Label::textColourId, accentColour);
        label.setColour (juce::Label::backgroundColourId, fieldBackgroundColour);
        label.setColour (juce::Label::outlineColourId, accentColour.withAlpha (0.35f));
        label.setColour (juce::Label::outlineWhenEditingColourId, accentColour);
        label.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (label);
    };

    styleSplitEditLabel (lowerEdgeEdit);
    styleSplitEditLabel (upperEdgeEdit);
    // onTextChange fires once an edit is committed, and these handlers then move a split based on
    // the current selection.
    lowerEdgeEdit.onTextChange = onLowerEdgeEdited;
    upperEdgeEdit.onTextChange = onUpperEdgeEdited;

    gainReductionLabel.setFont (numericFont (14.0f));
    gainReductionLabel.setColour (juce::Label::textColourId, highlightColour);
    gainReductionLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (gainReductionLabel);

    styleCaptionLabel (spectrumCaption, "Spectrum / crossover");
    addAndMakeVisible (spectrumCaption);

    hintLabel.setText (hintText, juce::dontSendNotification);
    hintLabel.setFont (lightFont (12.0f));
    hintLabel.setColour (juce::Label::textColourId, mutedTextColour);
    hintLabel.setJustificationType (juce::Justification::centredRight);
    addChildComponent (hintLabel);

    addAndMakeVisible (spectrum);

    styleCaptionLabel (outputCaption, "Master output");
    addAndMakeVisible (outputCaption);

    outputSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    outputSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 75, 24);
    outputSlider.setTextValueSuffix (" dB");
    outputSlider.setNumDecimalPlacesToDisplay (1);
    addAndMakeVisible (outputSlider);
    outputAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, ParameterIds::output, outputSlider);

    // The first binding happens here, before any timer tick, so the per-band controls start on the
    // current selection.
    attachSelectedBand();

    // A slider makes its text box when its text-box style is set, before it has a parent, so
    // the box took its colours from the default look-and-feel; this rebuilds the boxes with ours.
    sendLookAndFeelChange();

    setResizable (true, true);
    // The limits keep the design ratio of about 1.639: 900 / 1.639 is about 549, and 1600 / 1.639
    // is about 976.
    setResizeLimits (900, 549, 1600, 976);

    if (auto* sizeConstrainer = getConstrainer())
        sizeConstrainer->setFixedAspectRatio (1180.0 / 720.0);

    setSize (1180, 720);
    // Refreshes band texts and the meter 20 times a second.
    startTimer (50);
}

VarnotteAudioProcessorEditor::~VarnotteAudioProcessorEditor()
{
    stopTimer();
    // Cleared so no component still refers to the editor's look-and-feel member when that member
    // is destroyed.
    setLookAndFeel (nullptr);
}

//==============================================================================
void VarnotteAudioProcessorEditor::setupKnob (juce::Slider& knob, juce::Label& caption, const juce::String& captionText,
                                              const juce::String& suffix, int decimals)
{
    styleCaptionLabel (caption, captionText);
    caption.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (caption);

    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 74, 23);
    knob.setTextValueSuffix (suffix);
    // Negative decimal counts are raised to 0.
    knob.setNumDecimalPlacesToDisplay (juce::jmax (0, decimals));
    knob.setDoubleClickReturnValue (true, doubleClickValueFor (captionText));
    addAndMakeVisible (knob);
}

//==============================================================================
void VarnotteAudioProcessorEditor::resized()
{
    // Under the fixed aspect ratio sx and sy stay nearly equal; at 1600 by 976 both are about
    // 1.356.
    const float sx = static_cast<float> (getWidth()) / designWidth;
    const float sy = static_cast<float> (getHeight()) / designHeight;

    // Each value is scaled and rounded on its own, so a right edge is x + width, not the
    // rounded design right edge.
    const auto scaledBounds = [sx, sy] (float x, float y, float w, float h)
    {
        return juce::Rectangle<int> (juce::roundToInt (x * sx), juce::roundToInt (y * sy),
                                     juce::roundToInt (w * sx), juce::roundToInt (h * sy));
    };

    makerLabel.setBounds (scaledBounds (55, 13, 190, 27));
    versionLabel.setBounds (scaledBounds (960, 24, 64, 24));
    bypassButton.setBounds (scaledBounds (1032, 16, 88, 32));
    logoArea.setBounds (scaledBounds (568, 16, 56, 32));
    titleLabel.setBounds (scaledBounds (34, 72, 238, 39));
    taglineLabel.setBounds (scaledBounds (35, 111, 235, 21));
    inspectBandCaption.setBounds (scaledBounds (35, 140, 220, 16));
    previousBandButton.setBounds (scaledBounds (34, 162, 34, 36));
    bandNameLabel.setBounds (scaledBounds (73, 158, 160, 43));
    nextBandButton.setBounds (scaledBounds (238, 162, 34, 36));
    bandRangeLabel.setBounds (scaledBounds (74, 202, 158, 19));
    lowerEdgeEdit.setBounds (scaledBounds (40, 224, 112, 32));
    upperEdgeEdit.setBounds (scaledBounds (160, 224, 112, 32));
    detectorCaption.setBounds (scaledBounds (35, 265, 200, 16));
    detectorBox.setBounds (scaledBounds (34, 282, 238, 34));
    compBypassButton.setBounds (scaledBounds (34, 325, 104, 34));
    soloButton.setBounds (scaledBounds (144, 325, 60, 34));
    muteButton.setBounds (scaledBounds (210, 325, 62, 34));
    gainReductionLabel.setBounds (scaledBounds (44, 370, 218, 24));
    meterArea.setBounds (scaledBounds (96, 408, 71, 151));
    addBandButton.setBounds (scaledBounds (34, 585, 112, 34));
    removeBandButton.setBounds (scaledBounds (153, 585, 119, 34));
    spectrumCaption.setBounds (scaledBounds (320, 66, 235, 20));
    hintLabel.setBounds (scaledBounds (640, 66, 508, 20));
    // Uses the same x and width as the knob panel, so the six knob columns line up under the
    // spectrum.
    spectrum.setBounds (scaledBounds (295, 92, 871, 318));

    const float captionWidth = knobColumnWidth - 16.0f;

    for (int i = 0; i < 6; ++i)
    {
        const float left = knobRowLeft + static_cast<float> (i) * knobColumnWidth;

        // The Makeup caption leaves the rest of its row to the auto-gain button.
        if (i == 4)
            knobCaptions[i].setBounds (scaledBounds (left + 6.0f, 431, 72, 20));
        else
            knobCaptions[i].setBounds (scaledBounds (left + 8.0f, 431, captionWidth, 20));

        knobs[i].setBounds (scaledBounds (left + 10.0f, 451, knobColumnWidth - 20.0f, 174));
    }

    const float makeupLeft = knobRowLeft + 4.0f * knobColumnWidth;
    // The Makeup caption spans left + 6 to left + 78, and this button starts at left + 80 and is
    // about 57.2 wide. It ends near left + 137.2, where the other captions end.
    autoGainButton.setBounds (scaledBounds (makeupLeft + 80.0f, 431, captionWidth - 72.0f, 20));

    outputCaption.setBounds (scaledBounds (488, 696, 96, 16));
    lookaheadButton.setBounds (scaledBounds (296, 656, 112, 32));
    outputSlider.setBounds (scaledBounds (490, 650, 623, 42));
}

//==============================================================================
void VarnotteAudioProcessorEditor::timerCallback()
{
    // The refresh also rebinds when the selection changed elsewhere, such as a click on the
    // spectrum; the repaint keeps the meter current.
    refreshBandControls();
    repaint();
}

void VarnotteAudioProcessorEditor::refreshBandControls()
{
    // Rebinding comes first, so the texts below and the knobs describe the same band.
    attachSelectedBand();

    const int sel = audioProcessor.selectedBand.load();
    const int splits = audioProcessor.getNumBands() - 1;
    const int numBands = splits + 1;

    // For the second of four bands this reads "BAND 02 / 04".
    bandNameLabel.setText ("BAND " + juce::String (sel + 1).paddedLeft ('0', 2)
                               + " / " + juce::String (numBands).paddedLeft ('0', 2),
                           juce::dontSendNotification);

    const auto lowerText = formatFrequency (audioProcessor.getBandLowerFrequency (sel));
    const auto upperText = formatFrequency (audioProcessor.getBandUpperFrequency (sel));
    bandRangeLabel.setText (lowerText + juce::String (juce::CharPointer_UTF8 ("  \xe2\x80\x93  ")) + upperText,
                            juce::dontSendNotification);

    // Navigation and add/remove are switched off at their limits, so the click handlers need no
    // checks of their own.
    previousBandButton.setEnabled (sel > 0);
    nextBandButton.setEnabled (sel + 1 < numBands);
    addBandButton.setEnabled (numBands < maxBands);
    removeBandButton.setEnabled (numBands > 1);

    // Only after a double-click; leaving the field commits what was typed. Set only on a
    // change, because every call rebuilds the label's accessibility handler.
    const auto setEditable = [] (juce::Label& field, bool editable)
    {
        // Each of the three settings is tested, so the call is made whenever any one differs from
        // the wanted state of double-click editing when allowed, no single-click editing and
        // keeping text on focus loss.
        if (field.isEditableOnDoubleClick() != editable || field.isEditableOnSingleClick()
            || field.doesLossOfFocusDiscardChanges())
            field.setEditable (false, editable, false);
    };

    // The first band has no lower split and the last band no upper one, so those fields stay
    // read-only.
    setEditable (lowerEdgeEdit, sel != 0);
    setEditable (upperEdgeEdit, sel != splits);

    // A field being typed into is left alone, so the timer never overwrites text mid-edit.
    if (! lowerEdgeEdit.isBeingEdited())
        lowerEdgeEdit.setText (lowerText, juce::dontSendNotification);

    if (! upperEdgeEdit.isBeingEdited())
        upperEdgeEdit.setText (upperText, juce::dontSendNotification);

    // Clamped so bandCompressors and the parameter IDs are only indexed within 0 to maxBands - 1.
    const int meterBand = juce::jlimit (0, maxBands - 1, sel);
    const auto* autoGainValue = audioProcessor.apvts.getRawParameterValue (autoGainId (meterBand));

    // While auto gain is on, the button shows the applied gain to one decimal, for example "AUTO
    // +3.2".
    if (autoGainValue != nullptr && isSwitchOn (autoGainValue->load()))
        autoGainButton.setButtonText ("AUTO +" + juce::String (static_cast<double> (audioProcessor.bandCompressors[meterBand].autoGainDb.load()), 1));
    else
        autoGainButton.setButtonText ("AUTO");

    gainReductionLabel.setText ("GAIN REDUCTION  "
                                    + juce::String (static_cast<double> (audioProcessor.bandCompressors[meterBand].gainReductionDb.load()), 1)
                                    + " dB",
                                juce::dontSendNotification);
}

void VarnotteAudioProcessorEditor::commitOpenEdgeEdits()
{
    const auto commit = [this] (juce::Label& field, int splitPosition)
    {
        auto* textEditor = field.getCurrentTextEditor();

        if (textEditor == nullptr)
            return;

        const auto typedText = textEditor->getText();
        // Compared with the label's own text, so an editor opened and closed untouched moves
        // nothing.
        const bool changed = typedText != field.getText();

        // Closed without the field's own commit, whose handler would act on the new selection.
        field.hideEditor (true);

        // The split position comes from attachedBand, the band the editor was opened for, not the
        // newly selected band.
        if (changed && splitPosition >= 0)
            audioProcessor.moveSplit (splitPosition, parseFrequencyText (typedText));
    };

    // Band 0's lower edge gives position -1 and is skipped by the check above.
    commit (lowerEdgeEdit, attachedBand - 1);
    commit (upperEdgeEdit, attachedBand);
}

void VarnotteAudioProcessorEditor::attachSelectedBand()
{
    const int sel = audioProcessor.selectedBand.load();

    // This runs on every timer tick, so an unchanged selection must leave bindings and open edits
    // untouched.
    if (sel == attachedBand)
        return;

    // A half-typed edge edit is committed against the old band before the bindings move.
    if (attachedBand >= 0)
        commitOpenEdgeEdits();

    // Release everything first, so no control is ever bound to two parameters and a new
    // binding never writes into the old band's parameters.
    for (auto& attachment : knobAttachments)
        attachment.reset();

    detectorAttachment.reset();
    compBypassAttachment.reset();
    soloAttachment.reset();
    muteAttachment.reset();
    autoGainAttachment.reset();

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    auto& apvts = audioProcessor.apvts;
    // The IDs use the clamped band, but attachedBand records the raw selection so the early-return
    // comparison matches the processor's value.
    const int band = juce::jlimit (0, maxBands - 1, sel);

    knobAttachments[0] = std::make_unique<SliderAttachment> (apvts, thresholdId (band), knobs[0]);
    knobAttachments[1] = std::make_unique<SliderAttachment> (apvts, ratioId (band), knobs[1]);
    knobAttachments[2] = std::make_unique<SliderAttachment> (apvts, attackId (band), knobs[2]);
    knobAttachments[3] = std::make_unique<SliderAttachment> (apvts, releaseId (band), knobs[3]);
    knobAttachments[4] = std::make_unique<SliderAttachment> (apvts, gainId (band), knobs[4]);
    knobAttachments[5] = std::make_unique<SliderAttachment> (apvts, kneeId (band), knobs[5]);
    detectorAttachment = std::make_unique<ComboBoxAttachment> (apvts, sidechainId (band), detectorBox);
    compBypassAttachment = std::make_unique<ButtonAttachment> (apvts, compressorBypassId (band), compBypassButton);
    soloAttachment = std::make_unique<ButtonAttachment> (apvts, soloId (band), soloButton);
    muteAttachment = std::make_unique<ButtonAttachment> (apvts, muteId (band), muteButton);
    autoGainAttachment = std::make_unique<ButtonAttachment> (apvts, autoGainId (band), autoGainButton);

    attachedBand = sel;
}

//==============================================================================
void VarnotteAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The image is stretched to whatever size the editor currently has.
    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    else
        g.fillAll (inkColour);

    const float sx = static_cast<float> (getWidth()) / designWidth;
    const float sy = static_cast<float> (getHeight()) / designHeight;

    const auto scaledRect = [sx, sy] (float x, float y, float w, float h)
    {
        return juce::Rectangle<float> (x * sx, y * sy, w * sx, h * sy);
    };

    // Knob panel and the borders of its six columns.
    const auto panel = scaledRect (knobRowLeft, 418.0f, 871.0f, 216.0f);
    // The panel sits at design 295, 418, sized 871 by 216; corner radius and line width scale with
    // sx as well.
    g.setColour (panelFillColour);
    g.fillRoundedRectangle (panel, 7.0f * sx);
    g.setColour (dividerColour);
    g.drawRoundedRectangle (panel.reduced (0.5f * sx), 7.0f * sx, sx);

    g.setColour (columnDividerColour);

    // Five dividers fall between the six columns only; the panel's own border closes the outer
    // edges.
    for (int i = 1; i < 6; ++i)
    {
        const int x = juce::roundToInt ((knobRowLeft + static_cast<float> (i) * knobColumnWidth) * sx);
        g.drawVerticalLine (x, 431.0f * sy, 622.0f * sy);
    }

    // Gain-reduction meter, drawn in units of its 71 x 151 placeholder: the scale in the left
    // 30 units, the body in the right 34.
    const auto area = meterArea.getBounds().toFloat();
    const float ax = area.getX();
    const float ay = area.getY();
    const float aw = area.getWidth();
    const float ah = area.getHeight();
    // mx and my convert placeholder units to pixels, and both equal 1 at design size.
    const float mx = aw / 71.0f;
    const float my = ah / 151.0f;

    // The body runs from unit 37 to 71, its right edge flush with the placeholder.
    const juce::Rectangle<float> body (ax + 37.0f * mx, ay, 34.0f * mx, ah);
    const float cornerSize = 3.0f * juce::jmin (mx, my);
    g.setColour (meterBodyColour);
    g.fillRoundedRectangle (body, cornerSize);
    g.setColour (outlineColour);
    g.drawRoundedRectangle (body.reduced (0.5f * mx), cornerSize, mx);

    const int meterBand = juce::jlimit (0, maxBands - 1, audioProcessor.selectedBand.load());
    const float gainReductionDb = audioProcessor.bandCompressors[meterBand].gainReductionDb.load();
    // Reduction is clamped to 0 to 60 dB at 3 dB per segment: 9 dB lights 3 segments, 10 dB rounds
    // to 3, and 60 dB or more lights all 20.
    const int litSegments = juce::roundToInt (juce::jlimit (0.0f, 60.0f, gainReductionDb) / 60.0f * 20.0f);

    const juce::Rectangle<float> column (body.getX() + 7.0f * mx, ay + 8.0f * my,
                                         juce::jmax (0.0f, 34.0f * mx - 14.0f * mx),
                                         juce::jmax (0.0f, ah - 16.0f * my));
    const float gap = 2.0f * my;
    // Twenty segments share the column height with 19 gaps of 2 units between them.
    const float segmentHeight = (column.getHeight() - 19.0f * gap) / 20.0f;

    // Segment 0 is the top one: the lit bar grows downward as the reduction grows.
    for (int j = 0; j < 20; ++j)
    {
        g.setColour (j < litSegments ? litSegmentColour : unlitSegmentColour);
        g.fillRect (juce::Rectangle<float> (column.getX(), column.getY() + static_cast<float> (j) * (segmentHeight + gap),
                                            column.getWidth(), segmentHeight));
    }

    g.setFont (numericFont (10.0f * my));
    g.setColour (mutedTextColour);

    for (const int markDb : { 0, 12, 24, 36, 60 })
    {
        const auto text = markDb == 0 ? juce::String ("0") : "-" + juce::String (markDb);
        // Marks are spread over the placeholder's full height, with 0 at its top and 60 at its
        // bottom; the 24 mark sits 0.4 of the way down.
        const float centre = ay + static_cast<float> (markDb) * ((ay + ah) - ay) / 60.0f;
        g.drawText (text, juce::Rectangle<float> (ax, centre - 7.0f * my, 30.0f * mx, 14.0f * my),
                    juce::Justification::centredRight, true);
    }

    // The logo is skipped when its image failed to decode, and otherwise centred in its
    // placeholder at its own proportions.
    if (logoImage.isValid())
        g.drawImageWithin (logoImage, logoArea.getX(), logoArea.getY(), logoArea.getWidth(), logoArea.getHeight(),
                           juce::RectanglePlacement::centred);
}
