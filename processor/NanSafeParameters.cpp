#include "NanSafeParameters.h"

#include <cmath>

namespace
{
    /** A range that hands every conversion to a copy of range, except that it converts a NaN
        proportion into heldValue(). The ends never change, so the ends a caller passes in are
        those of the copy. */
    template <typename HeldValue>
    juce::NormalisableRange<float> holdingValueOnNaN (const juce::NormalisableRange<float>& range, HeldValue heldValue)
    {
        juce::NormalisableRange<float> nanSafe {
            range.start,
            range.end,
            [range, heldValue] (float, float, float proportion)
            {
                return std::isnan (proportion) ? heldValue() : range.convertFrom0to1 (proportion);
            },
            [range] (float, float, float value) { return range.convertTo0to1 (value); },
            [range] (float, float, float value) { return range.snapToLegalValue (value); }
        };

        // Controls copy these to step and skew as the parameter does.
        nanSafe.interval = range.interval;
        nanSafe.skew = range.skew;
        nanSafe.symmetricSkew = range.symmetricSkew;
        return nanSafe;
    }
}

//==============================================================================
NanSafeFloatParameter::NanSafeFloatParameter (const juce::ParameterID& parameterId,
                                              const juce::String& parameterName,
                                              juce::NormalisableRange<float> normalisableRange,
                                              float defaultValue,
                                              const juce::AudioParameterFloatAttributes& attributes)
    : juce::AudioParameterFloat (parameterId, parameterName, normalisableRange, defaultValue, attributes),
      nanSafeRange (holdingValueOnNaN (normalisableRange, [this] { return get(); }))
{
}

//==============================================================================
NanSafeBoolParameter::NanSafeBoolParameter (const juce::ParameterID& parameterId,
                                            const juce::String& parameterName,
                                            bool defaultValue)
    : juce::AudioParameterBool (parameterId, parameterName, defaultValue),
      heldValue (defaultValue ? 1.0f : 0.0f),
      nanSafeRange (holdingValueOnNaN (juce::AudioParameterBool::getNormalisableRange(), [this] { return heldValue.load(); }))
{
}

void NanSafeBoolParameter::setValue (float newValue)
{
    // Any other number is stored as it comes, as the framework's switch does.
    if (! std::isnan (newValue))
        heldValue.store (newValue);

    valueChanged (get());
}

//==============================================================================
NanSafeChoiceParameter::NanSafeChoiceParameter (const juce::ParameterID& parameterId,
                                                const juce::String& parameterName,
                                                const juce::StringArray& choiceNames,
                                                int defaultItemIndex)
    : juce::AudioParameterChoice (parameterId, parameterName, choiceNames, defaultItemIndex),
      nanSafeRange (holdingValueOnNaN (juce::AudioParameterChoice::getNormalisableRange(),
                                       [this] { return static_cast<float> (getIndex()); }))
{
}
