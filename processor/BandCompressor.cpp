/*
 * Compresses one band with a peak envelope follower, a soft-knee gain curve, optional make-up gain
 * and an optional lookahead delay. prepare() fixes the working rate, sizes a two-channel delay
 * line to about 5 ms and calls reset() to clear the envelope, meters and delay line. Each sample
 * of process() takes the loudest detector channel, smooths it, turns the level above threshold
 * into a gain in dB and applies it to the band, delayed or not. The meters hold the last sample's
 * reduction and make-up of each block.
 */
#include "VarnotteAudioProcessor.h"

#include "ProcessingRate.h"

#include <cmath>

// For example, a working rate of 48000 Hz gives round (240.0) = 240 samples.
int lookaheadLengthFor (double sampleRate) noexcept
{
    // The working rate is 1 to 1536000 Hz, so this is 0 to 7680 before the floor of 1.
    const double samples = std::round (processingRateFor (sampleRate) * 0.005);
    return samples >= 1.0 ? static_cast<int> (samples) : 1;
}

//==============================================================================
void BandCompressor::prepare (double newSampleRate)
{
    sampleRate = processingRateFor (newSampleRate);
    delaySamples = lookaheadLengthFor (sampleRate);
    delayBuffer.setSize (2, delaySamples, false, true, true);
    reset();
}

void BandCompressor::reset()
{
    envelope = 0.0f;
    gainReductionDb.store (0.0f);
    autoGainDb.store (0.0f);
    delayBuffer.clear();
    writePosition = 0;
}

void BandCompressor::process (juce::AudioBuffer<float>& bandBuffer,
                              const juce::AudioBuffer<float>* detectorBuffer,
                              const BandParameters& parameters) noexcept
{
    const int numChannels = bandBuffer.getNumChannels();
    const int numSamples = bandBuffer.getNumSamples();

    // delaySamples is 0 until prepare() has sized the delay line.
    if (numChannels == 0 || numSamples == 0 || delaySamples < 1)
        return;

    // A detector shorter than the band would be read past its end: key the band itself then,
    // as for a missing sidechain.
    const bool useDetector = detectorBuffer != nullptr
                             && detectorBuffer->getNumChannels() > 0
                             && detectorBuffer->getNumSamples() >= numSamples;
    const auto& detector = useDetector ? *detectorBuffer : bandBuffer;
    const int numDetectorChannels = detector.getNumChannels();
    const float* const* detectorChannels = detector.getArrayOfReadPointers();

    const auto fs = static_cast<float> (sampleRate);
    // One-pole smoothing coefficients: a 10 ms attack at 48000 Hz gives exp (-1 / 480), about
    // 0.998. The floors keep each time constant above zero.
    const float attackCoefficient = expf (-1.0f / (juce::jmax (parameters.attackMs, 0.01f) * 0.001f * fs));
    const float releaseCoefficient = expf (-1.0f / (juce::jmax (parameters.releaseMs, 1.0f) * 0.001f * fs));
    const float slope = 1.0f - 1.0f / juce::jmax (parameters.compressionRatio, 1.0f);
    // The reduction at a 0 dB level: threshold -20 dB and ratio 4 give slope 0.75 and 15 dB. The
    // floor keeps the division below from dividing by zero.
    const float maximumReductionDb = juce::jmax (-parameters.thresholdDb * slope, 0.001f);
    const float kneeWidthDb = juce::jmax (parameters.kneeDb, 0.0f);
    const float halfKneeDb = kneeWidthDb / 2.0f;
    // Make-up reaches half of that, here 7.5 dB, and never more than 30 dB.
    const float makeUpCeilingDb = parameters.autoGainEnabled ? juce::jmin (0.5f * maximumReductionDb, 30.0f) : 0.0f;

    float* const delayChannels[2] = { delayBuffer.getWritePointer (0), delayBuffer.getWritePointer (1) };
    const int numDelayedChannels = juce::jmin (numChannels, 2);

    float reductionDb = 0.0f;
    float makeUpDb = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        // The detector is read before the band sample is written, so self-keying sees the input.
        float peak = 0.0f;

        for (int ch = 0; ch < numDetectorChannels; ++ch)
            peak = juce::jmax (peak, std::abs (detectorChannels[ch][i]));

        const float coefficient = peak > envelope ? attackCoefficient : releaseCoefficient;
        envelope = (1.0f - coefficient) * peak + coefficient * envelope;

        const float levelDb = envelope > 0.0f ? juce::jmax (20.0f * log10f (envelope), -120.0f) : -120.0f;

        reductionDb = 0.0f;

        if (! parameters.compressorBypassed)
        {
            const float overDb = levelDb - parameters.thresholdDb;

            // With threshold -20 dB, knee 6 dB and ratio 4, a level of -19 dB is 1 dB over and
            // inside the knee: 4 * 4 * 0.75 / 12 = 1 dB of reduction. A knee of 0 never takes the
            // quadratic branch.
            if (overDb <= -halfKneeDb)
                reductionDb = 0.0f;
            else if (overDb >= halfKneeDb)
                reductionDb = overDb * slope;
            else
                reductionDb = (overDb + halfKneeDb) * (overDb + halfKneeDb) * slope / (2.0f * juce::jmax (kneeWidthDb, 0.001f));
        }

        makeUpDb = juce::jlimit (0.0f, 1.0f, reductionDb / maximumReductionDb) * makeUpCeilingDb;

        const float gainDb = makeUpDb + parameters.bandGainDb - reductionDb;
        const float gain = gainDb > -100.0f ? powf (10.0f, gainDb * 0.05f) : 0.0f;

        for (int ch = 0; ch < numDelayedChannels; ++ch)
        {
            float* const band = bandBuffer.getWritePointer (ch);
            const float x = band[i];
            const float delayed = delayChannels[ch][writePosition];
            delayChannels[ch][writePosition] = x;
            // The slot is read before it is overwritten, so the delayed sample is delaySamples
            // samples old; the line is fed even with lookahead off.
            band[i] = gain * (parameters.lookaheadEnabled ? delayed : x);
        }

        for (int ch = 2; ch < numChannels; ++ch)
        {
            float* const band = bandBuffer.getWritePointer (ch);
            band[i] = gain * band[i];
        }

        writePosition = (writePosition + 1) % delaySamples;
    }

    gainReductionDb.store (reductionDb);
    autoGainDb.store (makeUpDb);
}
