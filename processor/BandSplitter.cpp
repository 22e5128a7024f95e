#include "BandSplitter.h"

void BandSplitter::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
}

void BandSplitter::process (const juce::dsp::AudioBlock<float>& input,
                            const float* splitFrequencies,
                            int numSplits,
                            juce::AudioBuffer<float>* bandBuffers) noexcept
{
    juce::ignoreUnused (input, splitFrequencies, numSplits, bandBuffers);
}
