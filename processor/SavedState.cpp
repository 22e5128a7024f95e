#include "VarnotteAudioProcessor.h"

#include "NumberText.h"
#include "StateText.h"

#include <cmath>
#include <optional>
#include <vector>

namespace
{
    /** A restored state as the parameter tree is to hold it: one PARAM entry with an id and a
        value for every parameter, in the tree's own order, each value the one its parameter
        holds once the tree is restored.

        A parameter's value comes from the last element (of any type) with its id, as the tree
        would link it, read by the program's own number reader, never the framework's. An
        element whose value reads as "not a number" is passed over, so an earlier one with the
        same id counts, if there is one: the tree would hand NaN to the parameter unclamped
        (every range clamp lets it through). An element without a value, and a parameter the
        state does not name, give the default. Any other number is clamped to the range and
        snapped as the parameter itself does, switches and choices to whole numbers.

        The framework writes a parameter's value back into the tree only when a restore changes
        it, so each entry must already hold what its parameter ends up with. Then the next save
        always has the ordinary shape, an in-range value for each parameter, whatever text was
        restored; nothing else in that text is kept. */
    juce::ValueTree restoredTree (const juce::XmlElement& root,
                                  const juce::AudioProcessorValueTreeState& apvts,
                                  const std::vector<juce::RangedAudioParameter*>& entryOrder)
    {
        static const juce::Identifier entryType ("PARAM"), idProperty ("id"), valueProperty ("value");

        // Read front to back, a later element overrides an earlier one: a number sets the value,
        // an element without a value clears it, and "not a number" leaves it as it was.
        std::vector<std::optional<float>> statedValues (static_cast<size_t> (apvts.processor.getParameters().size()));

        for (const auto* element : root.getChildIterator())
        {
            const auto* parameter = apvts.getParameter (element->getStringAttribute (idProperty));

            if (parameter == nullptr)
                continue;

            auto& stated = statedValues[static_cast<size_t> (parameter->getParameterIndex())];

            if (! element->hasAttribute (valueProperty))
            {
                stated.reset();
                continue;
            }

            const auto number = readNumber (element->getStringAttribute (valueProperty));

            if (! std::isnan (number))
                stated = limitToFloat (number);
        }

        juce::ValueTree tree (apvts.state.getType());

        for (const auto* parameter : entryOrder)
        {
            const auto& stated = statedValues[static_cast<size_t> (parameter->getParameterIndex())];
            const auto normalised = stated.has_value() ? parameter->convertTo0to1 (*stated) : parameter->getDefaultValue();

            juce::ValueTree entry (entryType);
            entry.setProperty (idProperty, parameter->getParameterID(), nullptr);
            entry.setProperty (valueProperty, parameter->convertFrom0to1 (normalised), nullptr);
            tree.appendChild (entry, nullptr);
        }

        return tree;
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
    // time over some text, and adds every new name it meets to a process-wide pool that it
    // clears at most every 30 s, so a crafted state could otherwise take a host down.
    const auto text = xmlTextOfState (data, sizeInBytes);
    std::unique_ptr<juce::XmlElement> xml;

    if (isPlainStateText (text))
        xml = juce::parseXML (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));

    // The tag matches in any letter case; the tree keeps its own type, so that the next save
    // again writes "PARAMETERS". The tree is complete before the framework's value-tree lock
    // is taken to replace the state, as a host may save from another thread meanwhile.
    if (xml != nullptr && xml->hasTagName (apvts.state.getType()))
        apvts.replaceState (restoredTree (*xml, apvts, stateEntryOrder));

    // Restored splits may leave fewer bands than the selection points at.
    setSelectedBand (selectedBand.load());
}
