#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

#include "BandSplitter.h"
#include "ParameterLayout.h"

//==============================================================================
/** One active split: its frequency in Hz and the split slot whose parameters hold it. */
struct SplitPoint
{
    float frequency = 0.0f;
    int slot = -1;
};

/** One band's parameter values, read once per block on the audio thread. */
struct BandParameters
{
    float thresholdDb = -18.0f;
    float compressionRatio = 4.0f;
    float kneeDb = 6.0f;
    float attackMs = 20.0f;
    float releaseMs = 120.0f;
    float bandGainDb = 0.0f;
    bool autoGainEnabled = true;
    bool lookaheadEnabled = false;
    bool compressorBypassed = false;
};

//==============================================================================
/** Samples in the 5 ms lookahead at sampleRate, rounded half away from zero: 1 for NaN and any
    rate below 300 Hz, and 7680 for any rate from 1536000 Hz up (processingRateFor). */
int lookaheadLengthFor (double sampleRate) noexcept;

//==============================================================================
/** Dynamics of one band position: linked peak detector, one-pole attack/release envelope,
    soft-knee gain computer, automatic make-up and an optional 5 ms lookahead delay on the
    first two channels. The two meters are read by the message thread.
*/
struct BandCompressor
{
    BandCompressor() = default;

    /** Stores the working rate (processingRateFor), sizes the 5 ms delay line (lookaheadLengthFor), then reset(). */
    void prepare (double newSampleRate);

    /** Clears the envelope, the meters, the delay line and its write position. */
    void reset();

    /** Compresses bandBuffer in place. detectorBuffer may be null (the band keys itself) and
        otherwise holds at least as many samples as bandBuffer. Audio thread only. */
    void process (juce::AudioBuffer<float>& bandBuffer,
                  const juce::AudioBuffer<float>* detectorBuffer,
                  const BandParameters& parameters) noexcept;

    double sampleRate = 44100.0;
    float envelope = 0.0f;
    std::atomic<float> gainReductionDb { 0.0f };
    std::atomic<float> autoGainDb { 0.0f };
    juce::AudioBuffer<float> delayBuffer;
    int delaySamples = 0;
    int writePosition = 0;
};

//==============================================================================
/** Hands 4096-sample blocks of one channel from the audio thread to the spectrum display.
    The writer fills block only while blockReady is false and then sets it (release); the
    reader copies block after an acquire load and then clears the flag.
*/
struct SpectrumFifo
{
    static constexpr int size = 4096;

    /** Audio thread only. */
    void pushSample (float sample) noexcept;

    float fifo[size] {};
    float block[size] {};
    int fifoIndex = 0;
    std::atomic<bool> blockReady { false };
};

//==============================================================================
class VarnotteAudioProcessor : public juce::AudioProcessor
{
public:
    VarnotteAudioProcessor();
    ~VarnotteAudioProcessor() override;

    static BusesProperties createBusesProperties();

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** Fills splits with the active splits sorted by ascending frequency (equal frequencies in
        slot order) and returns their count, 0..15. Any thread; reads only atomics. */
    int getActiveSplits (std::array<SplitPoint, maxSplits>& splits) const noexcept;

    /** The block routine: bypassed forces the bypass path. Audio thread only. */
    void processAudio (juce::AudioBuffer<float>& buffer, bool bypassed);

    //==============================================================================
    // Band and split editing; message thread only. Writes are host-notified change gestures.
    void setSelectedBand (int band);
    int getNumBands() const;
    float getBandUpperFrequency (int band) const;
    float getBandLowerFrequency (int band) const;
    bool addSplit (float frequency);
    bool removeSelectedBand();
    void moveSplit (int position, float frequency);
    float getBandGainReductionDb (int band) const;
    float getBandAutoGainDb (int band) const;

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;

    BandSplitter bandSplitter;
    juce::AudioBuffer<float> bandBuffers[maxBands];
    BandCompressor bandCompressors[maxBands];
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> sidechainScratch; // cleaned copies of sidechains that held Inf or NaN
    juce::AudioBuffer<float> bypassDelayBuffer;
    int bypassDelayWritePosition = 0;
    SpectrumFifo inputSpectrum;
    SpectrumFifo outputSpectrum;

    std::atomic<float>* splitActiveValues[maxSplits] {};
    std::atomic<float>* splitFrequencyValues[maxSplits] {};
    std::atomic<float>* thresholdValues[maxBands] {};
    std::atomic<float>* ratioValues[maxBands] {};
    std::atomic<float>* kneeValues[maxBands] {};
    std::atomic<float>* attackValues[maxBands] {};
    std::atomic<float>* releaseValues[maxBands] {};
    std::atomic<float>* gainValues[maxBands] {};
    std::atomic<float>* autoGainValues[maxBands] {};
    std::atomic<float>* sidechainValues[maxBands] {};
    std::atomic<float>* compressorBypassValues[maxBands] {};
    std::atomic<float>* soloValues[maxBands] {};
    std::atomic<float>* muteValues[maxBands] {};
    std::atomic<float>* bypassValue = nullptr;
    std::atomic<float>* outputValue = nullptr;
    std::atomic<float>* lookaheadValue = nullptr;
    juce::AudioProcessorParameter* bypassParameter = nullptr;

    std::atomic<int> selectedBand { 0 };
    int lookaheadSamples = 0;
    bool lookaheadActive = false;

private:
    /** The parameters in the order the parameter tree holds their entries after construction.
        A restored tree gets its entries in this order too, so that saving, restoring and saving
        again gives the same bytes. */
    std::vector<juce::RangedAudioParameter*> stateEntryOrder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VarnotteAudioProcessor)
};
