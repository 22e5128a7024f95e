#include "SpectrumAnalyzer.h"

#include "processor/VarnotteAudioProcessor.h"

// Placeholder bodies; painting and mouse editing are being written.
void SpectrumAnalyzer::paint (juce::Graphics&) {}
void SpectrumAnalyzer::mouseDown (const juce::MouseEvent&) {}
void SpectrumAnalyzer::mouseDrag (const juce::MouseEvent&) {}
void SpectrumAnalyzer::mouseUp (const juce::MouseEvent&) {}
void SpectrumAnalyzer::mouseDoubleClick (const juce::MouseEvent&) {}
int SpectrumAnalyzer::findSplitNear (float) const { return -1; }
int SpectrumAnalyzer::getBandAtX (float) const { return 0; }
