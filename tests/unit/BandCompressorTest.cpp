/*
 * Tests BandCompressor, which follows a detector (its own band or a supplied key buffer) with a
 * one-pole envelope, applies a soft-knee gain curve with optional make-up and band gain, and can
 * delay the first two channels through a lookahead line. Each test calls prepare before process,
 * except one that checks an unprepared compressor leaves audio unchanged. prepare sizes the line
 * and resets the envelope, write position and both atomic meters. Parameterised suites cover the
 * static curve, attack and release coefficients, sample-rate clamping and detector choice. Plain
 * tests cover lookahead delay, channel handling, empty blocks and decay after signal stops.
 */
#include <gtest/gtest.h>

#include "helpers/Signals.h"
#include "processor/VarnotteAudioProcessor.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// At this rate the 5 ms lookahead line is 221 samples, a figure several tests rely on.
constexpr double defaultRate = 44100.0;

// Release stays at BandParameters' default; the steady-level helpers never let the detector fall,
// so only the attack matters to them.
BandParameters makeParameters (float thresholdDb, float ratio, float kneeDb, float bandGainDb = 0.0f,
                               bool autoGain = true, bool compressorBypassed = false)
{
    BandParameters parameters;
    parameters.thresholdDb = thresholdDb;
    parameters.compressionRatio = ratio;
    parameters.kneeDb = kneeDb;
    parameters.bandGainDb = bandGainDb;
    parameters.autoGainEnabled = autoGain;
    parameters.compressorBypassed = compressorBypassed;
    parameters.attackMs = 0.0f; // floored to 0.01 ms: the envelope settles within a few samples
    return parameters;
}

/** Runs a band of ones keyed by a steady detector at levelDb; the band's last sample is then the gain. */
float steadyGainDb (BandCompressor& compressor, const BandParameters& parameters, float levelDb)
{
    // 1024 samples give the floored attack far more than enough time, so the last sample reflects
    // the settled curve rather than the envelope's approach.
    auto band = signals::makeConstant (1024, 2, 1.0f);
    const auto detector = signals::makeConstant (1024, 2, signals::dbToGain (levelDb));
    compressor.process (band, &detector, parameters);
    return signals::gainToDb (band.getSample (0, 1023));
}

struct CaseName
{
    // Makes gtest use each case's name field as its suffix, so a failure reads as "fullScale"
    // instead of an index.
    template <typename Param>
    std::string operator() (const ::testing::TestParamInfo<Param>& testInfo) const
    {
        return testInfo.param.name;
    }
};
} // namespace

//==============================================================================
struct CurveCase
{
    const char* name;
    BandParameters parameters;
    float levelDb;
    // Expected gainReductionDb meter reading.
    float reductionDb;
    // Expected autoGainDb meter reading.
    float makeUpDb;
    // Expected gain of the band's last sample in dB, so band gain minus reduction plus make-up;
    // silence reads as -200.
    float netGainDb;
};

// Lets gtest print a case by name instead of dumping its bytes.
void PrintTo (const CurveCase& c, std::ostream* os) { *os << c.name; }

class BandCompressorCurveTest : public ::testing::TestWithParam<CurveCase> {};

TEST_P (BandCompressorCurveTest, SteadyLevelGivesReductionMakeUpAndNetGain)
{
    const auto& c = GetParam();
    BandCompressor compressor;
    compressor.prepare (defaultRate);

    // The expected values follow 0.75 × (level + 21)² / 12 inside the knee from -21 to -15 dB, so
    // -18 gives 0.5625 and -15 gives 2.25. Above the knee they follow 0.75 × (level + 18), so -6
    // gives 9. Make-up is half the reduction up to 6.75 dB, so at +6 dB the net is 6.75 − 18 =
    // −11.25.
    const float netGainDb = steadyGainDb (compressor, c.parameters, c.levelDb);

    constexpr float toleranceDb = 1.0e-3f;
    EXPECT_NEAR (compressor.gainReductionDb.load(), c.reductionDb, toleranceDb);
    EXPECT_NEAR (compressor.autoGainDb.load(), c.makeUpDb, toleranceDb);
    EXPECT_NEAR (netGainDb, c.netGainDb, toleranceDb);
}

// Defaults: threshold -18 dB, ratio 4, knee 6 dB: slope 0.75, maximum reduction 13.5 dB,
// make-up ceiling 6.75 dB. Silence reads as -200 dB.
INSTANTIATE_TEST_SUITE_P (Levels, BandCompressorCurveTest, ::testing::Values (
    CurveCase { "belowKnee",           makeParameters (-18.0f, 4.0f, 6.0f), -30.0f, 0.0f, 0.0f, 0.0f },
    CurveCase { "kneeLowerEdge",       makeParameters (-18.0f, 4.0f, 6.0f), -21.0f, 0.0f, 0.0f, 0.0f },
    CurveCase { "atThreshold",         makeParameters (-18.0f, 4.0f, 6.0f), -18.0f, 0.5625f, 0.28125f, -0.28125f },
    CurveCase { "kneeUpperEdge",       makeParameters (-18.0f, 4.0f, 6.0f), -15.0f, 2.25f, 1.125f, -1.125f },
    CurveCase { "minus6",              makeParameters (-18.0f, 4.0f, 6.0f), -6.0f, 9.0f, 4.5f, -4.5f },
    CurveCase { "fullScale",           makeParameters (-18.0f, 4.0f, 6.0f), 0.0f, 13.5f, 6.75f, -6.75f },
    CurveCase { "aboveFullScale",      makeParameters (-18.0f, 4.0f, 6.0f), 6.0f, 18.0f, 6.75f, -11.25f },
    CurveCase { "autoGainOff",         makeParameters (-18.0f, 4.0f, 6.0f, 0.0f, false), -6.0f, 9.0f, 0.0f, -9.0f },
    CurveCase { "bandGainAdds",        makeParameters (-18.0f, 4.0f, 6.0f, 5.0f), -6.0f, 9.0f, 4.5f, 0.5f },
    CurveCase { "ratioOne",            makeParameters (-18.0f, 1.0f, 6.0f, 3.0f), 0.0f, 0.0f, 0.0f, 3.0f },
    CurveCase { "ratioBelowOne",       makeParameters (-18.0f, 0.5f, 6.0f), 0.0f, 0.0f, 0.0f, 0.0f },
    CurveCase { "thresholdZero",       makeParameters (0.0f, 4.0f, 0.0f), 6.0f, 4.5f, 0.0005f, -4.4995f },
    CurveCase { "hardKneeAtThreshold", makeParameters (-18.0f, 4.0f, 0.0f), -18.0f, 0.0f, 0.0f, 0.0f },
    CurveCase { "hardKneeAbove",       makeParameters (-18.0f, 4.0f, -3.0f), -10.0f, 6.0f, 3.0f, -3.0f },
    CurveCase { "compressorBypassed",  makeParameters (-18.0f, 4.0f, 6.0f, -2.0f, true, true), 0.0f, 0.0f, 0.0f, -2.0f },
    CurveCase { "gainJustAboveFloor",  makeParameters (-18.0f, 4.0f, 6.0f, -99.0f), -30.0f, 0.0f, 0.0f, -99.0f },
    CurveCase { "gainAtFloorIsSilent", makeParameters (-18.0f, 4.0f, 6.0f, -100.0f), -30.0f, 0.0f, 0.0f, -200.0f }),
    CaseName());

//==============================================================================
struct TimingCase
{
    double sampleRate;
    float attackMs;
    float releaseMs;
    double attackCoefficient;
    double releaseCoefficient;
};

void PrintTo (const TimingCase& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz, attack " << c.attackMs << " ms, release " << c.releaseMs << " ms";
}

class BandCompressorTimingTest : public ::testing::TestWithParam<TimingCase> {};

TEST_P (BandCompressorTimingTest, EnvelopeRisesAndFallsWithTheOnePoleCoefficients)
{
    const auto& c = GetParam();
    BandCompressor compressor;
    compressor.prepare (c.sampleRate);

    auto parameters = makeParameters (-18.0f, 4.0f, 6.0f);
    parameters.attackMs = c.attackMs;
    parameters.releaseMs = c.releaseMs;

    // Feeds a silent band, whose output is not checked, against a constant key, and returns the
    // envelope after the block; the envelope carries over between calls, so successive runs chain.
    const auto run = [&] (float detectorValue, int numSamples)
    {
        auto band = signals::makeConstant (numSamples, 1, 0.0f);
        const auto detector = signals::makeConstant (numSamples, 1, detectorValue);
        compressor.process (band, &detector, parameters);
        return compressor.envelope;
    };

    // A unit step from rest: one sample leaves 1 - attack coefficient.
    const float afterOneAttack = run (1.0f, 1);
    // Starting from an envelope of 0, one sample of 1 lands at 1 − a, where a is the attack
    // coefficient.
    EXPECT_NEAR (1.0 - afterOneAttack, c.attackCoefficient, 2.0e-6);

    // Silence: each sample keeps the release coefficient's share.
    const float afterOneRelease = run (0.0f, 1);
    // One sample of 0 scales the envelope by the release coefficient r, so the ratio to the
    // previous value is r.
    EXPECT_NEAR (afterOneRelease / afterOneAttack, c.releaseCoefficient, 2.0e-6);

    // At the named times the one-pole reaches 1 - 1/e of a step and decays to 1/e of its level.
    if (c.attackMs > 0.0f)
    {
        // Clears what the one-sample runs left, so the step starts from rest.
        compressor.reset();
        // 20 ms at 44100 Hz is 882 samples and 120 ms is 5292.
        const auto attackSamples = static_cast<int> (std::lround (c.attackMs * 0.001 * c.sampleRate));
        const auto releaseSamples = static_cast<int> (std::lround (c.releaseMs * 0.001 * c.sampleRate));

        EXPECT_NEAR (run (1.0f, attackSamples), 1.0 - std::exp (-1.0), 1.0e-3);

        // Twenty time constants leave e^-20, about 2e-9, of the step, so the envelope is at 1
        // within the tolerance before the release is measured.
        const float settled = run (1.0f, attackSamples * 20);
        EXPECT_NEAR (settled, 1.0f, 1.0e-4f);
        EXPECT_NEAR (run (0.0f, releaseSamples) / settled, std::exp (-1.0), 1.0e-3);
    }
}

// Each coefficient is exp(−1 / (time in seconds × rate)): 20 ms at 44100 Hz is 882 samples, giving
// exp(−1/882) ≈ 0.998867. Zero times are floored, so the last case uses 0.441 and 44.1 samples.
INSTANTIATE_TEST_SUITE_P (Times, BandCompressorTimingTest, ::testing::Values (
    TimingCase { 44100.0, 20.0f, 120.0f, 0.998866856, 0.999811053 },
    TimingCase { 48000.0, 20.0f, 120.0f, 0.998958876, 0.999826404 },
    TimingCase { 44100.0, 0.0f, 0.0f, 0.103563151, 0.977579425 })); // floors: 0.01 ms and 1 ms

//==============================================================================
struct PrepareCase
{
    double requestedRate;
    double sampleRate;
    int delaySamples;
};

void PrintTo (const PrepareCase& c, std::ostream* os) { *os << c.requestedRate << " Hz"; }

class BandCompressorPrepareTest : public ::testing::TestWithParam<PrepareCase> {};

TEST_P (BandCompressorPrepareTest, SizesTheFiveMillisecondLineAndResets)
{
    const auto& c = GetParam();
    BandCompressor compressor;
    compressor.prepare (44100.0);
    auto band = signals::makeNoise (300, 2);
    // Loud noise against a -40 dB threshold leaves reduction, envelope and line content behind, so
    // the reset done by the second prepare is observable.
    compressor.process (band, nullptr, makeParameters (-40.0f, 4.0f, 6.0f));
    ASSERT_GT (compressor.gainReductionDb.load(), 0.0f);

    compressor.prepare (c.requestedRate);

    EXPECT_EQ (compressor.sampleRate, c.sampleRate);
    EXPECT_EQ (compressor.delaySamples, c.delaySamples);
    EXPECT_EQ (compressor.delayBuffer.getNumChannels(), 2);
    EXPECT_EQ (compressor.delayBuffer.getNumSamples(), c.delaySamples);
    // Magnitude over the whole line, so every stored sample must be zero.
    EXPECT_EQ (compressor.delayBuffer.getMagnitude (0, c.delaySamples), 0.0f);
    EXPECT_EQ (compressor.envelope, 0.0f);
    EXPECT_EQ (compressor.writePosition, 0);
    EXPECT_EQ (compressor.gainReductionDb.load(), 0.0f);
    EXPECT_EQ (compressor.autoGainDb.load(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Rates, BandCompressorPrepareTest, ::testing::Values (
    PrepareCase { 44100.0, 44100.0, 221 },
    PrepareCase { 48000.0, 48000.0, 240 },
    PrepareCase { 22050.0, 22050.0, 110 },
    PrepareCase { 96000.0, 96000.0, 480 },
    PrepareCase { 0.0, 1.0, 1 },
    PrepareCase { -44100.0, 1.0, 1 },
    PrepareCase { std::numeric_limits<double>::quiet_NaN(), 1.0, 1 },
    PrepareCase { 1536000.0, 1536000.0, 7680 },
    PrepareCase { 1.0e11, 1536000.0, 7680 }, // beyond any interface: run as at 1536000 Hz
    PrepareCase { std::numeric_limits<double>::infinity(), 1536000.0, 7680 }));

//==============================================================================
// With the compressor bypassed a loud band keeps a fixed gain, so the output shows the delay alone.
TEST (BandCompressorTest, LookaheadDelaysByTheLineAndOffPassesUndelayedWhileTheLineFills)
{
    BandCompressor compressor;
    compressor.prepare (defaultRate);
    ASSERT_EQ (compressor.delaySamples, 221);

    // Compressor bypassed with 6 dB band gain, so every output sample is the delayed or undelayed
    // input times 10^(6/20), about 1.995.
    auto parameters = makeParameters (-40.0f, 8.0f, 0.0f, 6.0f, true, true);
    const float gain = std::pow (10.0f, 6.0f * 0.05f);

    constexpr int blockSize = 100;
    // Lookahead switches both ways several times, so continuity across on and off transitions is
    // checked at every block boundary.
    const std::vector<bool> lookaheadPerBlock { true, true, true, false, false, true, true, false, true };
    const auto stream = signals::makeNoise (blockSize * static_cast<int> (lookaheadPerBlock.size()), 2);

    for (size_t block = 0; block < lookaheadPerBlock.size(); ++block)
    {
        const int start = static_cast<int> (block) * blockSize;
        juce::AudioBuffer<float> band (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            band.copyFrom (ch, 0, stream, ch, start, blockSize);

        parameters.lookaheadEnabled = lookaheadPerBlock[block];
        compressor.process (band, nullptr, parameters);

        const int delay = parameters.lookaheadEnabled ? 221 : 0;
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int n = 0; n < blockSize; ++n)
            {
                // The index into the whole stream rather than the block: with lookahead back on in
                // block 5, sample 0 expects stream sample 279, which arrived while lookahead was
                // off. The line therefore keeps filling while lookahead is off.
                const int source = start + n - delay;
                // The first 221 stream samples come out of an empty line as zeros.
                const float expected = source < 0 ? 0.0f : gain * stream.getSample (ch, source);
                ASSERT_FLOAT_EQ (band.getSample (ch, n), expected) << "block " << block << ", channel " << ch << ", sample " << n;
            }
        }
    }

    EXPECT_EQ (compressor.gainReductionDb.load(), 0.0f);
    EXPECT_EQ (compressor.autoGainDb.load(), 0.0f);
}

TEST (BandCompressorTest, OnlyTheFirstTwoChannelsAreDelayed)
{
    for (const int numChannels : { 1, 3, 4 })
    {
        SCOPED_TRACE (numChannels);
        BandCompressor compressor;
        compressor.prepare (defaultRate);

        // Bypassed with zero band gain, so undelayed channels must match the input exactly.
        auto parameters = makeParameters (-18.0f, 4.0f, 6.0f, 0.0f, true, true);
        parameters.lookaheadEnabled = true;
        const auto input = signals::makeNoise (500, numChannels);
        auto band = input;
        compressor.process (band, nullptr, parameters);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            // Channels 2 and 3 pass straight through; only channels 0 and 1 go through the line.
            const int delay = ch < 2 ? 221 : 0;
            for (int n = 0; n < 500; ++n)
                ASSERT_EQ (band.getSample (ch, n), n < delay ? 0.0f : input.getSample (ch, n - delay)) << "channel " << ch << ", sample " << n;
        }

        // A mono band never writes the second line.
        EXPECT_EQ (compressor.delayBuffer.getMagnitude (1, 0, 221) == 0.0f, numChannels == 1);
    }
}

TEST (BandCompressorTest, WritesMarkBandAndLineAsHoldingSignal)
{
    BandCompressor compressor;
    compressor.prepare (defaultRate);
    juce::AudioBuffer<float> band (2, 64);
    band.clear();
    ASSERT_TRUE (band.hasBeenCleared() && compressor.delayBuffer.hasBeenCleared());

    compressor.process (band, nullptr, makeParameters (-18.0f, 4.0f, 6.0f));

    EXPECT_FALSE (band.hasBeenCleared());
    EXPECT_FALSE (compressor.delayBuffer.hasBeenCleared());
}

TEST (BandCompressorTest, EmptyBlockChangesNothing)
{
    BandCompressor compressor;
    compressor.prepare (defaultRate);
    auto loud = signals::makeNoise (1000, 2);
    compressor.process (loud, nullptr, makeParameters (-40.0f, 4.0f, 6.0f));

    const float reductionDb = compressor.gainReductionDb.load();
    const float makeUpDb = compressor.autoGainDb.load();
    const float envelope = compressor.envelope;
    const int writePosition = compressor.writePosition;
    ASSERT_GT (reductionDb, 0.0f);

    juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 64);
    // A silent key would pull the envelope down if it were read, so an unchanged envelope shows
    // neither empty call processed anything.
    const auto detector = signals::makeConstant (64, 1, 0.0f);
    compressor.process (noSamples, &detector, makeParameters (-40.0f, 4.0f, 6.0f));
    compressor.process (noChannels, &detector, makeParameters (-40.0f, 4.0f, 6.0f));

    EXPECT_EQ (compressor.gainReductionDb.load(), reductionDb);
    EXPECT_EQ (compressor.autoGainDb.load(), makeUpDb);
    EXPECT_EQ (compressor.envelope, envelope);
    EXPECT_EQ (compressor.writePosition, writePosition);
}

TEST (BandCompressorTest, UnpreparedCompressorLeavesTheBandAlone)
{
    BandCompressor compressor;
    const auto input = signals::makeNoise (64, 2);
    auto band = input;
    // No prepare, yet +6 dB band gain and a low threshold; the band must still come back
    // bit-for-bit unchanged.
    compressor.process (band, nullptr, makeParameters (-40.0f, 4.0f, 6.0f, 6.0f));

    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < 64; ++n)
            ASSERT_EQ (band.getSample (ch, n), input.getSample (ch, n));
}

//==============================================================================
enum class Detector
{
    none,
    loud,
    silent,
    noChannels,
    // Four key channels, only the last one non-silent, at -1.
    loudOnLastOfFour,
    // One sample shorter than the band.
    tooShort
};

struct DetectorCase
{
    const char* name;
    float bandLevelDb;
    Detector detector;
    float reductionDb;
};

void PrintTo (const DetectorCase& c, std::ostream* os) { *os << c.name; }

class BandCompressorDetectorTest : public ::testing::TestWithParam<DetectorCase> {};

TEST_P (BandCompressorDetectorTest, ReductionFollowsTheChosenDetector)
{
    const auto& c = GetParam();
    constexpr int numSamples = 512;
    BandCompressor compressor;
    compressor.prepare (defaultRate);

    auto band = signals::makeConstant (numSamples, 2, signals::dbToGain (c.bandLevelDb));
    juce::AudioBuffer<float> detector;

    switch (c.detector)
    {
        case Detector::none:             break;
        case Detector::loud:             detector = signals::makeConstant (numSamples, 2, 1.0f); break;
        case Detector::silent:           detector = signals::makeConstant (numSamples, 2, 0.0f); break;
        // Samples but no channels.
        case Detector::noChannels:       detector.setSize (0, numSamples); break;
        case Detector::loudOnLastOfFour: detector = signals::makeConstant (numSamples, 4, 0.0f);
                                         juce::FloatVectorOperations::fill (detector.getWritePointer (3), -1.0f, numSamples);
                                         break;
        case Detector::tooShort:         detector = signals::makeConstant (numSamples - 1, 2, 1.0f); break;
    }

    compressor.process (band, c.detector == Detector::none ? nullptr : &detector, makeParameters (-18.0f, 4.0f, 6.0f));

    EXPECT_NEAR (compressor.gainReductionDb.load(), c.reductionDb, 1.0e-3f);
}

// A full-scale key gives 13.5 dB on the default curve and a silent one 0 dB, whatever the band
// holds. A key with no channels or too few samples is ignored, and the band is measured instead.
// The -1 on the fourth channel shows the key is linked across all its channels and its sign is
// ignored.
INSTANTIATE_TEST_SUITE_P (Keys, BandCompressorDetectorTest, ::testing::Values (
    DetectorCase { "selfLoud",               0.0f, Detector::none, 13.5f },
    DetectorCase { "selfQuiet",            -40.0f, Detector::none, 0.0f },
    DetectorCase { "quietBandLoudKey",     -40.0f, Detector::loud, 13.5f },
    DetectorCase { "loudBandSilentKey",      0.0f, Detector::silent, 0.0f },
    DetectorCase { "keyWithoutChannels",     0.0f, Detector::noChannels, 13.5f },
    DetectorCase { "keyLinkedAcrossChannels", -40.0f, Detector::loudOnLastOfFour, 13.5f },
    DetectorCase { "shortKeyFallsBackToSelf", -40.0f, Detector::tooShort, 0.0f }),
    CaseName());

//==============================================================================
TEST (BandCompressorTest, SilenceAfterSignalDecaysAndStaysFinite)
{
    BandCompressor compressor;
    compressor.prepare (defaultRate);

    // A 10:1 ratio against a -30 dB threshold, with lookahead on, so 40 noise blocks drive
    // reduction past 10 dB before the silence starts.
    auto parameters = makeParameters (-30.0f, 10.0f, 6.0f, 6.0f);
    parameters.attackMs = 5.0f;
    parameters.releaseMs = 120.0f;
    parameters.lookaheadEnabled = true;

    constexpr int blockSize = 512;
    for (int block = 0; block < 40; ++block)
    {
        // Distinct seeds per block, so the signal is not one repeated block.
        auto band = signals::makeNoise (blockSize, 2, block + 1);
        compressor.process (band, nullptr, parameters);
        ASSERT_TRUE (signals::allFinite (band));
    }

    ASSERT_GT (compressor.gainReductionDb.load(), 10.0f);

    float previousReductionDb = compressor.gainReductionDb.load();
    for (int block = 0; block < 400; ++block) // about 4.6 s of silence
    {
        juce::AudioBuffer<float> band (2, blockSize);
        band.clear();
        compressor.process (band, nullptr, parameters);

        ASSERT_TRUE (signals::allFinite (band)) << "block " << block;
        // Reduction may only fall while the key is silent; the release never lets it climb back.
        ASSERT_LE (compressor.gainReductionDb.load(), previousReductionDb) << "block " << block;
        previousReductionDb = compressor.gainReductionDb.load();

        // Only the lookahead line's last 221 samples of signal come out after the signal stops.
        const int silentFrom = block == 0 ? 221 : 0;
        ASSERT_EQ (band.getMagnitude (silentFrom, blockSize - silentFrom), 0.0f) << "block " << block;
        if (block == 0)
        {
            ASSERT_GT (band.getMagnitude (0, 221), 0.0f);
        }
    }

    // 400 blocks are about 38 release time constants of 120 ms, leaving roughly e^-38 of the
    // envelope, far below the knee, so both meters must read exactly zero.
    EXPECT_EQ (compressor.gainReductionDb.load(), 0.0f);
    EXPECT_EQ (compressor.autoGainDb.load(), 0.0f);
    EXPECT_TRUE (std::isfinite (compressor.envelope));
    EXPECT_LT (compressor.envelope, 1.0e-6f);
}
