#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

/** Reference signals and level helpers for DSP tests. Every channel of a made buffer holds
    the same signal unless the helper says otherwise. */
namespace signals
{
inline juce::AudioBuffer<float> makeSine (float frequencyHz, double sampleRate, int numSamples,
                                          float amplitude = 1.0f, int numChannels = 1)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int n = 0; n < numSamples; ++n)
    {
        const auto phase = juce::MathConstants<double>::twoPi * frequencyHz * n / sampleRate;
        const auto value = amplitude * static_cast<float> (std::sin (phase));

        for (int ch = 0; ch < numChannels; ++ch)
            buffer.setSample (ch, n, value);
    }

    return buffer;
}

inline juce::AudioBuffer<float> makeImpulse (int numSamples, int numChannels = 1,
                                             int position = 0, float amplitude = 1.0f)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();

    for (int ch = 0; ch < numChannels; ++ch)
        buffer.setSample (ch, position, amplitude);

    return buffer;
}

inline juce::AudioBuffer<float> makeConstant (int numSamples, int numChannels, float value)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, numSamples);

    return buffer;
}

/** Uniform noise in [-amplitude, amplitude); each channel gets its own stream from the seed. */
inline juce::AudioBuffer<float> makeNoise (int numSamples, int numChannels = 1,
                                           juce::int64 seed = 1234, float amplitude = 1.0f)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int n = 0; n < numSamples; ++n)
            buffer.setSample (ch, n, amplitude * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

inline float dbToGain (float decibels)    { return std::pow (10.0f, decibels / 20.0f); }

/** Level in dB of a linear gain; silence maps to -200 dB rather than minus infinity. */
inline float gainToDb (float gain)        { return juce::Decibels::gainToDecibels (std::abs (gain), -200.0f); }

inline float peakDb (const juce::AudioBuffer<float>& buffer, int channel, int startSample, int numSamples)
{
    return gainToDb (buffer.getMagnitude (channel, startSample, numSamples));
}

inline float rmsDb (const juce::AudioBuffer<float>& buffer, int channel, int startSample, int numSamples)
{
    return gainToDb (buffer.getRMSLevel (channel, startSample, numSamples));
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            if (! std::isfinite (buffer.getSample (ch, n)))
                return false;

    return true;
}

/** Magnitudes of the first 2^fftOrder samples (zero-padded if shorter), bins 0 .. N/2. */
inline std::vector<float> magnitudeSpectrum (const float* samples, int numSamples, int fftOrder)
{
    juce::dsp::FFT fft (fftOrder);
    const int size = fft.getSize();
    std::vector<float> data (static_cast<size_t> (2 * size), 0.0f);
    std::copy (samples, samples + juce::jmin (numSamples, size), data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data(), true);
    data.resize (static_cast<size_t> (size / 2 + 1));
    return data;
}

/** The largest deviation from 0 dB of a magnitude spectrum between lowHz and highHz, and where. */
struct FlatnessDeviation
{
    float worstDb = 0.0f;
    double worstHz = 0.0;
};

inline FlatnessDeviation worstDeviationFromFlat (const std::vector<float>& magnitudes, double binHz,
                                                 double lowHz, double highHz)
{
    FlatnessDeviation result;

    for (size_t bin = 0; bin < magnitudes.size(); ++bin)
    {
        const double hz = static_cast<double> (bin) * binHz;

        if (hz < lowHz || hz > highHz)
            continue;

        const float deviationDb = std::abs (gainToDb (magnitudes[bin]));

        if (deviationDb > result.worstDb)
            result = { deviationDb, hz };
    }

    return result;
}
} // namespace signals
