#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The parameter-ID scheme: global IDs are fixed texts, every split and band ID is a family
    prefix followed by the 0-based index in decimal ("threshold10"). Split IDs are indexed by
    split slot 0..14, band IDs by band position 0..15 (band 0 is the lowest). The IDs are what
    hosts store automation and state under: never change them.
*/
namespace ParameterIds
{
    inline constexpr const char* bypass = "bypass";
    inline constexpr const char* output = "output";
    inline constexpr const char* lookahead = "lookahead";

    inline constexpr const char* splitActive = "splitActive";
    inline constexpr const char* splitFrequency = "splitFrequency";
    inline constexpr const char* threshold = "threshold";
    inline constexpr const char* ratio = "ratio";
    inline constexpr const char* knee = "knee";
    inline constexpr const char* attack = "attack";
    inline constexpr const char* release = "release";
    inline constexpr const char* gain = "gain";
    inline constexpr const char* autoGain = "autoGain";
    inline constexpr const char* sidechain = "sidechain";
    inline constexpr const char* compressorBypass = "compressorBypass";
    inline constexpr const char* solo = "solo";
    inline constexpr const char* mute = "mute";
}

inline constexpr int maxSplits = 15;
inline constexpr int maxBands = 16;

/** Switch parameters count as on from a raw value of 0.5 upwards. */
inline bool isSwitchOn (float rawValue) noexcept { return rawValue >= 0.5f; }

/** Switch parameters count as off below 0.5; a raw value that is not a number is neither. */
inline bool isSwitchOff (float rawValue) noexcept { return rawValue < 0.5f; }

// ID builders: prefix + index. They do not limit the index; callers pass valid slots and bands.
juce::String splitActiveId (int slot);
juce::String splitFrequencyId (int slot);
juce::String thresholdId (int band);
juce::String ratioId (int band);
juce::String kneeId (int band);
juce::String attackId (int band);
juce::String releaseId (int band);
juce::String gainId (int band);
juce::String autoGainId (int band);
juce::String sidechainId (int band);
juce::String compressorBypassId (int band);
juce::String soloId (int band);
juce::String muteId (int band);

std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::String& id,
                                                               const juce::String& name,
                                                               juce::NormalisableRange<float> range,
                                                               float defaultValue,
                                                               const juce::String& label);

/** All 209 parameters in host order: the three globals, 15 split slots, then 16 bands. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
