#include "VarnotteAudioProcessor.h"

void SpectrumFifo::pushSample (float sample) noexcept
{
    juce::ignoreUnused (sample);
}

void VarnotteAudioProcessor::processAudio (juce::AudioBuffer<float>& buffer, bool bypassed)
{
    juce::ScopedNoDenormals noDenormals;
    juce::ignoreUnused (buffer, bypassed);
}
