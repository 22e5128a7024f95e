/*
 * Gives the editor tests reach into the editor's widgets and state, and a gtest fixture that
 * builds a processor and its editor. The access struct maps member names to component pointers.
 * Its child and label helpers look names up in that map, so a wrong name or type throws instead of
 * returning null. The fixture creates the editor in SetUp and destroys it in TearDown, while the
 * processor still exists. Its helpers set parameters as a host would, find buttons by component
 * name and drive the editor's timer by hand.
 */
#pragma once

#include <gtest/gtest.h>

#include "editor/VarnotteAudioProcessorEditor.h"
#include "processor/VarnotteAudioProcessor.h"

#include <map>
#include <memory>

/** Reaches the editor's widgets by member name, for the editor tests. */
struct VarnotteEditorTestAccess
{
    using Editor = VarnotteAudioProcessorEditor;

    // Builds a fresh map on each call, keyed by the member's own name, so tests name widgets the
    // way the editor source does.
    static std::map<juce::String, juce::Component*> children (Editor& e)
    {
        std::map<juce::String, juce::Component*> result {
            { "logoArea", &e.logoArea },
            { "meterArea", &e.meterArea },
            { "spectrum", &e.spectrum },
            { "makerLabel", &e.makerLabel },
            { "titleLabel", &e.titleLabel },
            { "taglineLabel", &e.taglineLabel },
            { "versionLabel", &e.versionLabel },
            { "bypassButton", &e.bypassButton },
            { "lookaheadButton", &e.lookaheadButton },
            { "inspectBandCaption", &e.inspectBandCaption },
            { "bandNameLabel", &e.bandNameLabel },
            { "bandRangeLabel", &e.bandRangeLabel },
            { "lowerEdgeEdit", &e.lowerEdgeEdit },
            { "upperEdgeEdit", &e.upperEdgeEdit },
            { "detectorCaption", &e.detectorCaption },
            { "gainReductionLabel", &e.gainReductionLabel },
            { "previousBandButton", &e.previousBandButton },
            { "nextBandButton", &e.nextBandButton },
            { "addBandButton", &e.addBandButton },
            { "removeBandButton", &e.removeBandButton },
            { "compBypassButton", &e.compBypassButton },
            { "soloButton", &e.soloButton },
            { "muteButton", &e.muteButton },
            { "autoGainButton", &e.autoGainButton },
            { "detectorBox", &e.detectorBox },
            { "spectrumCaption", &e.spectrumCaption },
            { "hintLabel", &e.hintLabel },
            { "outputCaption", &e.outputCaption },
            { "outputSlider", &e.outputSlider },
        };

        // Array members get one key per element, written as the index expression: "knobs[0]"
        // through "knobs[5]".
        for (int i = 0; i < 6; ++i)
        {
            result["knobs[" + juce::String (i) + "]"] = &e.knobs[i];
            result["knobCaptions[" + juce::String (i) + "]"] = &e.knobCaptions[i];
        }

        return result;
    }

    static juce::Component& child (Editor& e, const juce::String& memberName)
    {
        // map::at throws std::out_of_range for a name not in the map, so a misspelt name fails the
        // test rather than giving a null pointer.
        auto* component = children (e).at (memberName);
        return *component;
    }

    static juce::Label& label (Editor& e, const juce::String& memberName)
    {
        // The reference form of dynamic_cast throws std::bad_cast when the named member is not a
        // Label.
        return dynamic_cast<juce::Label&> (child (e, memberName));
    }

    static juce::Slider& knob (Editor& e, int index) { return e.knobs[index]; }
    static juce::Image& backgroundImage (Editor& e) { return e.backgroundImage; }
    static juce::Image& logoImage (Editor& e) { return e.logoImage; }
    static int attachedBand (const Editor& e) { return e.attachedBand; }
    // Calls the timer callback directly, so a test can force one refresh without waiting on the
    // timer.
    static void tick (Editor& e) { e.timerCallback(); }
};

//==============================================================================
/** A processor and the editor it creates; the editor goes first. */
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createEditor returns a base-class pointer. If it is not this editor type, the cast
        // yields null and ASSERT_NE ends SetUp before the test body runs.
        editor.reset (dynamic_cast<VarnotteAudioProcessorEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    void TearDown() override { editor.reset(); }

    /** Runs the message loop for a while, then one tick for certain: on a loaded machine the
        50 ms timer may not have fired within the wait. */
    void runTicks (int milliseconds = 120)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
        VarnotteEditorTestAccess::tick (*editor);
    }

    juce::Component& child (const juce::String& memberName) { return VarnotteEditorTestAccess::child (*editor, memberName); }
    juce::Label& label (const juce::String& memberName) { return VarnotteEditorTestAccess::label (*editor, memberName); }

    /** The direct child with this component name, else null. */
    template <typename ComponentType>
    ComponentType* findByName (const juce::String& name)
    {
        // Searches only direct children. A component with the right name but the wrong type is
        // passed over, and the search goes on.
        for (auto* c : editor->getChildren())
            if (c->getName() == name)
                if (auto* typed = dynamic_cast<ComponentType*> (c))
                    return typed;

        return nullptr;
    }

    juce::Button& button (const juce::String& name)
    {
        auto* found = findByName<juce::Button> (name);

        // Throwing puts the missing name in the failure message instead of leaving a null to be
        // dereferenced.
        if (found == nullptr)
            throw std::runtime_error (("no button named " + name).toStdString());

        return *found;
    }

    float parameterValue (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    void setParameter (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        // Hosts send normalized values, so the plain value is first mapped into 0..1 by the
        // parameter's own range.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    /** Switches the first numSplits slots on at ascending frequencies and the others off. */
    void setSplits (int numSplits)
    {
        for (int slot = 0; slot < maxSplits; ++slot)
        {
            // Each slot's frequency is 1.4 times the last: 100 Hz, 140 Hz, 196 Hz and so on.
            // Inactive slots get one too, so the frequencies stay ascending whatever count is
            // chosen.
            setParameter (splitFrequencyId (slot), 100.0f * std::pow (1.4f, static_cast<float> (slot)));
            setParameter (splitActiveId (slot), slot < numSplits ? 1.0f : 0.0f);
        }
    }

    // Declared before editor, so it is destroyed after the editor even if TearDown is skipped.
    VarnotteAudioProcessor processor;
    std::unique_ptr<VarnotteAudioProcessorEditor> editor;
};
