/*
 * Runs the processor with all sixteen bands at four sample rates, from 8 kHz to 384 kHz, to check
 * what depends on the rate. One test drives every band into compression with full-scale noise,
 * with lookahead on; it checks that the output stays finite and that the reported latency matches
 * the lookahead. The other bypasses every band's compressor and gain, then checks that an impulse
 * passes through the summed crossovers with a flat spectrum. SixteenBands sets the bus layout and
 * the split frequencies; each test then sets its own parameters and calls prepareToPlay before
 * processing through SixteenBands::process.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "helpers/ProcessorRig.h"
#include "helpers/Signals.h"

namespace
{
    // Both the block size passed to prepareToPlay and the largest chunk that process hands to
    // processBlock.
    constexpr int blockSize = 512;

    struct RateCase
    {
        double sampleRate;
        // For example, 44100 × 0.005 = 220.5, which rounds to 221.
        int lookaheadSamples; // round (0.005 x rate)
    };

    // Lets gtest print a failing parameter as its rate instead of as raw bytes.
    void PrintTo (const RateCase& c, std::ostream* os) { *os << c.sampleRate << " Hz"; }

    /** A processor with all 16 bands: the 15 splits evenly spaced on a log axis from 30 Hz to
        0.4 x the rate, at most 16 kHz. */
    struct SixteenBands
    {
        SixteenBands (double sampleRate, const juce::AudioChannelSet& mainSet)
        {
            // The layout must be set before prepareToPlay, which each test calls after adjusting
            // parameters.
            const bool laidOut = processor.setBusesLayout (makeLayout (mainSet));
            jassert (laidOut);
            juce::ignoreUnused (laidOut);

            // At 8 kHz the top split is 0.4 × 8000 = 3200 Hz; at 44.1 kHz and above, the 16 kHz
            // cap applies.
            const double highestHz = juce::jmin (16000.0, 0.4 * sampleRate);

            for (int slot = 0; slot < maxSplits; ++slot)
            {
                // The exponent runs from 0 to 1 across the slots, so slot 0 sits at 30 Hz, the
                // last slot at highestHz, and each neighbouring pair has the same frequency ratio.
                const double hz = 30.0 * std::pow (highestHz / 30.0, slot / (maxSplits - 1.0));
                setParameter (processor, splitActiveId (slot), 1.0f);
                setParameter (processor, splitFrequencyId (slot), static_cast<float> (hz));
            }
        }

        /** Runs input through processBlock in 512-sample blocks and returns the main output. */
        juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input)
        {
            juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
            juce::AudioBuffer<float> buffer (input.getNumChannels(), blockSize);
            juce::MidiBuffer midi;

            for (int start = 0; start < input.getNumSamples(); start += blockSize)
            {
                const int n = juce::jmin (blockSize, input.getNumSamples() - start);
                // Resizing without reallocating lets the last, shorter chunk reuse the block's
                // memory; its old contents are overwritten by the copy below.
                buffer.setSize (input.getNumChannels(), n, false, false, true);

                for (int c = 0; c < input.getNumChannels(); ++c)
                    buffer.copyFrom (c, 0, input, c, start, n);

                // The processor keeps its filter and compressor state between calls, so the chunks
                // must go through in order, as one continuous stream.
                processor.processBlock (buffer, midi);

                for (int c = 0; c < input.getNumChannels(); ++c)
                    output.copyFrom (c, start, buffer, c, 0, n);
            }

            return output;
        }

        VarnotteAudioProcessor processor;
    };

    class SampleRateTest : public ::testing::TestWithParam<RateCase> {};
}

//==============================================================================
TEST_P (SampleRateTest, FullScaleNoiseStaysFiniteWithFiveMillisecondsOfLookahead)
{
    const auto rate = GetParam().sampleRate;
    SixteenBands bands (rate, juce::AudioChannelSet::stereo());
    // 1.0 switches lookahead on, which should add the 5 ms of latency checked below.
    setParameter (bands.processor, "lookahead", 1.0f);

    // Low enough that every band compresses, its make-up included.
    for (int band = 0; band < maxBands; ++band)
        setParameter (bands.processor, thresholdId (band), -60.0f);

    // The latency and the band count are only checked after prepareToPlay, which works them out
    // for this rate.
    bands.processor.prepareToPlay (rate, blockSize);
    EXPECT_EQ (bands.processor.getNumBands(), maxBands);
    EXPECT_EQ (bands.processor.getLatencySamples(), GetParam().lookaheadSamples);

    // A quarter second of two-channel noise at full scale, with a fixed seed so that every run
    // gets the same input.
    const auto output = bands.process (signals::makeNoise (static_cast<int> (0.25 * rate), 2, 77, 1.0f));

    EXPECT_TRUE (signals::allFinite (output));
    // Shows that the compressed output is still audible sound, not silence, as well as finite.
    EXPECT_GT (output.getRMSLevel (0, 0, output.getNumSamples()), 0.01f);

    // More than 1 dB of reduction in each band shows that every band, including the one under 30
    // Hz and the one above the top split, received signal and compressed it.
    for (int band = 0; band < maxBands; ++band)
        EXPECT_GT (bands.processor.getBandGainReductionDb (band), 1.0f) << "band " << band;
}

TEST_P (SampleRateTest, NeutralBandsSumFlat)
{
    const auto rate = GetParam().sampleRate;
    // Mono is enough here: the check reads channel 0 only.
    SixteenBands bands (rate, juce::AudioChannelSet::mono());

    for (int band = 0; band < maxBands; ++band)
    {
        setParameter (bands.processor, compressorBypassId (band), 1.0f);
        setParameter (bands.processor, autoGainId (band), 0.0f);
        setParameter (bands.processor, gainId (band), 0.0f);
    }

    bands.processor.prepareToPlay (rate, blockSize);

    // Long enough, at every rate, for the response of the 30 Hz crossover to die away.
    const int fftOrder = static_cast<int> (std::ceil (std::log2 (1.3 * rate)));
    const int length = 1 << fftOrder;
    const auto response = bands.process (signals::makeImpulse (length));
    const auto magnitudes = signals::magnitudeSpectrum (response.getReadPointer (0), length, fftOrder);

    const double binHz = rate / length;
    // At 8 kHz the check stops at 3600 Hz, 0.45 × the rate; at the higher rates it stops at 20
    // kHz.
    const double highestHz = juce::jmin (20000.0, 0.45 * rate);
    const auto deviation = signals::worstDeviationFromFlat (magnitudes, binHz, 20.0, highestHz);

    // Allows at most 0.01 dB of deviation anywhere from 20 Hz to highestHz.
    EXPECT_LE (deviation.worstDb, 0.01f) << "at " << deviation.worstHz << " Hz";
}

INSTANTIATE_TEST_SUITE_P (Rates, SampleRateTest,
                          ::testing::Values (RateCase { 8000.0, 40 },
                                             RateCase { 44100.0, 221 },
                                             RateCase { 192000.0, 960 },
                                             RateCase { 384000.0, 1920 }),
                          [] (const ::testing::TestParamInfo<RateCase>& testInfo)
                          {
                              // Names each instance by its whole rate, as in "44100Hz".
                              return std::to_string (static_cast<int> (testInfo.param.sampleRate)) + "Hz";
                          });
