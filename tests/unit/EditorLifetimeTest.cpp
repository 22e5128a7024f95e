#include "helpers/EditorTestAccess.h"

#include <atomic>
#include <thread>

namespace
{
    /** Feeds the processor loud blocks on a thread of its own, as a host's audio thread would. */
    class AudioThread
    {
    public:
        explicit AudioThread (VarnotteAudioProcessor& p) : processor (p)
        {
            processor.prepareToPlay (48000.0, 512);
            thread = std::thread ([this] { run(); });
        }

        ~AudioThread()
        {
            running = false;
            thread.join();
            processor.releaseResources();
        }

        int blocksProcessed() const { return blocks.load(); }

    private:
        void run()
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            double phase = 0.0;

            while (running)
            {
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const auto sample = static_cast<float> (0.9 * std::sin (phase));
                    phase += 2.0 * juce::MathConstants<double>::pi * 997.0 / 48000.0;
                    buffer.setSample (0, i, sample);
                    buffer.setSample (1, i, sample);
                }

                {
                    const juce::ScopedLock lock (processor.getCallbackLock());
                    processor.processBlock (buffer, midi);
                }

                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        }

        VarnotteAudioProcessor& processor;
        std::atomic<bool> running { true };
        std::atomic<int> blocks { 0 };
        std::thread thread;
    };
}

//==============================================================================
TEST (EditorLifetime, OpensAndClosesRepeatedlyWhileAudioRuns)
{
    VarnotteAudioProcessor processor;
    AudioThread audio (processor);

    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (processor.getActiveEditor(), editor.get());

        // Every child draws with the editor's own look-and-feel.
        auto* lookAndFeel = dynamic_cast<VarnotteLookAndFeel*> (&editor->getLookAndFeel());
        ASSERT_NE (lookAndFeel, nullptr);

        for (auto* child : editor->getChildren())
            EXPECT_EQ (&child->getLookAndFeel(), lookAndFeel);

        // Let the editor's and the spectrum display's timers run, and paint now and then.
        processor.setSelectedBand (round % 3);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (round % 4 == 0 ? 60 : 5);

        if (round % 8 == 0)
            juce::ignoreUnused (editor->createComponentSnapshot (editor->getLocalBounds()));

        // As the framework's wrappers close an editor.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }

    // No look-and-feel of ours is left as the process-wide default once the editors are gone:
    // it would go on drawing the framework's own windows and dialogs.
    EXPECT_EQ (dynamic_cast<VarnotteLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_GT (audio.blocksProcessed(), 0);
}
