#include "VarnotteAudioProcessor.h"

#include "StateText.h"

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
    // Only text of the plain shape this program writes reaches the framework's parser: it
    // recurses once per element level, reads past the end of malformed UTF-8, and takes
    // quadratic time over some broken text, so a crafted state could take a host down.
    const auto text = xmlTextOfState (data, sizeInBytes);
    std::unique_ptr<juce::XmlElement> xml;

    if (isPlainStateText (text))
        xml = juce::parseXML (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));

    if (xml != nullptr && xml->hasTagName (apvts.state.getType()))
    {
        // The tag matches in any letter case; the tree keeps its own type, so that the
        // next save again writes "PARAMETERS".
        juce::ValueTree state (apvts.state.getType());
        state.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);
        removeValuesThatAreNotNumbers (state);
        apvts.replaceState (state);
    }

    // Restored splits may leave fewer bands than the selection points at.
    setSelectedBand (selectedBand.load());
}
