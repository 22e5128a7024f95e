#include "VarnotteAudioProcessor.h"

#include "StateNesting.h"

#include <cmath>

namespace
{
    /** The saved tree has two levels (PARAMETERS holding PARAM); this leaves room to spare. */
    constexpr int maxStateLevels = 16;

    /** The XML text in the framework's binary form, read as AudioProcessor::getXmlFromBinary
        reads it: magic number, length, then the text. Empty when there is none. */
    juce::String xmlTextOfState (const void* data, int sizeInBytes)
    {
        constexpr juce::uint32 binaryXmlMagic = 0x21324356;

        if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
            return {};

        const auto textLength = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));

        if (textLength <= 0)
            return {};

        return juce::String::fromUTF8 (static_cast<const char*> (data) + 8, juce::jmin (sizeInBytes - 8, textLength));
    }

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
    // The framework's parser recurses once per element level, so a crafted state could
    // overflow the stack (and take a host down with it); too deep a state is never parsed.
    const auto text = xmlTextOfState (data, sizeInBytes);
    std::unique_ptr<juce::XmlElement> xml;

    if (text.isNotEmpty() && ! xmlNestsDeeperThan (text, maxStateLevels))
        xml = juce::parseXML (text);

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
