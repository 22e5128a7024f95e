#include "VarnotteAudioProcessor.h"

#include "NumberText.h"
#include "StateText.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    /** The parameter entries of a restored state, as the program writes them: one PARAM
        element for each parameter the state names, holding its id and its value, a number.

        The parameter tree links each parameter to the last element (of any type) with its id,
        so that is the one taken. Values are read by the program's own number reader, never
        the framework's. One that reads as "not a number" is left out, because the tree would
        pass NaN to the parameter unclamped (every range clamp lets it through): like any
        parameter the state does not name, its parameter returns to its default. Any other
        number becomes the nearest float, which the parameter clamps to its range.

        Nothing else in a state is read, so nothing else is kept: the next save has the
        ordinary shape and size whatever text was restored, and is itself accepted again. */
    std::vector<juce::ValueTree> parameterEntries (const juce::XmlElement& root,
                                                   const juce::AudioProcessorValueTreeState& apvts)
    {
        static const juce::Identifier entryType ("PARAM"), idProperty ("id"), valueProperty ("value");

        std::vector<const juce::XmlElement*> elements;

        for (const auto* element : root.getChildIterator())
            elements.push_back (element);

        std::vector<juce::ValueTree> entries;
        std::vector<bool> isTaken (static_cast<size_t> (apvts.processor.getParameters().size()));

        for (auto element = elements.crbegin(); element != elements.crend(); ++element)
        {
            const auto& id = (*element)->getStringAttribute (idProperty);
            const auto* parameter = apvts.getParameter (id);

            if (parameter == nullptr)
                continue;

            const auto index = static_cast<size_t> (parameter->getParameterIndex());

            if (isTaken[index])
                continue;

            juce::ValueTree entry (entryType);
            entry.setProperty (idProperty, id, nullptr);

            if ((*element)->hasAttribute (valueProperty))
            {
                const auto number = readNumber ((*element)->getStringAttribute (valueProperty));

                if (std::isnan (number))
                    continue;

                entry.setProperty (valueProperty, limitToFloat (number), nullptr);
            }

            isTaken[index] = true;
            entries.push_back (entry);
        }

        std::reverse (entries.begin(), entries.end());
        return entries;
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
    // recurses once per element level, reads past the end of malformed UTF-8, takes quadratic
    // time over some text, and keeps every name it meets for the life of the process, so a
    // crafted state could otherwise take a host down.
    const auto text = xmlTextOfState (data, sizeInBytes);
    std::unique_ptr<juce::XmlElement> xml;

    if (isPlainStateText (text))
        xml = juce::parseXML (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));

    if (xml != nullptr && xml->hasTagName (apvts.state.getType()))
    {
        // The tag matches in any letter case; the tree keeps its own type, so that the
        // next save again writes "PARAMETERS".
        juce::ValueTree state (apvts.state.getType());

        for (const auto& entry : parameterEntries (*xml, apvts))
            state.appendChild (entry, nullptr);

        apvts.replaceState (state);
    }

    // Restored splits may leave fewer bands than the selection points at.
    setSelectedBand (selectedBand.load());
}
