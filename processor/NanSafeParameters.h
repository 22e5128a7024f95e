#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** The framework's float, switch and choice parameters, made to keep their value when they are
    given a NaN.

    A host may send NaN as a normalised value (a broken automation curve or modulator does). The
    framework's VST3 wrapper clamps a value with jlimit, which lets NaN through, on the message
    thread and in the process call alike; the parameter would store it, and every bound control
    would be handed it by its attachment, which converts the number its listener hears through
    the parameter's range. A slider given NaN re-posts its value update without end.

    Each class here answers getNormalisableRange() with a range that converts a NaN into the value
    the parameter holds and every other value exactly as the framework's own range does. The float
    and choice parameters store what their range converts, so a NaN leaves them as they are; the
    framework's switch stores a value as it comes, so the switch below keeps its own. Every finite
    value, default and text behaves as in the framework's classes.
*/
class NanSafeFloatParameter : public juce::AudioParameterFloat
{
public:
    NanSafeFloatParameter (const juce::ParameterID& parameterId,
                           const juce::String& parameterName,
                           juce::NormalisableRange<float> normalisableRange,
                           float defaultValue,
                           const juce::AudioParameterFloatAttributes& attributes);

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return nanSafeRange; }

private:
    const juce::NormalisableRange<float> nanSafeRange;
};

//==============================================================================
class NanSafeBoolParameter : public juce::AudioParameterBool
{
public:
    NanSafeBoolParameter (const juce::ParameterID& parameterId, const juce::String& parameterName, bool defaultValue);

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return nanSafeRange; }

    // These hide the framework's, which read a stored value that this class does not use.
    bool get() const noexcept { return heldValue.load() >= 0.5f; }
    operator bool() const noexcept { return get(); }

private:
    float getValue() const override { return heldValue.load(); }
    void setValue (float newValue) override;

    std::atomic<float> heldValue;
    const juce::NormalisableRange<float> nanSafeRange;
};

//==============================================================================
class NanSafeChoiceParameter : public juce::AudioParameterChoice
{
public:
    NanSafeChoiceParameter (const juce::ParameterID& parameterId,
                            const juce::String& parameterName,
                            const juce::StringArray& choiceNames,
                            int defaultItemIndex);

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return nanSafeRange; }

private:
    const juce::NormalisableRange<float> nanSafeRange;
};
