/*
 * Builds the program's parameter set. The ID builders join a family prefix to an index.
 * makeFloatParameter wraps a range, default and label in a float parameter whose text reader never
 * yields a non-finite value. createParameterLayout adds the three globals, then two parameters per
 * split slot, then eleven per band, in the order hosts list them, every ID at version 1.
 */
#include "ParameterLayout.h"

#include "NanSafeParameters.h"
#include "NumberText.h"

#include <cmath>

namespace
{
    // Joins prefix and decimal index with no separator: ("threshold", 10) gives "threshold10".
    juce::String buildId (const char* prefix, int index)
    {
        return juce::String (prefix) + juce::String (index);
    }

    // Spaces the defaults by a factor of 3.2 from 120 Hz: slot 0 gives 120, slot 1 gives 384, slot
    // 2 about 1229, slot 3 about 3932 and slot 4 about 12583. From slot 5 on (about 40265) the
    // clamp holds each at 19000 Hz, inside the 20..20000 range.
    float defaultSplitFrequency (int slot)
    {
        return juce::jlimit (25.0f, 19000.0f, 120.0f * std::pow (3.2f, static_cast<float> (slot)));
    }
}

juce::String splitActiveId (int slot)          { return buildId (ParameterIds::splitActive, slot); }
juce::String splitFrequencyId (int slot)       { return buildId (ParameterIds::splitFrequency, slot); }
juce::String thresholdId (int band)            { return buildId (ParameterIds::threshold, band); }
juce::String ratioId (int band)                { return buildId (ParameterIds::ratio, band); }
juce::String kneeId (int band)                 { return buildId (ParameterIds::knee, band); }
juce::String attackId (int band)               { return buildId (ParameterIds::attack, band); }
juce::String releaseId (int band)              { return buildId (ParameterIds::release, band); }
juce::String gainId (int band)                 { return buildId (ParameterIds::gain, band); }
juce::String autoGainId (int band)             { return buildId (ParameterIds::autoGain, band); }
juce::String sidechainId (int band)            { return buildId (ParameterIds::sidechain, band); }
juce::String compressorBypassId (int band)     { return buildId (ParameterIds::compressorBypass, band); }
juce::String soloId (int band)                 { return buildId (ParameterIds::solo, band); }
juce::String muteId (int band)                 { return buildId (ParameterIds::mute, band); }

std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::String& id,
                                                               const juce::String& name,
                                                               juce::NormalisableRange<float> range,
                                                               float defaultValue,
                                                               const juce::String& label)
{
    // Text is read as the framework reads it, but never into a non-finite value: "nan" counts
    // as text without a number (0), and infinities or numbers too large for a float become the
    // largest float, so the parameter clamps them to its range's ends like any number beyond it.
    const auto valueFromText = [] (const juce::String& text)
    {
        const auto value = readNumber (text);
        // NaN is caught before limitToFloat, which is only for numbers that are not NaN. So
        // "1e400" reads as infinity, becomes the largest float and is clamped by the parameter to
        // its range's top.
        return std::isnan (value) ? 0.0f : limitToFloat (value);
    };

    // The ID version is 1 here, as for the switch and choice parameters added directly in
    // createParameterLayout.
    return std::make_unique<NanSafeFloatParameter> (juce::ParameterID { id, 1 },
                                                    name,
                                                    range,
                                                    defaultValue,
                                                    juce::AudioParameterFloatAttributes()
                                                        .withLabel (label)
                                                        .withValueFromStringFunction (valueFromText));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<NanSafeBoolParameter> (juce::ParameterID { ParameterIds::bypass, 1 }, "Bypass", false));
    layout.add (makeFloatParameter (ParameterIds::output, "Output", { -24.0f, 24.0f, 0.01f, 1.0f }, 0.0f, "dB"));
    layout.add (std::make_unique<NanSafeBoolParameter> (juce::ParameterID { ParameterIds::lookahead, 1 }, "Lookahead", false));

    // A skew below 1 gives the low frequencies more of the 0..1 normalised span, so a slider moves
    // through them in finer steps.
    const juce::NormalisableRange<float> splitFrequencyRange { 20.0f, 20000.0f, 0.1f, 0.25f };

    for (int slot = 0; slot < maxSplits; ++slot)
    {
        // Names count from 1 while IDs count from 0: slot 0 is "Split 1" under the ID
        // "splitActive0".
        const auto number = juce::String (slot + 1);
        // Only slots 0 and 1 start switched on (slot < 2), so a fresh instance starts with two
        // active splits.
        layout.add (std::make_unique<NanSafeBoolParameter> (juce::ParameterID { splitActiveId (slot), 1 },
                                                            "Split " + number,
                                                            slot < 2));
        layout.add (makeFloatParameter (splitFrequencyId (slot),
                                        "Split frequency " + number,
                                        splitFrequencyRange,
                                        defaultSplitFrequency (slot),
                                        "Hz"));
    }

    // These ranges also use skews below 1, spreading the low end of each range over more of the
    // normalised span.
    const juce::NormalisableRange<float> ratioRange { 1.0f, 20.0f, 0.01f, 0.45f };
    const juce::NormalisableRange<float> attackRange { 0.1f, 200.0f, 0.01f, 0.35f };
    const juce::NormalisableRange<float> releaseRange { 5.0f, 2000.0f, 0.1f, 0.35f };
    // The choice index is what the parameter holds; index 0, "Internal", is the default set below.
    const juce::StringArray detectorChoices { "Internal", "Sidechain 1", "Sidechain 2", "Sidechain 3", "Sidechain 4" };

    // Each band adds eleven parameters in a fixed order: six floats, then auto gain, detector,
    // compressor bypass, solo and mute. 16 bands give 176 parameters, which with the 3 globals and
    // 30 split parameters makes the 209 the header states.
    for (int band = 0; band < maxBands; ++band)
    {
        // The suffix counts from 1, so band 0's threshold is named "Threshold 1" under the ID
        // "threshold0".
        const auto suffix = " " + juce::String (band + 1);

        layout.add (makeFloatParameter (thresholdId (band), "Threshold" + suffix, { -60.0f, 0.0f, 0.01f, 1.0f }, -18.0f, "dB"));
        layout.add (makeFloatParameter (ratioId (band), "Ratio" + suffix, ratioRange, 4.0f, ":1"));
        layout.add (makeFloatParameter (kneeId (band), "Knee" + suffix, { 0.0f, 24.0f, 0.01f, 1.0f }, 6.0f, "dB"));
        layout.add (makeFloatParameter (attackId (band), "Attack" + suffix, attackRange, 20.0f, "ms"));
        layout.add (makeFloatParameter (releaseId (band), "Release" + suffix, releaseRange, 120.0f, "ms"));
        layout.add (makeFloatParameter (gainId (band), "Band gain" + suffix, { -24.0f, 24.0f, 0.01f, 1.0f }, 0.0f, "dB"));
        layout.add (std::make_unique<NanSafeBoolParameter> (juce::ParameterID { autoGainId (band), 1 }, "Auto gain" + suffix, true));
        layout.add (std::make_unique<NanSafeChoiceParameter> (juce::ParameterID { sidechainId (band), 1 }, "Detector" + suffix, detectorChoices, 0));
        layout.add (std::make_unique<NanSafeBoolParameter> (juce::ParameterID { compressorBypassId (band), 1 }, "Compressor bypass" + suffix, false));
        layout.add (std::make_unique<NanSafeBoolParameter> (juce::ParameterID { soloId (band), 1 }, "Solo" + suffix, false));
        layout.add (std::make_unique<NanSafeBoolParameter> (juce::ParameterID { muteId (band), 1 }, "Mute" + suffix, false));
    }

    return layout;
}
