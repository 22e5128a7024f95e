#include "VarnotteAudioProcessor.h"

void BandCompressor::prepare (double newSampleRate)
{
    sampleRate = juce::jmax (1.0, newSampleRate);
    reset();
}

void BandCompressor::reset()
{
}

void BandCompressor::process (juce::AudioBuffer<float>& bandBuffer,
                              const juce::AudioBuffer<float>* detectorBuffer,
                              const BandParameters& parameters) noexcept
{
    juce::ignoreUnused (bandBuffer, detectorBuffer, parameters);
}
