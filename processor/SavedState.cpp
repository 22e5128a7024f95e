#include "VarnotteAudioProcessor.h"

#include <cmath>

namespace
{
    /** The parameter tree would hand a "nan" text through to the parameter unclamped (every
        range clamp lets NaN pass), so such entries are dropped: like any parameter the state
        does not hold, theirs then return to their defaults. */
    void removeValuesThatAreNotNumbers (juce::ValueTree& state)
    {
        static const juce::Identifier valueProperty ("value");

        for (int index = state.getNumChildren(); --index >= 0;)
        {
            const auto value = state.getChild (index).getProperty (valueProperty);

            if (! value.isVoid() && std::isnan (static_cast<float> (value)))
                state.removeChild (index, nullptr);
        }
    }
}

//==============================================================================
void VarnotteAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VarnotteAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto xml = getXmlFromBinary (data, sizeInBytes))
    {
        if (xml->hasTagName (apvts.state.getType()))
        {
            // The tag matches in any letter case; the tree keeps its own type, so that the
            // next save again writes "PARAMETERS".
            juce::ValueTree state (apvts.state.getType());
            state.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);
            removeValuesThatAreNotNumbers (state);
            apvts.replaceState (state);
        }
    }

    // Restored splits may leave fewer bands than the selection points at.
    setSelectedBand (selectedBand.load());
}
