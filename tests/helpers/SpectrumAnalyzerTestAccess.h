#pragma once

#include "editor/SpectrumAnalyzer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <vector>

/** Reaches the analyzer's private timer, analysis state and drag state. One definition for
    every test file, since the analyzer names this struct as its friend. */
struct SpectrumAnalyzerTestAccess
{
    static void tick (SpectrumAnalyzer& analyzer) { analyzer.timerCallback(); }

    static void analyseInput (SpectrumAnalyzer& analyzer, const float* block)
    {
        analyzer.analyseBlock (block, analyzer.inputCurve);
    }

    static void analyseOutput (SpectrumAnalyzer& analyzer, const float* block)
    {
        analyzer.analyseBlock (block, analyzer.outputCurve);
    }

    static juce::dsp::WindowingFunction<float>& window (SpectrumAnalyzer& analyzer) { return analyzer.hannWindow; }
    static const float* inputSmoothed (const SpectrumAnalyzer& analyzer) { return analyzer.inputSmoothed; }
    static const float* outputSmoothed (const SpectrumAnalyzer& analyzer) { return analyzer.outputSmoothed; }
    static const float* inputBlock (const SpectrumAnalyzer& analyzer) { return analyzer.inputBlock; }
    static const float* outputBlock (const SpectrumAnalyzer& analyzer) { return analyzer.outputBlock; }
    static const juce::Path& inputCurve (const SpectrumAnalyzer& analyzer) { return analyzer.inputCurve; }
    static const juce::Path& outputCurve (const SpectrumAnalyzer& analyzer) { return analyzer.outputCurve; }

    static int dragSplit (const SpectrumAnalyzer& analyzer) { return analyzer.dragSplit; }
    static int dragBand (const SpectrumAnalyzer& analyzer) { return analyzer.dragBand; }
    static bool dragGestureActive (const SpectrumAnalyzer& analyzer) { return analyzer.dragGestureActive; }
};

namespace spectrumtest
{
    constexpr int blockSize = 4096;

    /** A block of a sine of the given amplitude at the given frequency. */
    inline std::vector<float> makeSineBlock (double frequencyHz, double sampleRate, float amplitude = 1.0f)
    {
        std::vector<float> block (blockSize);

        for (size_t n = 0; n < block.size(); ++n)
            block[n] = amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequencyHz
                                                                 * static_cast<double> (n) / sampleRate));

        return block;
    }

    /** The points of a path, in order (every element of the analyzer's curves is one point). */
    inline std::vector<juce::Point<float>> pathPoints (const juce::Path& path)
    {
        std::vector<juce::Point<float>> points;

        for (juce::Path::Iterator it (path); it.next();)
            points.emplace_back (it.x1, it.y1);

        return points;
    }
}
