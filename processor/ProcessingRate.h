#pragma once

#include <juce_core/juce_core.h>

/** The highest rate in Hz the filters, compressors and delay lines work at. It is beyond any
    audio interface; a host announcing more is run as if at this rate, so that the delay lines
    stay small and every rate converts to float. */
constexpr double maxProcessingRate = 1536000.0;

/** The rate in Hz the processor works at for the rate a host announces: NaN and rates below
    1 Hz give 1 Hz, rates above maxProcessingRate give maxProcessingRate. */
inline double processingRateFor (double hostRate) noexcept
{
    // Compared this way round so that NaN, which juce::jlimit passes through, gives 1 Hz.
    return hostRate >= 1.0 ? juce::jmin (hostRate, maxProcessingRate) : 1.0;
}
