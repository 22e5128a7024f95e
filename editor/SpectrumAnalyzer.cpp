#include "SpectrumAnalyzer.h"

#include "processor/VarnotteAudioProcessor.h"

// Placeholder bodies; the analysis is being written.
juce::String formatFrequency (float hz) { return juce::String (hz); }

SpectrumAnalyzer::SpectrumAnalyzer (VarnotteAudioProcessor& processor)
    : audioProcessor (processor), fft (12), hannWindow (4096, juce::dsp::WindowingFunction<float>::hann, true)
{
}

SpectrumAnalyzer::~SpectrumAnalyzer() { stopTimer(); }
void SpectrumAnalyzer::timerCallback() {}
void SpectrumAnalyzer::analyseBlock (const float*, juce::Path&) {}
juce::Rectangle<float> SpectrumAnalyzer::getPlotArea() const { return {}; }
juce::Rectangle<float> SpectrumAnalyzer::getHeaderArea() const { return {}; }
float SpectrumAnalyzer::frequencyToX (float) const { return 0.0f; }
float SpectrumAnalyzer::xToFrequency (float) const { return 20.0f; }
float SpectrumAnalyzer::gainDbToY (float) const { return 0.0f; }
float SpectrumAnalyzer::yToGainDb (float) const { return 0.0f; }
float SpectrumAnalyzer::spectrumDbToY (float) const { return 0.0f; }
