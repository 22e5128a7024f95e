#include "VarnotteAudioProcessor.h"

#include <cmath>

namespace
{
    constexpr float lowestFrequencyHz = 20.0f;
    constexpr float highestFrequencyHz = 20000.0f;

    // A split keeps at least this frequency factor from each neighbour while it moves.
    constexpr float neighbourMargin = 1.01f;

    int countActiveSplits (std::atomic<float>* const (&splitActiveValues)[maxSplits]) noexcept
    {
        int count = 0;

        for (const auto* value : splitActiveValues)
            if (isSwitchOn (value->load()))
                ++count;

        return count;
    }

    /** Sets a parameter to a normalised value as one edit the host records. */
    void setAsGesture (juce::RangedAudioParameter& parameter, float normalisedValue)
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (normalisedValue);
        parameter.endChangeGesture();
    }
}

//==============================================================================
void VarnotteAudioProcessor::setSelectedBand (int band)
{
    const int numSplits = countActiveSplits (splitActiveValues);
    selectedBand.store (band < 0 ? 0 : juce::jmin (band, numSplits));
}

int VarnotteAudioProcessor::getNumBands() const
{
    return countActiveSplits (splitActiveValues) + 1;
}

float VarnotteAudioProcessor::getBandUpperFrequency (int band) const
{
    std::array<SplitPoint, maxSplits> splits;
    const int numSplits = getActiveSplits (splits);
    const int clampedBand = juce::jlimit (0, numSplits, band);

    return clampedBand == numSplits ? highestFrequencyHz
                                    : splits[static_cast<size_t> (clampedBand)].frequency;
}

float VarnotteAudioProcessor::getBandLowerFrequency (int band) const
{
    if (band <= 0)
        return lowestFrequencyHz;

    std::array<SplitPoint, maxSplits> splits;
    const int numSplits = getActiveSplits (splits);
    const int clampedBand = juce::jmin (band, numSplits);

    return clampedBand == 0 ? lowestFrequencyHz
                            : splits[static_cast<size_t> (clampedBand - 1)].frequency;
}

//==============================================================================
bool VarnotteAudioProcessor::addSplit (float frequency)
{
    // A frequency that is not a number cannot be placed anywhere.
    if (std::isnan (frequency))
        return false;

    std::array<SplitPoint, maxSplits> splits;
    const int numSplits = getActiveSplits (splits);

    if (numSplits >= maxSplits)
        return false;

    int freeSlot = -1;

    for (int slot = 0; slot < maxSplits && freeSlot < 0; ++slot)
        if (isSwitchOff (splitActiveValues[slot]->load()))
            freeSlot = slot;

    // The switches are read again here; if automation took the last free slot since the count
    // above, there is nothing left to switch on.
    if (freeSlot < 0)
        return false;

    if (frequency <= 0.0f)
    {
        float widestRatio = 0.0f;

        for (int band = 0; band <= numSplits; ++band)
        {
            const float lowHz = band == 0 ? lowestFrequencyHz : splits[static_cast<size_t> (band - 1)].frequency;
            const float highHz = band == numSplits ? highestFrequencyHz : splits[static_cast<size_t> (band)].frequency;
            const float ratio = highHz / lowHz;

            // Strictly greater: of equally wide bands the lowest is cut.
            if (ratio > widestRatio)
            {
                widestRatio = ratio;
                frequency = std::sqrt (lowHz * highHz);
            }
        }
    }

    if (auto* frequencyParameter = apvts.getParameter (splitFrequencyId (freeSlot)))
    {
        const auto range = apvts.getParameterRange (frequencyParameter->getParameterID());
        const float clampedHz = juce::jlimit (lowestFrequencyHz, highestFrequencyHz, frequency);
        setAsGesture (*frequencyParameter, range.convertTo0to1 (clampedHz));
    }

    // Switched on only after the frequency is set, so no block sees the split at a stale frequency.
    if (auto* activeParameter = apvts.getParameter (splitActiveId (freeSlot)))
        setAsGesture (*activeParameter, 1.0f);

    return true;
}

bool VarnotteAudioProcessor::removeSelectedBand()
{
    std::array<SplitPoint, maxSplits> splits;
    const int numSplits = getActiveSplits (splits);

    if (numSplits == 0)
        return false;

    const int band = juce::jlimit (0, numSplits, selectedBand.load());

    // The selected band merges with the band above it; the top band with the one below.
    const int position = band == numSplits ? numSplits - 1 : band;

    if (auto* activeParameter = apvts.getParameter (splitActiveId (splits[static_cast<size_t> (position)].slot)))
        setAsGesture (*activeParameter, 0.0f);

    setSelectedBand (juce::jmin (numSplits - 1, band));
    return true;
}

void VarnotteAudioProcessor::moveSplit (int position, float frequency)
{
    if (std::isnan (frequency))
        return;

    std::array<SplitPoint, maxSplits> splits;
    const int numSplits = getActiveSplits (splits);

    if (position < 0 || position >= numSplits)
        return;

    const float lowHz = position == 0 ? lowestFrequencyHz
                                      : splits[static_cast<size_t> (position - 1)].frequency * neighbourMargin;
    const float highHz = position == numSplits - 1 ? highestFrequencyHz
                                                   : splits[static_cast<size_t> (position + 1)].frequency / neighbourMargin;

    auto* frequencyParameter = apvts.getParameter (splitFrequencyId (splits[static_cast<size_t> (position)].slot));

    // Neighbours closer than the two margins allow leave no room to move.
    if (frequencyParameter == nullptr || lowHz > highHz)
        return;

    const auto range = apvts.getParameterRange (frequencyParameter->getParameterID());
    setAsGesture (*frequencyParameter, range.convertTo0to1 (juce::jlimit (lowHz, highHz, frequency)));
}

//==============================================================================
float VarnotteAudioProcessor::getBandGainReductionDb (int band) const
{
    return bandCompressors[juce::jlimit (0, maxBands - 1, band)].gainReductionDb.load();
}

float VarnotteAudioProcessor::getBandAutoGainDb (int band) const
{
    return bandCompressors[juce::jlimit (0, maxBands - 1, band)].autoGainDb.load();
}
