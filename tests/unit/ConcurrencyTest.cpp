// Parameter and band edits on the message thread while the audio thread processes blocks. Under
// ThreadSanitizer this shows every value the two threads share is handed over safely.

#include <gtest/gtest.h>

#include "helpers/ProcessorRig.h"

#include <atomic>
#include <cmath>
#include <iterator>
#include <thread>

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
