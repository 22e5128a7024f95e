/*
 * Tests BandSplitter, which divides one input block into numSplits + 1 band buffers using
 * crossover filters, whose state carries over from block to block. SplitterRig owns a prepared
 * splitter and 16 band buffers. Its run() zero-pads the split frequencies to 16 values and passes
 * a separate split count, so tests can ask for more splits than they list. markBands fills every
 * buffer with a 3-channel, 7-sample marker, so isMarked can tell which bands process() left alone.
 * The tests cover copying when there are no splits, filter state kept across empty or split-free
 * blocks, a flat summed response, an exact match with hand-built JUCE Linkwitz-Riley filters,
 * cutoff and split-count clamping, a zero sample rate, and channels that have no filter state.
 */
#include <gtest/gtest.h>

#include "helpers/Signals.h"
#include "processor/BandSplitter.h"

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr double defaultRate = 44100.0;

/** A prepared splitter with its own set of 16 band buffers. */
struct SplitterRig
{
    // The maximum block size is fixed at 512. A sample rate of 0 or a channel count below the
    // input's is used by the tests of those edge cases.
    explicit SplitterRig (double sampleRate = defaultRate, int numChannels = 2)
    {
        splitter->prepare ({ sampleRate, 512, static_cast<juce::uint32> (numChannels) });
    }

    void run (const juce::AudioBuffer<float>& input, const std::vector<float>& splitsHz)
    {
        run (input, splitsHz, static_cast<int> (splitsHz.size()));
    }

    void run (const juce::AudioBuffer<float>& input, const std::vector<float>& splitsHz, int numSplits)
    {
        // Frequencies past those listed stay 0, so a count larger than the list reads zeros.
        float frequencies[16] {};
        std::copy (splitsHz.begin(), splitsHz.end(), frequencies);

        // The splitter only reads its input block.
        const juce::dsp::AudioBlock<float> block (const_cast<juce::AudioBuffer<float>&> (input));
        splitter->process (block, frequencies, numSplits, bands);
    }

    /** Fills every band buffer with a marker that process() must leave alone where it writes nothing. */
    void markBands()
    {
        for (auto& band : bands)
        {
            // The 3-by-7 shape matches no test input, so any band process() writes to loses the
            // marker.
            band.setSize (3, 7);
            for (int ch = 0; ch < 3; ++ch)
                juce::FloatVectorOperations::fill (band.getWritePointer (ch), 0.25f, 7);
        }
    }

    std::unique_ptr<BandSplitter> splitter = std::make_unique<BandSplitter>();
    juce::AudioBuffer<float> bands[16];
};

bool isMarked (const juce::AudioBuffer<float>& band)
{
    // A resized band fails this test even if its values happen to be 0.25.
    if (band.getNumChannels() != 3 || band.getNumSamples() != 7)
        return false;

    for (int ch = 0; ch < 3; ++ch)
        for (int n = 0; n < 7; ++n)
            if (band.getSample (ch, n) != 0.25f)
                return false;

    return true;
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // The shape must match before samples are compared exactly, without tolerance.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int n = 0; n < a.getNumSamples(); ++n)
            if (a.getSample (ch, n) != b.getSample (ch, n))
                return false;

    return true;
}

struct CaseName
{
    template <typename Param>
    std::string operator() (const ::testing::TestParamInfo<Param>& testInfo) const
    {
        // gtest uses the returned name as the test name, which is why case names are single
        // identifiers.
        return testInfo.param.name;
    }
};

// Three splits give four bands.
const std::vector<float> threeSplits { 200.0f, 1500.0f, 9000.0f };
} // namespace

//==============================================================================
TEST (BandSplitterTest, NoSplitCopiesInputExactlyAndTouchesNoOtherBand)
{
    SplitterRig rig;
    rig.markBands();
    const auto input = signals::makeNoise (300, 2);

    rig.run (input, {});

    // With no split, band 0 gets an exact copy of the input, shape included, and bands 1 to 15
    // keep their markers.
    EXPECT_TRUE (identical (rig.bands[0], input));
    for (int band = 1; band < 16; ++band)
        EXPECT_TRUE (isMarked (rig.bands[band])) << "band " << band;
}

struct Interruption
{
    const char* name;
    int numSamples;
    std::vector<float> splitsHz;
};

void PrintTo (const Interruption& c, std::ostream* os) { *os << c.name; }

class BandSplitterInterruptionTest : public ::testing::TestWithParam<Interruption> {};

// Filter state carries across blocks; a block without splits or without samples must not
// advance it, so the following block continues exactly as if the interruption never happened.
TEST_P (BandSplitterInterruptionTest, LeavesFilterStateUnchanged)
{
    const auto& interruption = GetParam();
    // Seeds 1, 2 and 3 give three different noise blocks, so any carried-over state would show.
    const auto first = signals::makeNoise (400, 2, 1);
    const auto second = signals::makeNoise (400, 2, 2);

    SplitterRig interrupted;
    interrupted.run (first, threeSplits);
    interrupted.run (signals::makeNoise (interruption.numSamples, 2, 3), interruption.splitsHz);

    // Every band the interruption writes is sized to its length, including 0 samples.
    for (int band = 0; band <= static_cast<int> (interruption.splitsHz.size()); ++band)
        EXPECT_EQ (interrupted.bands[band].getNumSamples(), interruption.numSamples) << "band " << band;

    // Even a block with no samples sets the new cutoffs. It must simply not run the filters.
    for (size_t position = 0; position < interruption.splitsHz.size(); ++position)
        EXPECT_EQ (interrupted.splitter->crossoverFilters[position].getCutoffFrequency(), interruption.splitsHz[position]);

    // Back at the original cutoffs, the next block must match a splitter that never saw the
    // interruption.
    interrupted.run (second, threeSplits);

    SplitterRig reference;
    reference.run (first, threeSplits);
    reference.run (second, threeSplits);

    for (int band = 0; band < 4; ++band)
        EXPECT_TRUE (identical (interrupted.bands[band], reference.bands[band])) << "band " << band;
}

INSTANTIATE_TEST_SUITE_P (Blocks, BandSplitterInterruptionTest,
                          ::testing::Values (Interruption { "noSplit", 256, {} },
                                             Interruption { "emptyBlockNewCutoffs", 0, { 300.0f, 2500.0f, 12000.0f } }),
                          CaseName());

//==============================================================================
struct FlatnessCase
{
    const char* name;
    std::vector<float> splitsHz;
};

void PrintTo (const FlatnessCase& c, std::ostream* os) { *os << c.name; }

class BandSplitterFlatnessTest : public ::testing::TestWithParam<FlatnessCase> {};

TEST_P (BandSplitterFlatnessTest, SummedBandsAreFlatFrom20HzTo20kHz)
{
    // 2^16 = 65536 samples, so each bin is 44100 / 65536, about 0.67 Hz, fine enough to check down
    // to 20 Hz.
    constexpr int fftOrder = 16;
    constexpr int length = 1 << fftOrder;
    const auto& splits = GetParam().splitsHz;

    SplitterRig rig (defaultRate, 1);
    // The impulse response of each band, summed, gives the splitter's total response.
    rig.run (signals::makeImpulse (length), splits);

    juce::AudioBuffer<float> sum (1, length);
    sum.clear();
    for (size_t band = 0; band <= splits.size(); ++band)
        sum.addFrom (0, 0, rig.bands[band], 0, 0, length);

    const auto magnitudes = signals::magnitudeSpectrum (sum.getReadPointer (0), length, fftOrder);
    const double binHz = defaultRate / length;
    const auto deviation = signals::worstDeviationFromFlat (magnitudes, binHz, 20.0, 20000.0);

    // The sum may stray no more than 0.01 dB from flat anywhere between 20 Hz and 20 kHz.
    EXPECT_LE (deviation.worstDb, 0.01f) << "at " << deviation.worstHz << " Hz";
}

std::vector<float> fifteenSplits()
{
    std::vector<float> splits;
    for (int i = 0; i < 15; ++i)
        splits.push_back (40.0f * std::pow (400.0f, static_cast<float> (i) / 14.0f)); // 40 Hz .. 16 kHz

    return splits;
}

INSTANTIATE_TEST_SUITE_P (SplitCounts, BandSplitterFlatnessTest,
                          ::testing::Values (FlatnessCase { "one", { 1000.0f } },
                                             FlatnessCase { "two", { 250.0f, 4000.0f } },
                                             FlatnessCase { "fifteen", fifteenSplits() }),
                          CaseName());

//==============================================================================
TEST (BandSplitterTest, TwoSplitsCompensateOnlyTheLowestBand)
{
    constexpr float lowHz = 300.0f;
    constexpr float highHz = 3000.0f;
    const auto input = signals::makeNoise (512, 2);

    SplitterRig rig;
    // Buffers are sized and cleared up front, so hasBeenCleared can show afterwards which bands
    // were written.
    for (auto& band : rig.bands)
    {
        band.setSize (2, 512);
        band.clear();
    }

    rig.run (input, { lowHz, highHz });

    const juce::dsp::ProcessSpec spec { defaultRate, 512, 2 };
    // The reference chain: the low crossover splits the input into low and rest, the high
    // crossover splits rest into middle and top, and the low band alone goes through an allpass at
    // the high cutoff to match the phase of the path above it.
    juce::dsp::LinkwitzRileyFilter<float> lowCrossover, highCrossover, allpass;
    lowCrossover.prepare (spec);
    highCrossover.prepare (spec);
    allpass.setType (juce::dsp::LinkwitzRileyFilterType::allpass);
    allpass.prepare (spec);
    lowCrossover.setCutoffFrequency (lowHz);
    highCrossover.setCutoffFrequency (highHz);
    allpass.setCutoffFrequency (highHz);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int n = 0; n < 512; ++n)
        {
            float low = 0.0f, rest = 0.0f, middle = 0.0f, top = 0.0f;
            lowCrossover.processSample (ch, input.getSample (ch, n), low, rest);
            highCrossover.processSample (ch, rest, middle, top);

            // Exact equality holds because the reference runs the same filter types, in the same
            // order, on the same samples.
            ASSERT_EQ (rig.bands[0].getSample (ch, n), allpass.processSample (ch, low)) << ch << ", " << n;
            ASSERT_EQ (rig.bands[1].getSample (ch, n), middle) << ch << ", " << n;
            ASSERT_EQ (rig.bands[2].getSample (ch, n), top) << ch << ", " << n;
        }
    }

    for (int band = 0; band < 3; ++band)
        EXPECT_FALSE (rig.bands[band].hasBeenCleared()) << "band " << band;
    // Only bands 0 to 2 are written for two splits, so band 3 keeps its cleared flag.
    EXPECT_TRUE (rig.bands[3].hasBeenCleared());
}

//==============================================================================
struct CutoffCase
{
    double sampleRate;
    float splitHz;
    float expectedCutoffHz;
};

class BandSplitterCutoffTest : public ::testing::TestWithParam<CutoffCase> {};

TEST_P (BandSplitterCutoffTest, CutoffIsHeldBetween1HzAndJustBelowNyquist)
{
    const auto& c = GetParam();
    SplitterRig rig (c.sampleRate);
    // Both splits sit at the same frequency, so every filter checked must hold the same clamped
    // cutoff.
    rig.run (signals::makeNoise (64, 2), { c.splitHz, c.splitHz });

    EXPECT_FLOAT_EQ (rig.splitter->crossoverFilters[0].getCutoffFrequency(), c.expectedCutoffHz);
    EXPECT_FLOAT_EQ (rig.splitter->crossoverFilters[1].getCutoffFrequency(), c.expectedCutoffHz);
    EXPECT_FLOAT_EQ (rig.splitter->allpassFilters[0][1].getCutoffFrequency(), c.expectedCutoffHz);
    EXPECT_TRUE (signals::allFinite (rig.bands[0]) && signals::allFinite (rig.bands[2]));
}

INSTANTIATE_TEST_SUITE_P (Rates, BandSplitterCutoffTest,
                          ::testing::Values (CutoffCase { 32000.0, 20000.0f, 15680.0f },
                                             CutoffCase { 44100.0, 20000.0f, 20000.0f },
                                             CutoffCase { 44100.0, 25000.0f, 21609.0f },
                                             CutoffCase { 48000.0, 30000.0f, 23520.0f },
                                             CutoffCase { 22050.0, 20000.0f, 10804.5f },
                                             CutoffCase { 44100.0, 0.5f, 1.0f },
                                             CutoffCase { 44100.0, -50.0f, 1.0f }));

//==============================================================================
struct CountCase
{
    int requested;
    int effective;
};

class BandSplitterCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P (BandSplitterCountTest, SplitCountIsLimitedTo0To15)
{
    const auto& c = GetParam();
    const auto input = signals::makeNoise (128, 2);
    std::vector<float> splits = fifteenSplits();
    // A 16th frequency lets a count of 16 read a real value, so clamping to 15 is what keeps the
    // outputs equal.
    splits.push_back (18000.0f);

    SplitterRig requested, effective;
    requested.markBands();
    effective.markBands();
    requested.run (input, splits, c.requested);
    effective.run (input, splits, c.effective);

    for (int band = 0; band < 16; ++band)
        EXPECT_TRUE (identical (requested.bands[band], effective.bands[band])) << "band " << band;

    // For an effective count of 0, band 1 must keep its marker. For 15, band 15 is written and
    // loses it.
    EXPECT_TRUE (isMarked (requested.bands[c.effective + 1 < 16 ? c.effective + 1 : 15]) == (c.effective < 15));
}

INSTANTIATE_TEST_SUITE_P (Counts, BandSplitterCountTest,
                          ::testing::Values (CountCase { 16, 15 }, CountCase { 1000, 15 },
                                             CountCase { -1, 0 }, CountCase { INT_MIN, 0 }));

//==============================================================================
TEST (BandSplitterTest, ZeroSampleRateIsTakenAs1HzAndGivesNoNaN)
{
    SplitterRig rig (0.0);
    // prepare() stores a rate of 1 in place of 0, and the outputs must still be finite.
    EXPECT_EQ (rig.splitter->sampleRate, 1.0);

    rig.run (signals::makeNoise (256, 2), threeSplits);

    for (int band = 0; band < 4; ++band)
        EXPECT_TRUE (signals::allFinite (rig.bands[band])) << "band " << band;
}

struct ChannelCase
{
    const char* name;
    int preparedChannels; // 0: never prepared
};

void PrintTo (const ChannelCase& c, std::ostream* os) { *os << c.name; }

class BandSplitterChannelTest : public ::testing::TestWithParam<ChannelCase> {};

// Channels without filter state are never filtered: with splits they come out silent.
TEST_P (BandSplitterChannelTest, ChannelsWithoutFilterStateComeOutSilent)
{
    const int prepared = GetParam().preparedChannels;
    const auto input = signals::makeNoise (256, 2);

    SplitterRig rig;
    // A count of 0 swaps in a splitter that was never prepared. Otherwise the splitter is prepared
    // again for fewer channels than the input has.
    if (prepared == 0)
        rig.splitter = std::make_unique<BandSplitter>();
    else
        rig.splitter->prepare ({ defaultRate, 512, static_cast<juce::uint32> (prepared) });

    rig.run (input, threeSplits);

    SplitterRig reference;
    reference.run (input, threeSplits);

    for (int band = 0; band < 4; ++band)
    {
        ASSERT_EQ (rig.bands[band].getNumChannels(), 2);
        for (int ch = 0; ch < 2; ++ch)
        {
            const juce::dsp::AudioBlock<const float> got (rig.bands[band]);
            const juce::dsp::AudioBlock<const float> expected (reference.bands[band]);

            // Channels with filter state must match the reference bit for bit. The rest must be
            // silent.
            if (ch < prepared)
                EXPECT_EQ (std::memcmp (got.getChannelPointer (static_cast<size_t> (ch)),
                                        expected.getChannelPointer (static_cast<size_t> (ch)),
                                        256 * sizeof (float)), 0) << "band " << band << ", channel " << ch;
            else
                EXPECT_EQ (rig.bands[band].getMagnitude (ch, 0, 256), 0.0f) << "band " << band << ", channel " << ch;
        }
    }

    // Without splits no filter is needed: every channel is copied.
    rig.run (input, {});
    EXPECT_TRUE (identical (rig.bands[0], input));
}

INSTANTIATE_TEST_SUITE_P (Preparations, BandSplitterChannelTest,
                          ::testing::Values (ChannelCase { "neverPrepared", 0 }, ChannelCase { "monoPrepared", 1 }),
                          CaseName());
