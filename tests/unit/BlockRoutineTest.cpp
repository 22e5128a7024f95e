/*
 * Tests the processor's block routine: bypass, through the "bypass" parameter or
 * processBlockBypassed, with a 221-sample delay when lookahead is on; solo, mute and output gain
 * on the summed bands; the mapping from a sidechain choice to buffer channels; and the handling of
 * non-finite samples. It also covers the SpectrumFifo hand-over to the display, plus guards for
 * unprepared processors, empty or longer-than-announced blocks and mismatched channel counts. The
 * fixture sets parameters, prepares the processor, and then run() feeds seeded noise blocks
 * through a buffer built by makeProcessingBuffer, keeping the main input and output for
 * comparison. maxDelayedError and isDelayedCopy compare output with input shifted by the lookahead
 * delay, and expectFifoHolds checks what the display was given.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include "helpers/ProcessorRig.h"
#include "helpers/Signals.h"

namespace
{
    using Set = juce::AudioChannelSet;

    /** Accepts every layout, to reach blocks that the layout rule never lets through. */
    struct AnyLayoutProcessor : VarnotteAudioProcessor
    {
        // With every layout allowed, the guard tests can reach a main output with no channels.
        bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    };

    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 128;

    /** The two ways a block is bypassed, each with lookahead off and on. */
    struct BypassCase
    {
        const char* name;
        bool lookahead;
        bool viaBypassedCall; // otherwise the "bypass" parameter
    };

    // Each case bypasses by exactly one route: the parameter is left off whenever
    // processBlockBypassed is used.
    const BypassCase bypassCases[] = {
        { "parameter, lookahead off", false, false },
        { "parameter, lookahead on", true, false },
        { "bypassed call, lookahead off", false, true },
        { "bypassed call, lookahead on", true, true },
    };

    /** A processor in a chosen layout, prepared at 44.1 kHz for 128-sample blocks, and a
        seeded noise source for its input. */
    struct BlockRoutineTest : ::testing::Test
    {
        void prepare (const juce::AudioProcessor::BusesLayout& layout = makeLayout (Set::stereo()),
                      int maximumBlockSize = blockSize)
        {
            // The layout must be accepted before preparation, since prepareToPlay sizes everything
            // for it.
            ASSERT_TRUE (processor.setBusesLayout (layout));
            processor.prepareToPlay (sampleRate, maximumBlockSize);
        }

        void set (const juce::String& id, float plainValue) { setParameter (processor, id, plainValue); }

        /** Empty display records, and the bypass route and lookahead of the case; prepare() follows. */
        void setUpBypassCase (const BypassCase& c)
        {
            // The fixture is reused across loop cases, so the display records are reset.
            // expectFifoHolds then compares from sample 0.
            processor.inputSpectrum.fifoIndex = 0;
            processor.outputSpectrum.fifoIndex = 0;
            set ("bypass", c.viaBypassedCall ? 0.0f : 1.0f);
            set ("lookahead", c.lookahead ? 1.0f : 0.0f);
        }

        /** One band over the whole spectrum that passes the signal unchanged. */
        void makeTransparent()
        {
            // With every split off, one band covers the whole range. Bypassing its compressor
            // leaves the signal unchanged.
            for (int slot = 0; slot < maxSplits; ++slot)
                set (splitActiveId (slot), 0.0f);

            set (compressorBypassId (0), 1.0f);
        }

        /** Processes numBlocks blocks of noise and returns the main input and the main output,
            one after another, as two-channel (or one-channel) signals. spoil, if given, may
            change each block (it gets the block's index) before it is processed. */
        std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> run (int numBlocks, bool viaBypassedCall = false,
                                                                           const std::function<void (juce::AudioBuffer<float>&, int)>& spoil = {})
        {
            // The buffer may carry sidechain channels after the main ones. Only the first numMain
            // channels are recorded.
            const int numMain = processor.getMainBusNumOutputChannels();
            juce::AudioBuffer<float> input (numMain, numBlocks * blockSize), output (numMain, numBlocks * blockSize);
            auto buffer = makeProcessingBuffer (processor, blockSize);
            juce::MidiBuffer midi;

            for (int block = 0; block < numBlocks; ++block)
            {
                // Noise fills every channel, sidechains included. spoil runs afterwards, so the
                // recorded input holds the spoiled samples.
                fillNoise (buffer, random, 0.5f);

                if (spoil)
                    spoil (buffer, block);

                for (int c = 0; c < numMain; ++c)
                    input.copyFrom (c, block * blockSize, buffer, c, 0, blockSize);

                if (viaBypassedCall)
                    processor.processBlockBypassed (buffer, midi);
                else
                    processor.processBlock (buffer, midi);

                for (int c = 0; c < numMain; ++c)
                    output.copyFrom (c, block * blockSize, buffer, c, 0, blockSize);
            }

            return { std::move (input), std::move (output) };
        }

        VarnotteAudioProcessor processor;
        // The fixed seed makes runs repeatable. The stream continues from one run() call to the
        // next.
        juce::Random random { 1234 };
    };

    /** Largest difference between actual and expected delayed by delaySamples (silence before). */
    float maxDelayedError (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected, int delaySamples)
    {
        float worst = 0.0f;

        for (int c = 0; c < actual.getNumChannels(); ++c)
            for (int s = 0; s < actual.getNumSamples(); ++s)
            {
                // Samples before the delay are expected to be silent, since the delay line starts
                // empty.
                const float reference = s >= delaySamples ? expected.getSample (c, s - delaySamples) : 0.0f;
                worst = juce::jmax (worst, std::abs (actual.getSample (c, s) - reference));
            }

        return worst;
    }

    /** The display is handed 0 wherever the signal is not finite. */
    void expectFifoHolds (const SpectrumFifo& spectrum, const juce::AudioBuffer<float>& signal)
    {
        // The index must equal the sample count, so a test run has to stay under one 4096-sample
        // display block.
        ASSERT_EQ (spectrum.fifoIndex, signal.getNumSamples());

        for (int s = 0; s < signal.getNumSamples(); ++s)
        {
            // Non-finite samples are expected as 0 in the display record.
            const float expected = std::isfinite (signal.getSample (0, s)) ? signal.getSample (0, s) : 0.0f;
            ASSERT_EQ (spectrum.fifo[s], expected) << "sample " << s;
        }
    }

    bool sameBits (float a, float b)
    {
        // Compares bit patterns, so a NaN matches a NaN with the same bits, and +Inf and -Inf stay
        // apart.
        return std::memcmp (&a, &b, sizeof (float)) == 0;
    }

    /** Whether actual is expected delayed by delaySamples (silence before), bit for bit, NaN included. */
    bool isDelayedCopy (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected, int delaySamples)
    {
        for (int c = 0; c < actual.getNumChannels(); ++c)
            for (int s = 0; s < actual.getNumSamples(); ++s)
                if (! sameBits (actual.getSample (c, s), s >= delaySamples ? expected.getSample (c, s - delaySamples) : 0.0f))
                    return false;

        return true;
    }
}

//==============================================================================
TEST_F (BlockRoutineTest, BypassOutputsTheDrySignalDelayedByTheLookahead)
{
    for (const auto& c : bypassCases)
    {
        SCOPED_TRACE (c.name);
        setUpBypassCase (c);
        // A threshold of -60 would compress heavily, so any processing would show in the output
        // and the meter.
        set ("output", 12.0f); // not applied while bypassed
        set (thresholdId (0), -60.0f);
        prepare();

        // 3 blocks of 128 samples: the 221-sample delay spans a block boundary.
        const auto [input, output] = run (3, c.viaBypassedCall);

        // With lookahead the dry signal comes out 221 samples late. Three blocks (384 samples)
        // make the delay cross a block boundary.
        EXPECT_EQ (maxDelayedError (output, input, c.lookahead ? 221 : 0), 0.0f);
        expectFifoHolds (processor.inputSpectrum, input);
        expectFifoHolds (processor.outputSpectrum, output);
        // The delay line holds 221 samples, so after 384 samples the write position is 384 % 221 =
        // 163.
        EXPECT_EQ (processor.bypassDelayWritePosition, (3 * blockSize) % 221);

        // Nothing was compressed: envelopes and meters stay where preparation left them.
        EXPECT_EQ (processor.bandCompressors[0].envelope, 0.0f);
        EXPECT_EQ (processor.bandCompressors[0].gainReductionDb.load(), 0.0f);
    }
}

TEST_F (BlockRoutineTest, BypassSwitchedOnMidStreamContinuesFromTheDelayLine)
{
    // Lookahead stays on through both runs, so the processed blocks also feed the delay line the
    // bypass reads from.
    set ("lookahead", 1.0f);
    prepare();

    const auto [before, processed] = run (3);
    juce::ignoreUnused (processed);

    set ("bypass", 1.0f);
    const auto [after, bypassedOutput] = run (2);

    // The bypassed output continues the dry signal from 221 samples earlier, across the switch.
    juce::AudioBuffer<float> wholeInput (2, 5 * blockSize);

    for (int c = 0; c < 2; ++c)
    {
        wholeInput.copyFrom (c, 0, before, c, 0, 3 * blockSize);
        wholeInput.copyFrom (c, 3 * blockSize, after, c, 0, 2 * blockSize);
    }

    // The bypassed sample s is input sample 384 + s - 221. For s = 0 this is sample 163, which
    // came in before the switch.
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 2 * blockSize; ++s)
            ASSERT_EQ (bypassedOutput.getSample (c, s), wholeInput.getSample (c, 3 * blockSize + s - 221))
                << "channel " << c << " sample " << s;
}

TEST_F (BlockRoutineTest, WithoutSplitsTheOneBandCarriesTheInput)
{
    makeTransparent();

    // Band positions above the last band do not count.
    set (soloId (1), 1.0f);
    set (muteId (2), 1.0f);
    set (sidechainId (1), 1.0f);
    prepare();

    const auto [input, output] = run (2);
    EXPECT_EQ (maxDelayedError (output, input, 0), 0.0f);
    expectFifoHolds (processor.outputSpectrum, output);

    set (muteId (0), 1.0f);
    // Muting the one band silences the output.
    const auto [input2, muted] = run (1);
    EXPECT_EQ (muted.getMagnitude (0, blockSize), 0.0f);
}

TEST_F (BlockRoutineTest, SoloAndMuteChooseTheSummedBands)
{
    struct Case
    {
        const char* name;
        std::vector<int> soloed, muted;
        std::vector<int> heard;
    };

    // If any existing band is soloed, only soloed bands that are not muted are heard. Otherwise
    // every band that is not muted is heard. A solo on band 3, with three bands, does not count.
    const Case cases[] = {
        { "all bands", {}, {}, { 0, 1, 2 } },
        { "band 1 muted", {}, { 1 }, { 0, 2 } },
        { "band 1 soloed", { 1 }, {}, { 1 } },
        { "band 2 soloed and muted, band 0 soloed", { 0, 2 }, { 2 }, { 0 } },
        { "mute wins over solo", { 0, 1 }, { 0 }, { 1 } },
        { "all muted", {}, { 0, 1, 2 }, {} },
        { "solo above the last band", { 3 }, {}, { 0, 1, 2 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VarnotteAudioProcessor fresh;
        auto& p = fresh;

        // Every compressor is bypassed, so the output is just the sum of the chosen bands.
        for (int b = 0; b < 16; ++b)
        {
            setParameter (p, compressorBypassId (b), 1.0f);
            setParameter (p, soloId (b), 0.0f);
            setParameter (p, muteId (b), 0.0f);
        }

        for (int b : c.soloed)
            setParameter (p, soloId (b), 1.0f);

        for (int b : c.muted)
            setParameter (p, muteId (b), 1.0f);

        p.prepareToPlay (sampleRate, blockSize);

        // The reference: the same splitter fed the same blocks, its chosen bands summed.
        BandSplitter splitter;
        juce::AudioBuffer<float> bands[16];
        splitter.prepare ({ sampleRate, static_cast<juce::uint32> (blockSize), 2 });
        // The processor's starting splits, 120 Hz and 384 Hz. The remaining entries are 0.
        const float frequencies[15] = { 120.0f, 384.0f };

        juce::Random noise (99);
        juce::AudioBuffer<float> buffer (2, blockSize), expected (2, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < 4; ++block)
        {
            fillNoise (buffer, noise, 0.5f);
            splitter.process (juce::dsp::AudioBlock<float> (buffer), frequencies, 2, bands);
            expected.clear();

            for (int b : c.heard)
                for (int ch = 0; ch < 2; ++ch)
                    expected.addFrom (ch, 0, bands[b], ch, 0, blockSize);

            p.processBlock (buffer, midi);
            // No delay is applied, so these blocks assume lookahead off, the processor's starting
            // setting. The tolerance allows for summing in a different order.
            EXPECT_LE (maxDelayedError (buffer, expected, 0), 1.0e-6f) << "block " << block;
        }
    }
}

TEST_F (BlockRoutineTest, MutedBandsStillCompressAndMeter)
{
    for (int b = 0; b < 3; ++b)
    {
        set (muteId (b), 1.0f);
        set (thresholdId (b), -60.0f);
    }

    prepare();
    const auto [input, output] = run (4);

    // Muted bands add nothing to the output, yet each band's compressor still runs and meters.
    EXPECT_EQ (output.getMagnitude (0, output.getNumSamples()), 0.0f);
    expectFifoHolds (processor.outputSpectrum, output);

    for (int b = 0; b < 3; ++b)
        EXPECT_GT (processor.bandCompressors[b].gainReductionDb.load(), 0.0f) << "band " << b;

    // Positions above the last band are neither split nor compressed.
    EXPECT_EQ (processor.bandCompressors[3].envelope, 0.0f);
}

TEST_F (BlockRoutineTest, OutputGainScalesTheSum)
{
    struct Case
    {
        float outputDb;
        float gain;
    };

    // The gain is 10^(dB/20): -24 dB gives about 0.0631 and +24 dB gives about 15.85.
    for (const auto& c : { Case { -24.0f, 0.0630957f }, Case { 0.0f, 1.0f }, Case { 24.0f, 15.848932f } })
    {
        SCOPED_TRACE (c.outputDb);
        // Only the output record is reset, because only it is checked.
        processor.outputSpectrum.fifoIndex = 0;
        makeTransparent();
        set ("output", c.outputDb);
        prepare();

        const auto [input, output] = run (2);

        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < input.getNumSamples(); ++s)
                ASSERT_NEAR (output.getSample (ch, s), input.getSample (ch, s) * c.gain, 2.0e-6f * c.gain);

        expectFifoHolds (processor.outputSpectrum, output);
    }
}

//==============================================================================
TEST_F (BlockRoutineTest, SidechainChoiceFindsTheBusChannels)
{
    // Only the chosen channel of the processing buffer carries a loud signal; the main input is
    // silent, so the band compresses only if its detector reads that channel.
    struct Case
    {
        const char* name;
        Set mainSet;
        std::array<Set, 4> sidechains;
        int band;
        int choice;
        int loudChannel;
        bool compresses;
    };

    const auto off = Set::disabled();
    const auto mono = Set::mono();
    const auto stereo = Set::stereo();

    // Buffer channels run main input first, then each enabled sidechain bus in order, and a
    // disabled bus takes none. With a stereo main bus and sidechains off, mono, off, stereo,
    // sidechain 2 is channel 2 and sidechain 4 is channels 3 and 4. Loud channel 4 alone still
    // keys sidechain 4. On a mono main bus with stereo sidechain 1, sidechain 2 is channel 3. A
    // disabled choice keys the band from itself, and its input here is silent.
    const Case cases[] = {
        { "sidechain 2 mono after a disabled 1: channel 2", stereo, { off, mono, off, off }, 1, 2, 2, true },
        { "sidechain 2 mono, loud channel 3 belongs to 4", stereo, { off, mono, off, stereo }, 1, 2, 3, false },
        { "sidechain 4 stereo after mono 2: channel 3", stereo, { off, mono, off, stereo }, 0, 4, 3, true },
        { "sidechain 4 stereo, right channel alone", stereo, { off, mono, off, stereo }, 0, 4, 4, true },
        { "sidechain 1 on a mono main bus: channel 1", mono, { stereo, off, off, off }, 0, 1, 1, true },
        { "sidechain 2 on a mono main bus after stereo 1: channel 3", mono, { stereo, mono, off, off }, 2, 2, 3, true },
        { "disabled sidechain 3 keys the band itself", stereo, { stereo, stereo, off, stereo }, 0, 3, 6, false },
        { "disabled sidechain 1 keys the band itself", stereo, { off, stereo, off, off }, 2, 1, 2, false },
        { "internal ignores the sidechains", stereo, { stereo, off, off, off }, 0, 0, 2, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VarnotteAudioProcessor fresh;
        ASSERT_TRUE (fresh.setBusesLayout (makeLayout (c.mainSet, c.sidechains)));
        setParameter (fresh, sidechainId (c.band), static_cast<float> (c.choice));
        setParameter (fresh, thresholdId (c.band), -40.0f);
        fresh.prepareToPlay (sampleRate, blockSize);

        auto buffer = makeProcessingBuffer (fresh, blockSize);
        ASSERT_LT (c.loudChannel, buffer.getNumChannels());
        juce::MidiBuffer midi;

        for (int block = 0; block < 4; ++block)
        {
            buffer.clear();
            // Reseeded each block, so every block carries the same loud noise.
            juce::Random noise (7);

            for (int s = 0; s < blockSize; ++s)
                buffer.setSample (c.loudChannel, s, 0.9f * (2.0f * noise.nextFloat() - 1.0f));

            juce::AudioBuffer<float> sidechainCopy;
            sidechainCopy.makeCopyOf (buffer);
            fresh.processBlock (buffer, midi);

            // The sidechain channels come through untouched.
            for (int ch = fresh.getMainBusNumInputChannels(); ch < buffer.getNumChannels(); ++ch)
                for (int s = 0; s < blockSize; ++s)
                    ASSERT_EQ (buffer.getSample (ch, s), sidechainCopy.getSample (ch, s));
        }

        // Compression is judged as more than 1 dB of gain reduction after four blocks.
        EXPECT_EQ (fresh.bandCompressors[c.band].gainReductionDb.load() > 1.0f, c.compresses)
            << "gain reduction " << fresh.bandCompressors[c.band].gainReductionDb.load();
    }
}

//==============================================================================
TEST (BlockRoutineBadSampleTest, NonFiniteInputIsTakenAsZero)
{
    // One Inf or NaN on the main input or on a sidechain that keys bands: every later output
    // sample, and everything handed to the display, must be what the same input with 0 in its
    // place gives.
    constexpr int numBlocks = 40; // the spectrum records hand over one full block
    // The bad sample goes into block 2, well before the 4096-sample display block is handed over,
    // so the record reflects it.
    constexpr int badBlock = 2;
    constexpr int badSample = 37;

    const auto stereo = Set::stereo();
    // Main stereo on channels 0 and 1, sidechain 1 on channels 2 and 3, and the other sidechains
    // disabled.
    const auto layout = makeLayout (stereo, { stereo, Set::disabled(), Set::disabled(), Set::disabled() });

    auto setUp = [&layout] (VarnotteAudioProcessor& p, bool lookahead)
    {
        ASSERT_TRUE (p.setBusesLayout (layout));
        setParameter (p, "lookahead", lookahead ? 1.0f : 0.0f);

        for (int b = 0; b < 3; ++b)
            setParameter (p, thresholdId (b), -40.0f);

        // Bands 0 and 2 are keyed by sidechain 1, band 1 by itself.
        setParameter (p, sidechainId (0), 1.0f);
        setParameter (p, sidechainId (2), 1.0f);
        p.prepareToPlay (sampleRate, blockSize);
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Bad
    {
        const char* name;
        float value;
    };

    for (const auto& bad : { Bad { "NaN", nan }, Bad { "+Inf", inf }, Bad { "-Inf", -inf } })
    {
        for (const int badChannel : { 0, 3 }) // main left, sidechain 1 right
        {
            for (const bool lookahead : { false, true })
            {
                SCOPED_TRACE (juce::String (bad.name) + (badChannel == 0 ? " on the main input" : " on the sidechain")
                              + (lookahead ? ", lookahead on" : ", lookahead off"));

                VarnotteAudioProcessor spoilt, reference;
                setUp (spoilt, lookahead);
                setUp (reference, lookahead);

                auto buffer = makeProcessingBuffer (spoilt, blockSize);
                ASSERT_EQ (buffer.getNumChannels(), 4);
                juce::AudioBuffer<float> referenceBuffer (4, blockSize);
                juce::Random noise (21);
                juce::MidiBuffer midi;

                for (int block = 0; block < numBlocks; ++block)
                {
                    fillNoise (buffer, noise, 0.5f);
                    referenceBuffer.makeCopyOf (buffer);

                    if (block == badBlock)
                    {
                        buffer.setSample (badChannel, badSample, bad.value);
                        // The reference gets a 0 in the same place, the value the processor is
                        // expected to use instead.
                        referenceBuffer.setSample (badChannel, badSample, 0.0f);
                    }

                    spoilt.processBlock (buffer, midi);
                    reference.processBlock (referenceBuffer, midi);

                    for (int c = 0; c < 2; ++c)
                        for (int s = 0; s < blockSize; ++s)
                            ASSERT_EQ (buffer.getSample (c, s), referenceBuffer.getSample (c, s))
                                << "block " << block << " channel " << c << " sample " << s;

                    if (block == badBlock && badChannel == 3)
                    {
                        // The processor must not rewrite the sidechain channel it cleaned for its
                        // own use.
                        EXPECT_TRUE (sameBits (buffer.getSample (3, badSample), bad.value)) << "the host's sidechain stays as it came";
                    }
                }

                ASSERT_TRUE (signals::allFinite (referenceBuffer));
                EXPECT_GT (reference.bandCompressors[0].gainReductionDb.load(), 1.0f) << "the sidechain keys band 0";
                EXPECT_EQ (spoilt.bandCompressors[0].gainReductionDb.load(), reference.bandCompressors[0].gainReductionDb.load());

                // Both display records, the handed-over block and the pending fifo, must match the
                // reference.
                for (auto member : { &VarnotteAudioProcessor::inputSpectrum, &VarnotteAudioProcessor::outputSpectrum })
                {
                    const auto& spectrum = spoilt.*member;
                    const auto& expected = reference.*member;
                    ASSERT_TRUE (spectrum.blockReady.load());
                    EXPECT_TRUE (std::equal (std::begin (spectrum.block), std::end (spectrum.block), std::begin (expected.block)));
                    EXPECT_TRUE (std::equal (std::begin (spectrum.fifo), std::end (spectrum.fifo), std::begin (expected.fifo)));
                }
            }
        }
    }
}

TEST_F (BlockRoutineTest, BypassPassesBadSamplesThroughBitExactButNotToTheDisplay)
{
    const auto spoil = [] (juce::AudioBuffer<float>& buffer, int block)
    {
        // -Inf on the right channel in block 0, and NaN on the left in block 1.
        if (block == 0)
            buffer.setSample (1, 100, -std::numeric_limits<float>::infinity());

        if (block == 1)
            buffer.setSample (0, 5, std::numeric_limits<float>::quiet_NaN());
    };

    for (const auto& c : bypassCases)
    {
        SCOPED_TRACE (c.name);
        setUpBypassCase (c);
        prepare();

        const auto [input, output] = run (3, c.viaBypassedCall, spoil);

        // Bypass passes the samples through as they came, bit for bit, delayed only by the
        // lookahead.
        EXPECT_TRUE (isDelayedCopy (output, input, c.lookahead ? 221 : 0));
        EXPECT_FALSE (signals::allFinite (output)) << "the bad samples came through";
        expectFifoHolds (processor.inputSpectrum, input);
        expectFifoHolds (processor.outputSpectrum, output);

        // The raw samples the delay line still holds never reach the processed path.
        set ("bypass", 0.0f);
        // Once processing resumes, the output must be finite and not silent.
        const auto [laterInput, processed] = run (3);
        EXPECT_TRUE (signals::allFinite (processed));
        EXPECT_GT (processed.getMagnitude (0, 3 * blockSize), 0.0f);
    }
}

TEST_F (BlockRoutineTest, ProcessedOutputBeyondAFloatReachesTheDisplayAsZero)
{
    // Finite input near the largest float, raised 48 dB by the band and output gains, overflows
    // to Inf and -Inf on the processed path.
    const auto spoil = [] (juce::AudioBuffer<float>& buffer, int block)
    {
        if (block == 1)
        {
            // 3.0e38 raised by 48 dB (times about 251) goes beyond the largest float, about
            // 3.4e38, and becomes infinite.
            buffer.setSample (0, 60, 3.0e38f);
            buffer.setSample (0, 61, -3.0e38f);
        }
    };

    makeTransparent();
    set (gainId (0), 24.0f);
    set ("output", 24.0f);
    prepare();

    const auto [input, output] = run (3, false, spoil);

    ASSERT_TRUE (signals::allFinite (input));
    EXPECT_FALSE (signals::allFinite (output)) << "the gains overflowed the output";
    expectFifoHolds (processor.outputSpectrum, output);
}

//==============================================================================
TEST_F (BlockRoutineTest, EmptyBlockOnlyFollowsTheLookaheadSwitch)
{
    prepare();
    run (3);

    const float meter = processor.bandCompressors[1].gainReductionDb.load();
    const int inputIndex = processor.inputSpectrum.fifoIndex;
    const int outputIndex = processor.outputSpectrum.fifoIndex;
    const int delayPosition = processor.bypassDelayWritePosition;

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    // Only this parameter change should take effect during an empty block.
    set ("lookahead", 1.0f);

    for (bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed);

        if (bypassed)
            processor.processBlockBypassed (empty, midi);
        else
            processor.processBlock (empty, midi);

        // Latency follows the lookahead switch. The sample counters, delay position and meters
        // stay where they were.
        EXPECT_EQ (processor.getLatencySamples(), 221);
        EXPECT_EQ (processor.dryBuffer.getNumSamples(), 0);
        EXPECT_EQ (processor.inputSpectrum.fifoIndex, inputIndex);
        EXPECT_EQ (processor.outputSpectrum.fifoIndex, outputIndex);
        EXPECT_EQ (processor.bypassDelayWritePosition, delayPosition);
        EXPECT_EQ (processor.bandCompressors[1].gainReductionDb.load(), meter);
    }

    // Band buffers are sized to the empty block.
    EXPECT_EQ (processor.bandBuffers[2].getNumSamples(), 0);
}

//==============================================================================
TEST (SpectrumFifoTest, HandsOverFullBlocksOnlyWhileTheDisplayIsDone)
{
    auto spectrum = std::make_unique<SpectrumFifo>();
    auto pushBlock = [&spectrum] (float first)
    {
        for (int i = 0; i < SpectrumFifo::size; ++i)
            spectrum->pushSample (first + static_cast<float> (i));
    };

    // One full block of 4096 samples is handed over and the fifo index wraps to 0.
    pushBlock (0.0f);
    ASSERT_TRUE (spectrum->blockReady.load());
    EXPECT_EQ (spectrum->fifoIndex, 0);
    EXPECT_EQ (spectrum->block[0], 0.0f);
    EXPECT_EQ (spectrum->block[4095], 4095.0f);

    // The display has not taken it yet: the next full block is dropped.
    pushBlock (10000.0f);
    EXPECT_TRUE (spectrum->blockReady.load());
    EXPECT_EQ (spectrum->block[4095], 4095.0f);
    EXPECT_EQ (spectrum->fifoIndex, 0);

    spectrum->blockReady.store (false);
    // The fifo still holds the dropped block, so completing it at index 4095 hands over 10000 and
    // onwards in the first slots.
    spectrum->fifoIndex = 4095;
    spectrum->pushSample (-1.0f);
    EXPECT_TRUE (spectrum->blockReady.load());
    EXPECT_EQ (spectrum->block[4095], -1.0f);
    EXPECT_EQ (spectrum->block[0], 10000.0f) << "the rest of the block is what the fifo held";
    EXPECT_EQ (spectrum->fifoIndex, 0);
}

TEST (SpectrumFifoTest, ReaderOnAnotherThreadAlwaysSeesWholeBlocks)
{
    // Every block the writer fills holds one value throughout; a torn hand-over would mix two.
    auto spectrum = std::make_unique<SpectrumFifo>();
    std::atomic<bool> writing { true };
    int blocksTaken = 0;
    bool torn = false;

    std::thread reader ([&]
    {
        float copy[SpectrumFifo::size];

        // The reader keeps going after the writer stops until the last ready block is taken.
        while (writing.load() || spectrum->blockReady.load())
        {
            if (! spectrum->blockReady.load (std::memory_order_acquire))
                continue;

            std::copy (std::begin (spectrum->block), std::end (spectrum->block), std::begin (copy));
            // Clearing the flag tells the fifo the display is done, so it may hand over the next
            // full block.
            spectrum->blockReady.store (false, std::memory_order_release);
            ++blocksTaken;
            torn = torn || ! std::all_of (std::begin (copy), std::end (copy), [&copy] (float v) { return v == copy[0]; });
        }
    });

    for (int block = 0; block < 2000; ++block)
        for (int i = 0; i < SpectrumFifo::size; ++i)
            spectrum->pushSample (static_cast<float> (block));

    writing.store (false);
    reader.join();

    EXPECT_FALSE (torn);
    EXPECT_GT (blocksTaken, 0);
}

TEST_F (BlockRoutineTest, SpectrumBlockCompletesAtTheFirstSampleAfterIndex4095)
{
    makeTransparent();
    prepare();
    // The first sample of the block completes each record. The other 127 samples start the next
    // one, so the index ends at 127.
    processor.inputSpectrum.fifoIndex = 4095;
    processor.outputSpectrum.fifoIndex = 4095;
    // Still set, so the output record's completed block is dropped, but its fifo index moves on
    // all the same.
    processor.outputSpectrum.blockReady.store (true); // the display still holds its block

    const auto [input, output] = run (1);

    ASSERT_TRUE (processor.inputSpectrum.blockReady.load());
    EXPECT_EQ (processor.inputSpectrum.block[4095], input.getSample (0, 0));
    EXPECT_EQ (processor.inputSpectrum.fifoIndex, blockSize - 1);
    EXPECT_EQ (processor.inputSpectrum.fifo[0], input.getSample (0, 1));

    EXPECT_NE (processor.outputSpectrum.block[4095], output.getSample (0, 0)) << "dropped, not handed over";
    EXPECT_EQ (processor.outputSpectrum.fifoIndex, blockSize - 1);
}

//==============================================================================
TEST (BlockRoutineGuardTest, BlocksBeforePreparationAreSilent)
{
    VarnotteAudioProcessor processor;
    juce::Random random (3);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    for (bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed);
        fillNoise (buffer, random, 0.5f);

        if (bypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);

        // Before prepareToPlay, the output is silenced and the display records stay untouched.
        EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
        EXPECT_EQ (processor.inputSpectrum.fifoIndex, 0);
        EXPECT_EQ (processor.outputSpectrum.fifoIndex, 0);
    }
}

TEST (BlockRoutineGuardTest, MainOutputWithoutChannelsLeavesEverythingAlone)
{
    AnyLayoutProcessor processor;
    auto layout = makeLayout (Set::mono());
    layout.outputBuses.getReference (0) = Set::disabled();
    // A mono input with a disabled main output, which only AnyLayoutProcessor accepts.
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (sampleRate, 64);

    auto buffer = makeProcessingBuffer (processor, 64);
    ASSERT_EQ (buffer.getNumChannels(), 1);
    juce::Random random (4);
    fillNoise (buffer, random, 0.5f);
    juce::AudioBuffer<float> before;
    before.makeCopyOf (buffer);

    juce::MidiBuffer midi;
    setParameter (processor, "lookahead", 1.0f);
    processor.processBlock (buffer, midi);

    // The block itself passes unchanged, with no display record and no delay movement.
    EXPECT_EQ (processor.getLatencySamples(), 221) << "the lookahead switch is still followed";
    EXPECT_EQ (processor.inputSpectrum.fifoIndex, 0);
    EXPECT_EQ (processor.outputSpectrum.fifoIndex, 0);
    EXPECT_EQ (processor.bypassDelayWritePosition, 0);

    for (int s = 0; s < 64; ++s)
        ASSERT_EQ (buffer.getSample (0, s), before.getSample (0, s));
}

TEST (BlockRoutineGuardTest, ChannelsBeyondThosePreparedAreSilenced)
{
    for (bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed);
        VarnotteAudioProcessor processor;

        // All fifteen splits off and band 0 not compressed, so the processed path passes channel 0
        // unchanged, as bypass does.
        for (int slot = 0; slot < 15; ++slot)
            setParameter (processor, splitActiveId (slot), 0.0f);

        setParameter (processor, compressorBypassId (0), 1.0f);
        setParameter (processor, "bypass", bypassed ? 1.0f : 0.0f);

        ASSERT_TRUE (processor.setBusesLayout (makeLayout (Set::mono())));
        processor.prepareToPlay (sampleRate, 64);
        // Preparation was for one channel, so the second channel of the stereo buffer has no
        // prepared state.
        ASSERT_TRUE (processor.setBusesLayout (makeLayout (Set::stereo()))); // and no new preparation

        juce::AudioBuffer<float> buffer (2, 64), input;
        juce::Random random (5);
        fillNoise (buffer, random, 0.5f);
        input.makeCopyOf (buffer);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        for (int s = 0; s < 64; ++s)
            ASSERT_EQ (buffer.getSample (0, s), input.getSample (0, s)) << "sample " << s;

        EXPECT_EQ (buffer.getMagnitude (1, 0, 64), 0.0f);
        // The dry buffer keeps the prepared channel count.
        EXPECT_EQ (processor.dryBuffer.getNumChannels(), 1);
    }
}

TEST (BlockRoutineGuardTest, BlocksLongerThanAnnouncedAreProcessedInFull)
{
    // The same signal through a processor prepared for 32-sample blocks and one prepared for
    // the real block length: the outputs must agree, compression and lookahead included.
    VarnotteAudioProcessor small, large;

    for (auto* p : { &small, &large })
    {
        setParameter (*p, "lookahead", 1.0f);
        setParameter (*p, thresholdId (1), -40.0f);
        // Switching slot 4 on adds a third split at that slot's stored frequency.
        setParameter (*p, splitActiveId (4), 1.0f);
    }

    small.prepareToPlay (sampleRate, 32);
    large.prepareToPlay (sampleRate, 1000);

    juce::Random random (6);
    juce::AudioBuffer<float> a (2, 1000), b;
    juce::MidiBuffer midi;

    // Blocks of 1000 and 700 samples are larger than the 32 announced to small, while a 20-sample
    // block is smaller than both announcements.
    for (int length : { 1000, 700, 20, 1000 })
    {
        SCOPED_TRACE (length);
        a.setSize (2, length);
        fillNoise (a, random, 0.8f);
        b.makeCopyOf (a);

        small.processBlock (a, midi);
        large.processBlock (b, midi);

        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < length; ++s)
                ASSERT_EQ (a.getSample (c, s), b.getSample (c, s)) << "channel " << c << " sample " << s;
    }

    EXPECT_GT (small.bandCompressors[1].gainReductionDb.load(), 1.0f);
    // The dry buffer grew to the longest block it was given.
    EXPECT_EQ (small.dryBuffer.getNumSamples(), 1000);
}

TEST (BlockRoutineGuardTest, BufferNarrowerThanTheBusLayoutIsSilenced)
{
    VarnotteAudioProcessor processor;
    ASSERT_TRUE (processor.setBusesLayout (makeLayout (Set::stereo(), { Set::stereo(), Set::disabled(), Set::disabled(), Set::stereo() })));
    processor.prepareToPlay (sampleRate, 64);

    // Stereo main plus two stereo sidechains needs six channels, and the fourth sidechain is
    // disabled.
    juce::AudioBuffer<float> buffer (4, 64); // the layout needs six
    juce::Random random (8);
    fillNoise (buffer, random, 0.5f);
    // Sidechain choice 4 points to channels this buffer does not have.
    setParameter (processor, sidechainId (0), 4.0f);

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    // A buffer narrower than the layout is silenced, and the display gets nothing.
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (processor.inputSpectrum.fifoIndex, 0);
}
