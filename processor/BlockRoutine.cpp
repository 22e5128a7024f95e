#include "VarnotteAudioProcessor.h"

#include <algorithm>

//==============================================================================
void SpectrumFifo::pushSample (float sample) noexcept
{
    fifo[fifoIndex] = sample;

    if (++fifoIndex < size)
        return;

    fifoIndex = 0;

    // While the display still holds the previous block, this one is dropped.
    if (! blockReady.load (std::memory_order_acquire))
    {
        std::copy (std::begin (fifo), std::end (fifo), std::begin (block));
        blockReady.store (true, std::memory_order_release);
    }
}

//==============================================================================
namespace
{
    bool isOn (const std::atomic<float>* value) noexcept
    {
        return value->load() >= 0.5f;
    }

    void pushChannel (SpectrumFifo& spectrum, const float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            spectrum.pushSample (samples[i]);
    }
}

void VarnotteAudioProcessor::processAudio (juce::AudioBuffer<float>& buffer, bool bypassed)
{
    juce::ScopedNoDenormals noDenormals;

    // prepareToPlay sizes the bypass delay line to the channel count it prepared the filters
    // and compressors for; before the first prepareToPlay it has no channel at all.
    const int preparedChannels = lookaheadSamples > 0 ? bypassDelayBuffer.getNumChannels() : 0;

    // A buffer narrower than the bus layout would make the bus views point past its channels,
    // and an unprepared processor has no filter or delay state: both give silence.
    if (preparedChannels == 0
        || buffer.getNumChannels() < juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels()))
    {
        buffer.clear();
        return;
    }

    auto in = getBusBuffer (buffer, true, 0);
    auto out = getBusBuffer (buffer, false, 0);

    // Channels beyond those prepared have no filter or delay state; they are silenced below.
    const int numCh = juce::jmin (out.getNumChannels(), preparedChannels);
    const int n = out.getNumSamples();

    const bool la = isOn (lookaheadValue);

    if (la != lookaheadActive)
    {
        lookaheadActive = la;
        setLatencySamples (la ? lookaheadSamples : 0);
    }

    if (numCh == 0)
        return;

    // The dry copy comes first: the main output shares its channels with the main input.
    dryBuffer.setSize (numCh, n, false, false, true);
    dryBuffer.clear();

    for (int c = 0; c < juce::jmin (in.getNumChannels(), numCh); ++c)
        dryBuffer.copyFrom (c, 0, in, c, 0, n);

    for (int c = numCh; c < out.getNumChannels(); ++c)
        out.clear (c, 0, n);

    pushChannel (inputSpectrum, dryBuffer.getReadPointer (0), n);

    const bool isBypassed = bypassed || isOn (bypassValue);

    // The delay line takes every dry sample, bypassed or not, so that a bypassed block with
    // lookahead on is exactly as late as the processed signal.
    for (int c = 0; c < numCh; ++c)
    {
        const auto* dry = dryBuffer.getReadPointer (c);
        auto* delay = bypassDelayBuffer.getWritePointer (c);
        auto* output = isBypassed ? out.getWritePointer (c) : nullptr;
        int w = bypassDelayWritePosition;

        for (int s = 0; s < n; ++s)
        {
            const float x = dry[s];

            if (output != nullptr)
                output[s] = la ? delay[w] : x;

            delay[w] = x;

            if (++w == lookaheadSamples)
                w = 0;
        }
    }

    bypassDelayWritePosition = (bypassDelayWritePosition + n) % lookaheadSamples;

    if (isBypassed)
    {
        pushChannel (outputSpectrum, out.getReadPointer (0), n);
        return;
    }

    std::array<SplitPoint, 15> splits;
    const int k = getActiveSplits (splits);
    float splitFrequencies[15] {};

    for (int p = 0; p < k; ++p)
        splitFrequencies[p] = splits[static_cast<size_t> (p)].frequency;

    bandSplitter.process (juce::dsp::AudioBlock<float> (dryBuffer), splitFrequencies, k, bandBuffers);

    for (int c = 0; c < numCh; ++c)
        out.clear (c, 0, n);

    bool anySolo = false;

    for (int b = 0; b <= k; ++b)
        anySolo = anySolo || isOn (soloValues[b]);

    const int numInputBuses = getBusCount (true);

    for (int b = 0; b <= k; ++b)
    {
        const int detectorBus = juce::roundToInt (sidechainValues[b]->load());
        const bool useSidechain = detectorBus >= 1 && detectorBus <= 4 && detectorBus < numInputBuses
                                  && getChannelCountOfBus (true, detectorBus) > 0;

        // The view refers to the host buffer's channels; it owns and allocates nothing.
        const auto detector = useSidechain ? getBusBuffer (buffer, true, detectorBus)
                                           : juce::AudioBuffer<float>();

        BandParameters parameters;
        parameters.thresholdDb = thresholdValues[b]->load();
        parameters.compressionRatio = ratioValues[b]->load();
        parameters.kneeDb = kneeValues[b]->load();
        parameters.attackMs = attackValues[b]->load();
        parameters.releaseMs = releaseValues[b]->load();
        parameters.bandGainDb = gainValues[b]->load();
        parameters.autoGainEnabled = isOn (autoGainValues[b]);
        parameters.lookaheadEnabled = la;
        parameters.compressorBypassed = isOn (compressorBypassValues[b]);

        bandCompressors[b].process (bandBuffers[b], useSidechain ? &detector : nullptr, parameters);

        const bool audible = ! isOn (muteValues[b]) && (! anySolo || isOn (soloValues[b]));

        if (audible)
            for (int c = 0; c < numCh; ++c)
                out.addFrom (c, 0, bandBuffers[b], c, 0, n);
    }

    const float outputGain = juce::Decibels::decibelsToGain (outputValue->load());

    for (int c = 0; c < numCh; ++c)
        out.applyGain (c, 0, n, outputGain);

    pushChannel (outputSpectrum, out.getReadPointer (0), n);
}
