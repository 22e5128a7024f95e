/*
 * Turns the processor's input and output sample blocks into two peak-held spectrum curves, and
 * maps frequency, band gain and spectrum level onto the plot. A 33 ms timer takes any finished
 * block from each hand-over record. It windows and transforms that block, keeps a decaying peak
 * per bin and rebuilds the matching path, then repaints. The coordinate helpers recompute the plot
 * from the current bounds on every call, so they stay right after a resize without cached state.
 */
#include "SpectrumAnalyzer.h"

#include "processor/ProcessingRate.h"
#include "processor/VarnotteAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
    // A 4096-sample transform gives 2048 usable bins; the block, transform and peak arrays in the
    // header are sized to match these values.
    constexpr int fftOrder = 12;
    constexpr int fftSize = 1 << fftOrder;
    constexpr int numBins = fftSize / 2;

    // The plot spans 20 Hz to 20 kHz, a ratio of 1000, which is why the mappings below raise 1000
    // to the horizontal fraction.
    constexpr float lowestFrequencyHz = 20.0f;
    constexpr float highestFrequencyHz = 20000.0f;
    constexpr float bandGainFloorDb = -24.0f;
    constexpr float bandGainCeilingDb = 24.0f;
    constexpr float spectrumFloorDb = -72.0f;
    constexpr float spectrumCeilingDb = 12.0f;
    // Per analysed block, a bin that gets no louder keeps 0.76 of its held value: 0.5 becomes
    // 0.38, then about 0.289.
    constexpr float peakDecayFactor = 0.76f;
    constexpr double fallbackSampleRate = 44100.0;

    float clampTo (float value, float lowest, float highest) noexcept
    {
        return value < lowest ? lowest : (value > highest ? highest : value);
    }

    /** Copies a finished block out of the hand-over record; false when none was waiting. */
    bool takeBlock (SpectrumFifo& record, float* destination) noexcept
    {
        // The acquire load makes block contents written before a matching release store of the
        // flag visible to the copy that follows.
        if (! record.blockReady.load (std::memory_order_acquire))
            return false;

        std::copy (record.block, record.block + fftSize, destination);
        // Only now may the audio thread write the next block into the record.
        record.blockReady.store (false, std::memory_order_release);
        return true;
    }
}

//==============================================================================
juce::String formatFrequency (float hz)
{
    // At or above 1000 Hz it shows two decimals in kHz, so 1500 gives "1.50 kHz"; below that the
    // value is rounded, so 999.6 reads "1000 Hz".
    if (hz >= 1000.0f)
        return juce::String (static_cast<double> (hz / 1000.0f), 2) + " kHz";

    return juce::String (juce::roundToInt (hz)) + " Hz";
}

//==============================================================================
SpectrumAnalyzer::SpectrumAnalyzer (VarnotteAudioProcessor& processor)
    : audioProcessor (processor),
      fft (fftOrder),
      hannWindow (static_cast<size_t> (fftSize), juce::dsp::WindowingFunction<float>::hann, true)
{
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    startTimer (33);
}

SpectrumAnalyzer::~SpectrumAnalyzer()
{
    stopTimer();
    // Closing the editor in the middle of a level-line drag must not leave the host's gesture open.
    releaseDrag();
}

//==============================================================================
void SpectrumAnalyzer::timerCallback()
{
    // Each side is analysed on its own; a side with no new block keeps its previous curve and
    // peaks, though the repaint still happens.
    if (takeBlock (audioProcessor.inputSpectrum, inputBlock))
        analyseBlock (inputBlock, inputCurve);

    if (takeBlock (audioProcessor.outputSpectrum, outputBlock))
        analyseBlock (outputBlock, outputCurve);

    repaint();
}

void SpectrumAnalyzer::analyseBlock (const float* block, juce::Path& curve)
{
    // The buffer is twice the transform size, as the frequency-only transform needs; zeroing it
    // all clears the upper half left by the previous call.
    std::fill (std::begin (fftData), std::end (fftData), 0.0f);
    std::copy (block, block + fftSize, fftData);
    hannWindow.multiplyWithWindowingTable (fftData, static_cast<size_t> (fftSize));
    fft.performFrequencyOnlyForwardTransform (fftData, false);

    // The peak memory is chosen by the path being built: the input path uses the input array, and
    // any other path uses the output array.
    float* const smoothed = (&curve == &inputCurve) ? inputSmoothed : outputSmoothed;

    for (int bin = 0; bin < numBins; ++bin)
    {
        // Twice the magnitude over the transform size: a full-scale sine on a bin reads 1.
        const auto magnitude = (fftData[bin] + fftData[bin]) * (1.0f / static_cast<float> (fftSize));
        smoothed[bin] = magnitude > smoothed[bin] ? magnitude : smoothed[bin] * peakDecayFactor;
    }

    const auto plot = getPlotArea();
    const auto plotX = plot.getX();
    const auto plotW = plot.getWidth();

    auto sampleRate = audioProcessor.getSampleRate();

    // The negated comparison also sends a NaN rate to the fallback, not just zero or negative
    // rates.
    if (! (sampleRate > 0.0))
        sampleRate = fallbackSampleRate;

    // The bins are read at the rate the processor works at, which also keeps an absurd host
    // rate (+Inf, or beyond float's range) from reaching the float conversion.
    const auto sampleRateHz = static_cast<float> (processingRateFor (sampleRate));

    curve.clear();
    const auto lastColumn = static_cast<int> (plotW);

    for (int column = 0; column <= lastColumn; ++column)
    {
        const auto x = plotX + static_cast<float> (column);
        const auto t0 = clampTo ((x - 0.5f - plotX) / plotW, 0.0f, 1.0f);
        const auto t1 = clampTo ((x + 0.5f - plotX) / plotW, 0.0f, 1.0f);
        // Frequency becomes a fractional bin as f times the transform size over the rate; at a
        // rate of 48000, 1000 Hz lands near bin 85.3.
        const auto b0 = lowestFrequencyHz * std::pow (1000.0f, t0) * static_cast<float> (fftSize) / sampleRateHz;
        const auto b1 = lowestFrequencyHz * std::pow (1000.0f, t1) * static_cast<float> (fftSize) / sampleRateHz;

        float value = 0.0f;

        // With an 805-unit plot at 48000, a column near 20 Hz spans about 0.015 bins and
        // interpolates, while one near 20 kHz spans about 14.7 bins and averages.
        if (b1 - b0 >= 1.0f)
        {
            // The pixel spans whole bins: average them.
            const auto i0 = juce::jlimit (0, numBins - 1, juce::roundToInt (b0));
            const auto i1 = juce::jlimit (0, numBins - 1, juce::roundToInt (b1));
            const auto first = std::min (i0, i1);
            const auto last = std::max (i0, i1);

            float sum = 0.0f;

            for (int bin = first; bin <= last; ++bin)
                sum += smoothed[bin];

            value = sum / static_cast<float> (last - first + 1);
        }
        else
        {
            // Less than one bin per pixel: interpolate between the neighbouring bins.
            const auto centre = clampTo ((b0 + b1) * 0.5f, 0.0f, static_cast<float> (numBins - 1));
            const auto bin = static_cast<int> (centre);
            const auto next = std::min (bin + 1, numBins - 1);
            value = smoothed[bin] + (smoothed[next] - smoothed[bin]) * (centre - static_cast<float> (bin));
        }

        // Amplitude becomes decibels with a -72 dB floor: 0.01 gives -40 dB, and zero, which has
        // no logarithm, goes straight to the floor.
        const auto levelDb = value > 0.0f ? std::max (20.0f * std::log10 (value), spectrumFloorDb)
                                          : spectrumFloorDb;
        const auto y = spectrumDbToY (levelDb);

        if (column == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }
}

//==============================================================================
juce::Rectangle<float> SpectrumAnalyzer::getPlotArea() const
{
    auto area = getLocalBounds().toFloat();
    area.removeFromLeft (28.0f);
    area.removeFromTop (48.0f);
    area.removeFromRight (38.0f);
    area.removeFromBottom (22.0f);
    return area;
}

juce::Rectangle<float> SpectrumAnalyzer::getHeaderArea() const
{
    const auto plot = getPlotArea();
    return { plot.getX(), 0.0f, plot.getWidth(), 34.0f };
}

float SpectrumAnalyzer::frequencyToX (float hz) const
{
    const auto plot = getPlotArea();
    const auto clampedHz = clampTo (hz, lowestFrequencyHz, highestFrequencyHz);
    // Logarithmic: 20 Hz sits at the left edge and 20 kHz at the right. About 632 Hz, the
    // geometric middle, falls halfway across, and out-of-range frequencies pin to an edge.
    return plot.getX() + std::log (clampedHz / lowestFrequencyHz) / std::log (1000.0f) * plot.getWidth();
}

float SpectrumAnalyzer::xToFrequency (float x) const
{
    const auto plot = getPlotArea();
    return lowestFrequencyHz * std::pow (1000.0f, clampTo ((x - plot.getX()) / plot.getWidth(), 0.0f, 1.0f));
}

float SpectrumAnalyzer::gainDbToY (float db) const
{
    const auto plot = getPlotArea();
    const auto bottom = plot.getBottom();
    const auto range = bandGainCeilingDb - bandGainFloorDb;
    // Linear in decibels, with -24 dB at the bottom and +24 at the top, so 0 dB falls in the
    // middle; the top-minus-bottom span is negative because y grows downward.
    return bottom + (plot.getY() - bottom) * (clampTo (db, bandGainFloorDb, bandGainCeilingDb) - bandGainFloorDb) / range;
}

float SpectrumAnalyzer::yToGainDb (float y) const
{
    const auto plot = getPlotArea();
    const auto bottom = plot.getBottom();
    const auto range = bandGainCeilingDb - bandGainFloorDb;
    return clampTo ((y - bottom) * range / (plot.getY() - bottom) + bandGainFloorDb, bandGainFloorDb, bandGainCeilingDb);
}

float SpectrumAnalyzer::spectrumDbToY (float db) const
{
    const auto plot = getPlotArea();
    const auto bottom = plot.getBottom();
    const auto range = spectrumCeilingDb - spectrumFloorDb;
    // The same linear mapping over -72 to +12 dB puts 0 dB at 72/84, about 0.86, of the way up.
    return bottom + (plot.getY() - bottom) * (clampTo (db, spectrumFloorDb, spectrumCeilingDb) - spectrumFloorDb) / range;
}

//==============================================================================
int SpectrumAnalyzer::countActiveSplits() const noexcept
{
    // Splits are one fewer than bands, so a single band gives zero.
    return audioProcessor.getNumBands() - 1;
}

float SpectrumAnalyzer::rawParameterValue (const juce::String& parameterId) const
{
    if (const auto* value = audioProcessor.apvts.getRawParameterValue (parameterId))
        return value->load();

    return 0.0f;
}
