#pragma once

#include <juce_dsp/juce_dsp.h>

#include "ParameterLayout.h"

/** Cuts a block into up to 16 phase-aligned bands with a cascade of fourth-order
    Linkwitz-Riley crossovers. Filter state belongs to a sorted split position, not to a
    parameter slot. Audio thread only, except prepare().
*/
struct BandSplitter
{
    /** Prepares every crossover and sets up the 15 x 15 allpass filters; clears their state.
        The filters run at processingRateFor (spec.sampleRate): 1 Hz to 1536000 Hz. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Splits input at the first numSplits (clamped to 0..15) ascending frequencies in Hz into
        bandBuffers[0 .. numSplits]; the other band buffers are not touched. Input channels
        beyond the prepared channel count have no filter state: with splits they come out
        silent in every band. */
    void process (const juce::dsp::AudioBlock<float>& input,
                  const float* splitFrequencies,
                  int numSplits,
                  juce::AudioBuffer<float>* bandBuffers) noexcept;

    juce::dsp::LinkwitzRileyFilter<float> crossoverFilters[maxSplits]; // [split position]

    // [band row][split position]. Every band but the top one has a row: one band per split
    // below the top, so there are as many rows as split positions.
    juce::dsp::LinkwitzRileyFilter<float> allpassFilters[maxSplits][maxSplits];
    double sampleRate = 44100.0;
    int preparedChannels = 0; // channels the filters hold state for; 0 until prepared
};
