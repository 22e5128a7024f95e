#pragma once

#include <array>

#include "processor/VarnotteAudioProcessor.h"

/** A bus layout of the processor: the main input and output share mainSet, and each sidechain
    takes its entry (a default-constructed set is a disabled bus). */
inline juce::AudioProcessor::BusesLayout makeLayout (const juce::AudioChannelSet& mainSet,
                                                     const std::array<juce::AudioChannelSet, 4>& sidechains = {})
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (mainSet);

    for (const auto& set : sidechains)
        layout.inputBuses.add (set);

    layout.outputBuses.add (mainSet);
    return layout;
}

/** Sets a parameter to a plain value (Hz, dB, ms, 0/1, choice index) as a host would. */
inline void setParameter (VarnotteAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** Fills every channel of buffer with seeded white noise of the given peak amplitude. */
inline void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int s = 0; s < buffer.getNumSamples(); ++s)
            buffer.setSample (c, s, amplitude * (2.0f * random.nextFloat() - 1.0f));
}

/** The processing buffer the framework hands this processor: as many channels as the larger of
    its total input and output channel counts. */
inline juce::AudioBuffer<float> makeProcessingBuffer (const juce::AudioProcessor& processor, int numSamples)
{
    return juce::AudioBuffer<float> (juce::jmax (processor.getTotalNumInputChannels(),
                                                 processor.getTotalNumOutputChannels()),
                                     numSamples);
}
