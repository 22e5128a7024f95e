/*
 * Splits a signal into bands with a cascade: at each split, in ascending order, a crossover sends
 * its low output to a band and its high output on to the next split, and the last high output is
 * the top band. Each low band then passes allpass filters at every higher split frequency, so all
 * bands carry the same phase shift and sum back to a flat response. prepare() must run first;
 * process() sets every cutoff anew each block.
 */
#include "BandSplitter.h"

#include "ProcessingRate.h"

void BandSplitter::prepare (const juce::dsp::ProcessSpec& spec)
{
    // A rate of 0 would make every cutoff ratio infinite and the filters' coefficients NaN; the
    // ceiling keeps the cutoff cap in process() within float's range.
    sampleRate = processingRateFor (spec.sampleRate);
    preparedChannels = static_cast<int> (spec.numChannels);

    const juce::dsp::ProcessSpec filterSpec { sampleRate, spec.maximumBlockSize, spec.numChannels };

    for (auto& crossover : crossoverFilters)
        crossover.prepare (filterSpec);

    for (auto& row : allpassFilters)
    {
        for (auto& allpass : row)
        {
            allpass.setType (juce::dsp::LinkwitzRileyFilterType::allpass);
            allpass.prepare (filterSpec);
        }
    }
}

void BandSplitter::process (const juce::dsp::AudioBlock<float>& input,
                            const float* splitFrequencies,
                            int numSplits,
                            juce::AudioBuffer<float>* bandBuffers) noexcept
{
    const int k = juce::jlimit (0, maxSplits, numSplits);
    const int numChannels = static_cast<int> (input.getNumChannels());
    const int numSamples = static_cast<int> (input.getNumSamples());

    for (int band = 0; band <= k; ++band)
        bandBuffers[band].setSize (numChannels, numSamples, false, false, true);

    // Just below Nyquist: 0.49 * 44100 = 21609 Hz.
    const auto cap = static_cast<float> (0.49 * sampleRate);

    for (int position = 0; position < k; ++position)
    {
        const float f = splitFrequencies[position];
        const float cutoffHz = f < 1.0f ? 1.0f : (f < cap ? f : cap);

        crossoverFilters[position].setCutoffFrequency (cutoffHz);

        // Only rows below a position use its allpass, so row l runs columns l + 1 to k - 1.
        for (int row = 0; row < position; ++row)
            allpassFilters[row][position].setCutoffFrequency (cutoffHz);
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* in = input.getChannelPointer (static_cast<size_t> (ch));
        float* out[maxBands] {};

        for (int band = 0; band <= k; ++band)
            out[band] = bandBuffers[band].getWritePointer (ch);

        if (numSamples == 0)
            continue;

        // With no split the single band is the input as it came.
        if (k == 0)
        {
            juce::FloatVectorOperations::copy (out[0], in, numSamples);
            continue;
        }

        if (ch >= preparedChannels)
        {
            for (int band = 0; band <= k; ++band)
                juce::FloatVectorOperations::clear (out[band], numSamples);

            continue;
        }

        for (int n = 0; n < numSamples; ++n)
        {
            float x = in[n];

            for (int l = 0; l < k; ++l)
            {
                float low = 0.0f;
                float high = 0.0f;
                crossoverFilters[l].processSample (ch, x, low, high);

                float y = low;

                // With three splits, band 0 passes allpasses at splits 1 and 2, band 1 at split 2
                // and band 2 at none.
                for (int j = l + 1; j < k; ++j)
                    y = allpassFilters[l][j].processSample (ch, y);

                out[l][n] = y;
                x = high;
            }

            out[k][n] = x;
        }
    }
}
