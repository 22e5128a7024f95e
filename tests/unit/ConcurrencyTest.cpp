// Parameter and band edits on the message thread while the audio thread processes blocks. Under
// ThreadSanitizer this shows every value the two threads share is handed over safely.

#include <gtest/gtest.h>

#include "helpers/ProcessorRig.h"

#include <atomic>
#include <cmath>
#include <iterator>
#include <thread>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    /** Processes noise blocks continuously, as a host's audio thread, and counts output samples
        that are not finite. */
    class AudioThread
    {
    public:
        explicit AudioThread (VarnotteAudioProcessor& p) : processor (p)
        {
            processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);
            thread = std::thread ([this] { run(); });
        }

        ~AudioThread()
        {
            stop();
            processor.releaseResources();
        }

        void stop()
        {
            running = false;

            if (thread.joinable())
                thread.join();
        }

        int blocksProcessed() const { return blocks.load(); }
        int nonFiniteSamples() const { return nonFinite.load(); }

    private:
        void run()
        {
            auto buffer = makeProcessingBuffer (processor, blockSize);
            juce::MidiBuffer midi;
            juce::Random random (77);
            const int numOutputChannels = processor.getMainBusNumOutputChannels();

            while (running)
            {
                fillNoise (buffer, random, 0.5f);

                {
                    const juce::ScopedLock lock (processor.getCallbackLock());
                    processor.processBlock (buffer, midi);
                }

                int bad = 0;

                for (int c = 0; c < numOutputChannels; ++c)
                    for (int s = 0; s < blockSize; ++s)
                        bad += std::isfinite (buffer.getSample (c, s)) ? 0 : 1;

                nonFinite += bad;
                ++blocks;
            }
        }

        VarnotteAudioProcessor& processor;
        std::atomic<bool> running { true };
        std::atomic<int> blocks { 0 };
        std::atomic<int> nonFinite { 0 };
        std::thread thread;
    };

    /** Moves a parameter to a normalised value inside a change gesture, as a host or the editor does. */
    void moveParameter (VarnotteAudioProcessor& processor, const juce::String& id, float normalisedValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalisedValue);
        parameter->endChangeGesture();
    }
}

//==============================================================================
TEST (Concurrency, MessageThreadEditsWhileAudioRunsKeepTheOutputFinite)
{
    VarnotteAudioProcessor processor;

    // Two sidechains enabled, so detector choices reach real sidechain channels as well.
    const auto stereo = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (processor.setBusesLayout (makeLayout (stereo, { stereo, {}, juce::AudioChannelSet::mono(), {} })));

    using IdBuilder = juce::String (*) (int);
    const IdBuilder bandIds[] = { thresholdId, ratioId, kneeId, attackId, releaseId, gainId,
                                  autoGainId, sidechainId, compressorBypassId, soloId, muteId };
    constexpr int numBandFamilies = static_cast<int> (std::size (bandIds));

    juce::Random random (20261212);
    AudioThread audio (processor);

    // Edits go on until the audio thread has run through many of them, however slow the build.
    const auto deadline = juce::Time::getMillisecondCounter() + 30000u;
    int edits = 0;

    while ((edits < 5000 || audio.blocksProcessed() < 1000) && juce::Time::getMillisecondCounter() < deadline)
    {
        switch (random.nextInt (10))
        {
            case 0:  moveParameter (processor, splitActiveId (random.nextInt (maxSplits)), random.nextBool() ? 1.0f : 0.0f); break;
            case 1:  moveParameter (processor, splitFrequencyId (random.nextInt (maxSplits)), random.nextFloat()); break;
            case 2:  moveParameter (processor, ParameterIds::lookahead, random.nextBool() ? 1.0f : 0.0f); break;
            case 3:  moveParameter (processor, ParameterIds::bypass, random.nextInt (8) == 0 ? 1.0f : 0.0f); break;
            case 4:  moveParameter (processor, ParameterIds::output, random.nextFloat()); break;
            case 5:  processor.addSplit (random.nextBool() ? 0.0f : 20.0f + 19980.0f * random.nextFloat()); break;
            case 6:  processor.removeSelectedBand(); break;
            case 7:  processor.moveSplit (random.nextInt (maxSplits), 20.0f + 19980.0f * random.nextFloat()); break;
            case 8:  processor.setSelectedBand (random.nextInt (maxBands)); break;
            default: moveParameter (processor, bandIds[random.nextInt (numBandFamilies)] (random.nextInt (maxBands)), random.nextFloat()); break;
        }

        ++edits;

        // The value tree takes the parameters' values on the message thread's timer.
        if (edits % 50 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    audio.stop();

    EXPECT_GE (edits, 5000);
    EXPECT_GE (audio.blocksProcessed(), 1000);
    EXPECT_EQ (audio.nonFiniteSamples(), 0);
}

// A VST3 host may save the plug-in's state on a thread of its own while the message thread
// restores one: every save must be whole, an entry with a value for every parameter.
TEST (Concurrency, StatesSavedOnAnotherThreadDuringRestoresAreWhole)
{
    std::vector<juce::MemoryBlock> states;

    for (int seed = 0; seed < 2; ++seed)
    {
        VarnotteAudioProcessor source;
        juce::Random random (seed);

        for (auto* parameter : source.getParameters())
            parameter->setValueNotifyingHost (random.nextFloat());

        states.emplace_back();
        source.getStateInformation (states.back());
    }

    const auto partial = juce::parseXML ("<PARAMETERS><PARAM id=\"knee0\" value=\"25\"/><PARAM id=\"solo2\" value=\"0.7\"/></PARAMETERS>");
    states.emplace_back();
    juce::AudioProcessor::copyXmlToBinary (*partial, states.back());

    VarnotteAudioProcessor processor;
    std::atomic<bool> restoring { true };
    std::atomic<int> saves { 0 }, incompleteSaves { 0 };

    std::thread saver ([&]
    {
        while (restoring)
        {
            juce::MemoryBlock blob;
            processor.getStateInformation (blob);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
            int entriesWithValues = 0;

            if (xml != nullptr)
                for (const auto* entry : xml->getChildIterator())
                    entriesWithValues += entry->hasAttribute ("value") ? 1 : 0;

            incompleteSaves += xml != nullptr && xml->getNumChildElements() == 209 && entriesWithValues == 209 ? 0 : 1;
            ++saves;
        }
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 30000u;
    int restores = 0;

    while ((restores < 300 || saves < 300) && juce::Time::getMillisecondCounter() < deadline)
    {
        const auto& state = states[static_cast<size_t> (restores++) % states.size()];
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }

    restoring = false;
    saver.join();

    EXPECT_GE (restores, 300);
    EXPECT_GE (saves.load(), 300);
    EXPECT_EQ (incompleteSaves.load(), 0);
}
