#pragma once

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

class VarnotteAudioProcessor;

/** The frequency text of the editor: "1.00 kHz" at or above 1000 Hz, else "632 Hz". */
juce::String formatFrequency (float hz);

//==============================================================================
/** Live input and output spectra with the bands, splits, band levels and the selected band's
    threshold over them, edited with the mouse. Message thread only; the only data shared with
    the audio thread are the processor's two SpectrumFifo blocks. */
class SpectrumAnalyzer : public juce::Component,
                         private juce::Timer
{
public:
    explicit SpectrumAnalyzer (VarnotteAudioProcessor& processor);
    ~SpectrumAnalyzer() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    //==============================================================================
    [[nodiscard]] juce::Rectangle<float> getPlotArea() const;
    [[nodiscard]] juce::Rectangle<float> getHeaderArea() const;
    [[nodiscard]] float frequencyToX (float hz) const;
    [[nodiscard]] float xToFrequency (float x) const;
    [[nodiscard]] float gainDbToY (float db) const;
    [[nodiscard]] float yToGainDb (float y) const;
    [[nodiscard]] float spectrumDbToY (float db) const;

    /** Sorted position of the split nearest to x when closer than 9 units, else -1. */
    [[nodiscard]] int findSplitNear (float x) const;
    /** The band whose horizontal extent holds x; on a split, the band above it. */
    [[nodiscard]] int getBandAtX (float x) const;

private:
    friend struct SpectrumAnalyzerTestAccess; // lets tests drive the timer and read the analysis

    void timerCallback() override;
    void analyseBlock (const float* block, juce::Path& curve);

    /** Number of split slots switched on (raw value 0.5 or more), read afresh at every call. */
    [[nodiscard]] int countActiveSplits() const noexcept;
    /** Raw value of a parameter, 0 when the value tree has no parameter of that ID. */
    [[nodiscard]] float rawParameterValue (const juce::String& parameterId) const;
    /** Closes the change gesture of a level-line drag if one is open, and forgets any grab. */
    void releaseDrag();

    VarnotteAudioProcessor& audioProcessor;
    juce::dsp::FFT fft;
    juce::dsp::WindowingFunction<float> hannWindow;
    float inputBlock[4096] {};
    float outputBlock[4096] {};
    float fftData[8192] {};
    float inputSmoothed[2048] {};
    float outputSmoothed[2048] {};
    juce::Path inputCurve;
    juce::Path outputCurve;
    int dragSplit = -1;
    int dragBand = -1;
    bool dragGestureActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyzer)
};
