#include "VarnotteAudioProcessor.h"

void VarnotteAudioProcessor::setSelectedBand (int band) { selectedBand = juce::jmax (0, band); }
int VarnotteAudioProcessor::getNumBands() const { return 1; }
float VarnotteAudioProcessor::getBandUpperFrequency (int) const { return 20000.0f; }
float VarnotteAudioProcessor::getBandLowerFrequency (int) const { return 20.0f; }
bool VarnotteAudioProcessor::addSplit (float) { return false; }
bool VarnotteAudioProcessor::removeSelectedBand() { return false; }
void VarnotteAudioProcessor::moveSplit (int, float) {}
float VarnotteAudioProcessor::getBandGainReductionDb (int) const { return 0.0f; }
float VarnotteAudioProcessor::getBandAutoGainDb (int) const { return 0.0f; }
