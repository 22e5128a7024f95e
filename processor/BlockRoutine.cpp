#include "VarnotteAudioProcessor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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
    // Inf and NaN are the only floats whose exponent bits are all set. Testing the bits keeps
    // the test in place whatever floating-point optimisations the build allows.
    bool isNonFinite (float sample) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &sample, sizeof (bits));
        return (bits & 0x7f800000u) == 0x7f800000u;
    }

    bool holdsNonFinite (const float* samples, int numSamples) noexcept
    {
        // No early exit, so that the compiler can vectorise the scan of a clean block.
        std::uint32_t found = 0;

        for (int i = 0; i < numSamples; ++i)
            found |= isNonFinite (samples[i]) ? 1u : 0u;

        return found != 0;
    }

    /** Sets every Inf and NaN to 0; a clean block costs one scan. */
    void zeroNonFinite (float* samples, int numSamples) noexcept
    {
        if (! holdsNonFinite (samples, numSamples))
            return;

        for (int i = 0; i < numSamples; ++i)
            if (isNonFinite (samples[i]))
                samples[i] = 0.0f;
    }

    void pushChannel (SpectrumFifo& spectrum, const float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            spectrum.pushSample (samples[i]);
    }

    /** For output that may hold Inf or NaN: the display gets 0 for such a sample, which would
        spoil its spectrum and peak hold. */
    void pushChannelZeroingNonFinite (SpectrumFifo& spectrum, const float* samples, int numSamples) noexcept
    {
        if (! holdsNonFinite (samples, numSamples))
        {
            pushChannel (spectrum, samples, numSamples);
            return;
        }

        for (int i = 0; i < numSamples; ++i)
            spectrum.pushSample (isNonFinite (samples[i]) ? 0.0f : samples[i]);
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

    const bool la = isSwitchOn (lookaheadValue->load());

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

    const bool isBypassed = bypassed || isSwitchOn (bypassValue->load());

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

    // One Inf or NaN in the filters' or envelopes' state would spoil every later block. The
    // bypass path above has already taken the input as it came.
    for (int c = 0; c < numCh; ++c)
        zeroNonFinite (dryBuffer.getWritePointer (c), n);

    pushChannel (inputSpectrum, dryBuffer.getReadPointer (0), n);

    if (isBypassed)
    {
        pushChannelZeroingNonFinite (outputSpectrum, out.getReadPointer (0), n);
        return;
    }

    std::array<SplitPoint, maxSplits> splits;
    const int k = getActiveSplits (splits);
    float splitFrequencies[maxSplits] {};

    for (int p = 0; p < k; ++p)
        splitFrequencies[p] = splits[static_cast<size_t> (p)].frequency;

    bandSplitter.process (juce::dsp::AudioBlock<float> (dryBuffer), splitFrequencies, k, bandBuffers);

    for (int c = 0; c < numCh; ++c)
        out.clear (c, 0, n);

    bool anySolo = false;

    for (int b = 0; b <= k; ++b)
        anySolo = anySolo || isSwitchOn (soloValues[b]->load());

    const int numInputBuses = getBusCount (true);

    // The detector of each band: its sidechain bus 1..4, or 0 when the band keys itself.
    int detectorBuses[maxBands] {};
    bool busInUse[5] {};

    for (int b = 0; b <= k; ++b)
    {
        const int bus = juce::roundToInt (sidechainValues[b]->load());
        const bool useSidechain = bus >= 1 && bus <= 4 && bus < numInputBuses && getChannelCountOfBus (true, bus) > 0;
        detectorBuses[b] = useSidechain ? bus : 0;
        busInUse[detectorBuses[b]] = true;
    }

    // An Inf on a sidechain would hold the envelopes it keys at Inf for good. A sidechain with
    // such a sample is read from a cleaned copy, so that the host's channels stay as they came.
    bool busCleaned[5] {};
    bool scratchFitted = false;

    for (int bus = 1; bus <= 4; ++bus)
    {
        if (! busInUse[bus])
            continue;

        const auto sidechain = getBusBuffer (buffer, true, bus);

        for (int c = 0; c < sidechain.getNumChannels(); ++c)
            busCleaned[bus] = busCleaned[bus] || holdsNonFinite (sidechain.getReadPointer (c), n);

        if (! busCleaned[bus])
            continue;

        // Re-fitted once per block at most: a re-fit moves the channels.
        if (! scratchFitted)
        {
            sidechainScratch.setSize (buffer.getNumChannels(), n, false, false, true);
            scratchFitted = true;
        }

        // The copy takes the same channel indices as the bus has in the host buffer.
        const int firstChannel = getChannelIndexInProcessBlockBuffer (true, bus, 0);

        for (int c = 0; c < sidechain.getNumChannels(); ++c)
        {
            sidechainScratch.copyFrom (firstChannel + c, 0, sidechain, c, 0, n);
            zeroNonFinite (sidechainScratch.getWritePointer (firstChannel + c), n);
        }
    }

    for (int b = 0; b <= k; ++b)
    {
        const int bus = detectorBuses[b];

        // The views refer to channels of the host buffer or the scratch; they own and allocate nothing.
        juce::AudioBuffer<float> detector;

        if (busCleaned[bus])
            detector = juce::AudioBuffer<float> (sidechainScratch.getArrayOfWritePointers() + getChannelIndexInProcessBlockBuffer (true, bus, 0),
                                                 getChannelCountOfBus (true, bus), n);
        else if (bus > 0)
            detector = getBusBuffer (buffer, true, bus);

        BandParameters parameters;
        parameters.thresholdDb = thresholdValues[b]->load();
        parameters.compressionRatio = ratioValues[b]->load();
        parameters.kneeDb = kneeValues[b]->load();
        parameters.attackMs = attackValues[b]->load();
        parameters.releaseMs = releaseValues[b]->load();
        parameters.bandGainDb = gainValues[b]->load();
        parameters.autoGainEnabled = isSwitchOn (autoGainValues[b]->load());
        parameters.lookaheadEnabled = la;
        parameters.compressorBypassed = isSwitchOn (compressorBypassValues[b]->load());

        bandCompressors[b].process (bandBuffers[b], bus > 0 ? &detector : nullptr, parameters);

        const bool audible = ! isSwitchOn (muteValues[b]->load()) && (! anySolo || isSwitchOn (soloValues[b]->load()));

        if (audible)
            for (int c = 0; c < numCh; ++c)
                out.addFrom (c, 0, bandBuffers[b], c, 0, n);
    }

    const float outputGain = juce::Decibels::decibelsToGain (outputValue->load());

    for (int c = 0; c < numCh; ++c)
        out.applyGain (c, 0, n, outputGain);

    pushChannelZeroingNonFinite (outputSpectrum, out.getReadPointer (0), n);
}
