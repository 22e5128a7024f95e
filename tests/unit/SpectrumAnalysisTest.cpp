/*
 * Unit tests for the spectrum analyser, which they drive through SpectrumAnalyzerTestAccess to
 * reach its window, per-bin smoothed magnitudes, curves, blocks and timer tick. Blocks go into
 * analyseInput or analyseOutput, which update a smoothed per-bin record with peak hold and decay;
 * each curve is then rebuilt with one point per plot column. Other tests check the plot and header
 * layout, the maps between frequency, gain, spectrum dB and pixels, and the frequency labels. The
 * last test checks how the timer takes finished blocks from the processor's input and output
 * spectrum records, guarded by their blockReady flags.
 */
#include <gtest/gtest.h>

#include "helpers/SpectrumAnalyzerTestAccess.h"
#include "processor/VarnotteAudioProcessor.h"

#include <algorithm>
#include <cmath>

using Access = SpectrumAnalyzerTestAccess;
using spectrumtest::blockSize;
using spectrumtest::makeSineBlock;
using spectrumtest::pathPoints;

namespace
{
    // The display's size in the editor's design frame.
    constexpr int displayWidth = 871;
    constexpr int displayHeight = 318;
    constexpr double defaultRate = 44100.0;

    // Centre frequency of an FFT bin: bin 93 at 44.1 kHz with a 4096-sample block is 93 * 44100 /
    // 4096, about 1001.3 Hz, so a sine there falls exactly on the bin.
    double binFrequency (int bin, double sampleRate) { return bin * sampleRate / blockSize; }

    // Converts a linear amplitude to dB; 0.76 gives about -2.38 dB.
    float toDb (float linear) { return 20.0f * std::log10 (linear); }

    // The shared fixture sizes the analyser to the display, which gives a plot area of (28, 48,
    // 805, 248) that many later expected values rely on.
    struct SpectrumAnalysisTest : public ::testing::Test
    {
        SpectrumAnalysisTest() { analyzer.setSize (displayWidth, displayHeight); }

        VarnotteAudioProcessor processor;
        SpectrumAnalyzer analyzer { processor };
    };
}

//==============================================================================
TEST_F (SpectrumAnalysisTest, WindowIsSymmetricHannScaledToSumToBlockSize)
{
    // Windowing a block of ones leaves the window table itself in the vector.
    std::vector<float> ones (blockSize, 1.0f);
    Access::window (analyzer).multiplyWithWindowingTable (ones.data(), ones.size());

    double sum = 0.0;

    for (const auto w : ones)
        sum += w;

    // An unscaled symmetric Hann of 4096 points sums to (4096 - 1) / 2 = 2047.5, so scaling by
    // 4096 / 2047.5 makes the sum equal the block size.
    EXPECT_NEAR (sum, 4096.0, 0.05);
    EXPECT_FLOAT_EQ (ones.front(), 0.0f);
    EXPECT_FLOAT_EQ (ones.back(), 0.0f);
    // The symmetric window's peak falls between the two middle samples, so they must match.
    EXPECT_NEAR (ones[2047], ones[2048], 1.0e-5f);
    // Symmetric Hann peaks at 1 before scaling; the scaling is 4096 / 2047.5.
    EXPECT_NEAR (ones[2048], 4096.0f / 2047.5f, 1.0e-3f);
}

TEST_F (SpectrumAnalysisTest, SineCentredOnBinReadsFullScale)
{
    // Bins spread from low to near the top of the spectrum, each centred exactly so no energy
    // leaks to neighbours.
    for (const int bin : { 5, 93, 464, 929, 1857 })
    {
        SCOPED_TRACE ("bin " + std::to_string (bin));
        // A fresh pair is built for each bin because the smoothed record keeps the peak held from
        // earlier blocks, which would hide the new one.
        VarnotteAudioProcessor freshProcessor;
        SpectrumAnalyzer freshAnalyzer (freshProcessor);
        freshAnalyzer.setSize (displayWidth, displayHeight);

        const auto block = makeSineBlock (binFrequency (bin, defaultRate), defaultRate);
        Access::analyseInput (freshAnalyzer, block.data());

        const auto* smoothed = Access::inputSmoothed (freshAnalyzer);
        // A unit-amplitude sine reading 0 dB shows the window scaling and FFT normalisation cancel
        // to full scale.
        EXPECT_NEAR (toDb (smoothed[bin]), 0.0f, 0.05f);
        EXPECT_LT (toDb (smoothed[bin + 3]), -30.0f); // well outside the window's main lobe
        EXPECT_EQ (*std::max_element (smoothed, smoothed + 2048), smoothed[bin]);

        // The curve's highest point lies in the column of the sine's frequency.
        const auto points = pathPoints (Access::inputCurve (freshAnalyzer));
        const auto peak = std::min_element (points.begin(), points.end(),
                                            [] (auto a, auto b) { return a.y < b.y; });
        const auto expectedX = freshAnalyzer.frequencyToX (static_cast<float> (binFrequency (bin, defaultRate)));
        // 1.5 pixels of tolerance allows for the curve sampling whole columns rather than the
        // exact bin frequency.
        EXPECT_NEAR (peak->x, expectedX, 1.5f);
    }
}

TEST_F (SpectrumAnalysisTest, PeakHoldKeepsLargerValuesAndDecaysOtherwise)
{
    struct Case { const char* name; float firstAmplitude; float secondAmplitude; bool secondWins; };
    // The third case shows the held value is compared undecayed: 0.9 exceeds the decayed 0.76 yet
    // still loses to the held 1.0, and an equal value also loses.
    const Case cases[] { { "louder block replaces", 0.5f, 1.0f, true },
                         { "equal value decays", 1.0f, 1.0f, false },
                         { "slightly quieter block still decays the held value", 1.0f, 0.9f, false } };

    constexpr int bin = 93;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VarnotteAudioProcessor freshProcessor;
        SpectrumAnalyzer freshAnalyzer (freshProcessor);
        freshAnalyzer.setSize (displayWidth, displayHeight);

        const auto first = makeSineBlock (binFrequency (bin, defaultRate), defaultRate, c.firstAmplitude);
        const auto second = makeSineBlock (binFrequency (bin, defaultRate), defaultRate, c.secondAmplitude);

        // Each case records the held value after one block, then checks what the second block does
        // to it.
        Access::analyseOutput (freshAnalyzer, first.data());
        const auto held = Access::outputSmoothed (freshAnalyzer)[bin];
        Access::analyseOutput (freshAnalyzer, second.data());
        const auto after = Access::outputSmoothed (freshAnalyzer)[bin];

        if (c.secondWins)
            EXPECT_NEAR (after, c.secondAmplitude, 0.01f);
        else
            EXPECT_FLOAT_EQ (after, held * 0.76f);

        // The input side is a separate record.
        EXPECT_EQ (Access::inputSmoothed (freshAnalyzer)[bin], 0.0f);
    }
}

TEST_F (SpectrumAnalysisTest, StoppedSignalReachesFloorAfterThirtyOneBlocks)
{
    const auto sine = makeSineBlock (binFrequency (93, defaultRate), defaultRate);
    const std::vector<float> silence (blockSize, 0.0f);
    // -72 dB is the bottom of the spectrum scale, so its y is the plot's bottom edge.
    const auto floorY = analyzer.spectrumDbToY (-72.0f);

    Access::analyseInput (analyzer, sine.data());

    const auto highestPoint = [this]
    {
        const auto points = pathPoints (Access::inputCurve (analyzer));
        return std::min_element (points.begin(), points.end(), [] (auto a, auto b) { return a.y < b.y; })->y;
    };

    for (int blocks = 1; blocks <= 30; ++blocks)
        Access::analyseInput (analyzer, silence.data());

    // Thirty decays give 30 * -2.38, about -71.5 dB, still just above the -72 dB floor, so the
    // curve is not yet flat on the bottom.
    EXPECT_NEAR (toDb (Access::inputSmoothed (analyzer)[93]), 30.0f * toDb (0.76f), 0.1f);
    EXPECT_LT (highestPoint(), floorY);

    // The thirty-first decay reaches about -73.9 dB, which the curve clamps to the floor.
    Access::analyseInput (analyzer, silence.data());
    EXPECT_FLOAT_EQ (highestPoint(), floorY);
}

TEST_F (SpectrumAnalysisTest, CurveHasOnePointPerPlotColumn)
{
    const auto block = makeSineBlock (1000.0, defaultRate);
    Access::analyseInput (analyzer, block.data());

    const auto points = pathPoints (Access::inputCurve (analyzer));
    // Columns run from x 28 to 833 inclusive, which is 806 points for a plot 805 pixels wide.
    ASSERT_EQ (points.size(), 806u);

    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_FLOAT_EQ (points[i].x, 28.0f + static_cast<float> (i));
        // y stays within the plot, from its top at 48 to its bottom at 296, for any magnitude.
        EXPECT_GE (points[i].y, 48.0f);
        EXPECT_LE (points[i].y, 296.0f);
    }
}

TEST_F (SpectrumAnalysisTest, DegenerateSizesGiveFinitePoints)
{
    const auto block = makeSineBlock (1000.0, defaultRate);

    // Zero size, a size smaller than the margins, and a width of 29 that leaves a one-pixel plot
    // all must still give a non-empty curve without NaN or infinity.
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (50, 40), juce::Point<int> (29, 500) })
    {
        SCOPED_TRACE (size.toString());
        analyzer.setSize (size.x, size.y);
        Access::analyseInput (analyzer, block.data());

        const auto points = pathPoints (Access::inputCurve (analyzer));
        ASSERT_FALSE (points.empty());

        for (const auto p : points)
            EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y));
    }
}

TEST_F (SpectrumAnalysisTest, TopColumnsReadTheLastBinAtLowSampleRates)
{
    // At 32 kHz the Nyquist frequency of 16 kHz is below the plot's 20 kHz top, so the top columns
    // have no bin of their own.
    processor.setRateAndBufferSizeDetails (32000.0, 512);
    // Bin 2047 at 32 kHz is about 15992 Hz, the last bin below Nyquist.
    const auto block = makeSineBlock (binFrequency (2047, 32000.0), 32000.0);
    Access::analyseInput (analyzer, block.data());

    const auto points = pathPoints (Access::inputCurve (analyzer));
    const auto lastBinY = analyzer.spectrumDbToY (toDb (Access::inputSmoothed (analyzer)[2047]));

    // 16 kHz (bin 2048 at 32 kHz) is where the plot runs past the last bin.
    const auto firstClampedX = analyzer.frequencyToX (16000.0f) + 1.0f;

    // One pixel past the 16 kHz column allows for the column that holds 16 kHz itself rounding
    // onto an interpolated value.
    for (const auto p : points)
    {
        if (p.x > firstClampedX)
        {
            EXPECT_FLOAT_EQ (p.y, lastBinY) << "x " << p.x;
        }
    }
}

TEST_F (SpectrumAnalysisTest, UnpreparedProcessorAnalysesAt44100)
{
    // A reference processor prepared at 44.1 kHz, compared with the fixture's unprepared processor
    // whose sample rate reads 0.
    VarnotteAudioProcessor preparedProcessor;
    preparedProcessor.setRateAndBufferSizeDetails (defaultRate, 512);
    SpectrumAnalyzer reference (preparedProcessor);
    reference.setSize (displayWidth, displayHeight);

    const auto block = makeSineBlock (3000.0, defaultRate);
    Access::analyseInput (analyzer, block.data());
    Access::analyseInput (reference, block.data());

    ASSERT_EQ (processor.getSampleRate(), 0.0);
    // Identical curves show that a zero sample rate is treated as 44.1 kHz rather than dividing by
    // zero.
    EXPECT_TRUE (Access::inputCurve (analyzer) == Access::inputCurve (reference));
}

//==============================================================================
TEST_F (SpectrumAnalysisTest, PlotAndHeaderAreas)
{
    struct Case { int width; int height; juce::Rectangle<float> plot; };
    // Small sizes clamp the plot: at 50 x 40 the top stops at the height 40, at width 20 the left
    // stops at 20, and width and height never go negative.
    const Case cases[] { { 871, 318, { 28.0f, 48.0f, 805.0f, 248.0f } },
                         { 50, 40, { 28.0f, 40.0f, 0.0f, 0.0f } },
                         { 20, 60, { 20.0f, 48.0f, 0.0f, 0.0f } },
                         { 0, 0, { 0.0f, 0.0f, 0.0f, 0.0f } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        analyzer.setSize (c.width, c.height);
        EXPECT_EQ (analyzer.getPlotArea(), c.plot);
        // The header always spans the plot's x and width, 34 pixels high at the top.
        EXPECT_EQ (analyzer.getHeaderArea(), juce::Rectangle<float> (c.plot.getX(), 0.0f, c.plot.getWidth(), 34.0f));
    }
}

TEST_F (SpectrumAnalysisTest, CoordinateMaps)
{
    struct Case { const char* name; float value; float expected; };

    // Runs one map over its cases, tracing each by map name and case name.
    const auto check = [] (const char* mapName, const std::vector<Case>& cases, auto&& map, float tolerance)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (mapName) + ": " + c.name);
            EXPECT_NEAR (map (c.value), c.expected, tolerance);
        }
    };

    // Plot (28, 48, 805, 248): right 833, bottom 296, middle 172.
    check ("frequencyToX",
           { { "below range", 10.0f, 28.0f }, { "20 Hz", 20.0f, 28.0f }, { "geometric middle", 632.456f, 430.5f },
             { "20 kHz", 20000.0f, 833.0f }, { "above range", 30000.0f, 833.0f } },
           [this] (float v) { return analyzer.frequencyToX (v); }, 0.01f);

    // The inverse of frequencyToX on the log scale, clamped to 20 Hz and 20 kHz outside the plot.
    check ("xToFrequency",
           { { "left of plot", 0.0f, 20.0f }, { "plot left", 28.0f, 20.0f }, { "plot middle", 430.5f, 632.456f },
             { "plot right", 833.0f, 20000.0f }, { "right of plot", 900.0f, 20000.0f } },
           [this] (float v) { return analyzer.xToFrequency (v); }, 0.05f);

    // Gain is linear over plus or minus 24 dB across the 248-pixel height, so 0 dB lands on the
    // middle at y 172 and values past the range clamp.
    check ("gainDbToY",
           { { "0 dB", 0.0f, 172.0f }, { "+24 dB", 24.0f, 48.0f }, { "+30 dB", 30.0f, 48.0f },
             { "-24 dB", -24.0f, 296.0f }, { "-40 dB", -40.0f, 296.0f } },
           [this] (float v) { return analyzer.gainDbToY (v); }, 1.0e-4f);

    check ("yToGainDb",
           { { "above plot", 10.0f, 24.0f }, { "plot top", 48.0f, 24.0f }, { "middle", 172.0f, 0.0f },
             { "plot bottom", 296.0f, -24.0f }, { "below plot", 318.0f, -24.0f } },
           [this] (float v) { return analyzer.yToGainDb (v); }, 1.0e-4f);

    // The spectrum scale runs from -72 to +12 dB, so -30 dB, 42 dB above the floor out of 84,
    // lands on the middle row.
    check ("spectrumDbToY",
           { { "-90 dB", -90.0f, 296.0f }, { "-72 dB", -72.0f, 296.0f }, { "-30 dB", -30.0f, 172.0f },
             { "+12 dB", 12.0f, 48.0f }, { "+20 dB", 20.0f, 48.0f } },
           [this] (float v) { return analyzer.spectrumDbToY (v); }, 1.0e-4f);

    // Steps of 0.75 dB across the whole range check that the gain maps are exact inverses.
    for (float db = -24.0f; db <= 24.0f; db += 0.75f)
        EXPECT_NEAR (analyzer.yToGainDb (analyzer.gainDbToY (db)), db, 1.0e-4f) << db << " dB";
}

TEST (FormatFrequency, Texts)
{
    // Below 1 kHz the text is whole hertz; 999.6 rounds to "1000 Hz", so the unit is chosen from
    // the unrounded value, and from 1 kHz it shows kHz with two decimals.
    const std::pair<float, const char*> cases[] { { 20.0f, "20 Hz" },         { 632.456f, "632 Hz" },
                                                  { 999.4f, "999 Hz" },       { 999.6f, "1000 Hz" },
                                                  { 1000.0f, "1.00 kHz" },    { 1228.8f, "1.23 kHz" },
                                                  { 12500.0f, "12.50 kHz" },  { 20000.0f, "20.00 kHz" } };

    for (const auto& [hz, text] : cases)
        EXPECT_EQ (formatFrequency (hz), juce::String (text)) << hz;
}

//==============================================================================
TEST_F (SpectrumAnalysisTest, TimerTakesReadyBlocksOnly)
{
    const auto sine = makeSineBlock (1000.0, defaultRate);
    // The output block is filled but its blockReady stays false, so the tick must ignore it.
    std::copy (sine.begin(), sine.end(), processor.inputSpectrum.block);
    processor.inputSpectrum.blockReady.store (true);
    std::copy (sine.begin(), sine.end(), processor.outputSpectrum.block);

    // The tick copies each ready block, clears its flag, and analyses it into that side's curve.
    Access::tick (analyzer);

    EXPECT_FALSE (processor.inputSpectrum.blockReady.load());
    EXPECT_TRUE (std::equal (sine.begin(), sine.end(), Access::inputBlock (analyzer)));
    EXPECT_EQ (pathPoints (Access::inputCurve (analyzer)).size(), 806u);

    // The output record had no finished block: nothing was copied or analysed.
    EXPECT_FALSE (processor.outputSpectrum.blockReady.load());
    EXPECT_TRUE (std::all_of (Access::outputBlock (analyzer), Access::outputBlock (analyzer) + blockSize,
                              [] (float v) { return v == 0.0f; }));
    EXPECT_TRUE (Access::outputCurve (analyzer).isEmpty());

    // A tick without new blocks leaves both curves as they were.
    const auto inputBefore = Access::inputCurve (analyzer);
    Access::tick (analyzer);
    EXPECT_TRUE (Access::inputCurve (analyzer) == inputBefore);
    EXPECT_TRUE (Access::outputCurve (analyzer).isEmpty());

    // Setting the flag now makes the tick take the output block written earlier, while the input
    // curve stays as it was.
    processor.outputSpectrum.blockReady.store (true);
    Access::tick (analyzer);
    EXPECT_FALSE (processor.outputSpectrum.blockReady.load());
    EXPECT_EQ (pathPoints (Access::outputCurve (analyzer)).size(), 806u);
    EXPECT_TRUE (Access::inputCurve (analyzer) == inputBefore);
}
