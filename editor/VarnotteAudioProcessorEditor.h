#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "SpectrumAnalyzer.h"
#include "VarnotteLookAndFeel.h"

class VarnotteAudioProcessor;

//==============================================================================
/** The text in upper case with one blank after every character but the last ("R A T I O"). */
juce::String letterSpaced (const juce::String& text);

/** Caption style: the letter-spaced text in lightFont 11, muted colour, centred left.
    Does not add the label to a parent. */
void styleCaptionLabel (juce::Label& label, const juce::String& text);

/** Reads a typed frequency in Hz: the digits, points and commas of the text as one decimal
    number (a comma counts as a point), times 1000 when the text ends in "k" or "kHz" (any case).
    Text without digits gives 0. */
float parseFrequencyText (const juce::String& text);

//==============================================================================
/** The plug-in's window. Every position is given in a fixed 1180 x 720 design frame that
    resized() scales to the current size. A 50 ms tick keeps the band controls bound to the
    processor's selected band and rewrites the band texts and readouts. Message thread only.
*/
class VarnotteAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     private juce::Timer
{
public:
    explicit VarnotteAudioProcessorEditor (VarnotteAudioProcessor& processorToEdit);
    ~VarnotteAudioProcessorEditor() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    friend struct VarnotteEditorTestAccess; // lets tests reach the unnamed widgets and run a tick

    void timerCallback() override;

    void setupKnob (juce::Slider& knob, juce::Label& caption, const juce::String& captionText,
                    const juce::String& suffix, int decimals);

    /** Rebinds the eleven per-band attachments when selectedBand differs from attachedBand. */
    void attachSelectedBand();

    /** Rebinds if needed, then rewrites the band texts, the button enabling and the readouts. */
    void refreshBandControls();

    /** Before a rebinding: an edge field still open moves the split of the band it was typed
        for, not one of the newly selected band. */
    void commitOpenEdgeEdits();

    //==============================================================================
    VarnotteLookAndFeel lookAndFeel;
    VarnotteAudioProcessor& audioProcessor;

    juce::Image backgroundImage;
    juce::Image logoImage;
    juce::Component logoArea;
    juce::Component meterArea;

    SpectrumAnalyzer spectrum;

    juce::Label makerLabel;
    juce::Label titleLabel;
    juce::Label taglineLabel;
    juce::Label versionLabel;

    juce::TextButton bypassButton { "BYPASS" };
    juce::TextButton lookaheadButton { "LOOKAHEAD" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> lookaheadAttachment;

    juce::Label inspectBandCaption;
    juce::Label bandNameLabel;
    juce::Label bandRangeLabel;
    juce::Label lowerEdgeEdit;
    juce::Label upperEdgeEdit;
    juce::Label detectorCaption;
    juce::Label gainReductionLabel;

    juce::TextButton previousBandButton { "<" };
    juce::TextButton nextBandButton { ">" };
    juce::TextButton addBandButton { "+ ADD BAND" };
    juce::TextButton removeBandButton { "- REMOVE" };
    juce::TextButton compBypassButton { "COMP BYPASS" };
    juce::TextButton soloButton { "SOLO" };
    juce::TextButton muteButton { "MUTE" };
    juce::TextButton autoGainButton { "AUTO GAIN" };
    juce::ComboBox detectorBox;

    // Threshold, Ratio, Attack, Release, Makeup, Knee.
    juce::Slider knobs[6];
    juce::Label knobCaptions[6];
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> knobAttachments[6];
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> detectorAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> compBypassAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> soloAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> muteAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> autoGainAttachment;

    juce::Label spectrumCaption;
    juce::Label hintLabel;
    juce::Label outputCaption;
    juce::Slider outputSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> outputAttachment;

    // Band position the eleven per-band attachments point at; -1 until the first binding.
    int attachedBand = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VarnotteAudioProcessorEditor)
};
