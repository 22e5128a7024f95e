/*
 * Builds the processor around its parameter tree and, once in the constructor, caches a pointer to
 * each parameter's atomic value so the audio thread reads atomics instead of looking parameters up
 * by ID. The main input may be mono or stereo with a matching output, plus up to four optional
 * sidechain inputs. prepareToPlay sizes the working buffers, the band splitter and the compressors
 * for the block size and rate, and reports latency from the lookahead switch; both process
 * callbacks then run processAudio. getActiveSplits turns the split slots' atomics into an ordered
 * list for any thread.
 */
#include "VarnotteAudioProcessor.h"

#include "editor/VarnotteAudioProcessorEditor.h"

//==============================================================================
VarnotteAudioProcessor::VarnotteAudioProcessor()
    : juce::AudioProcessor (createBusesProperties()),
      apvts (*this, nullptr, juce::Identifier ("PARAMETERS"), createParameterLayout())
{
    // getRawParameterValue gives null for an ID the layout lacks, so each ID here must match one
    // in createParameterLayout.
    bypassValue = apvts.getRawParameterValue (ParameterIds::bypass);
    outputValue = apvts.getRawParameterValue (ParameterIds::output);
    lookaheadValue = apvts.getRawParameterValue (ParameterIds::lookahead);
    bypassParameter = apvts.getParameter (ParameterIds::bypass);

    // Every slot and band is cached whether active or not, so no lookup is ever needed later.
    for (int slot = 0; slot < maxSplits; ++slot)
    {
        splitActiveValues[slot] = apvts.getRawParameterValue (splitActiveId (slot));
        splitFrequencyValues[slot] = apvts.getRawParameterValue (splitFrequencyId (slot));
    }

    for (int band = 0; band < maxBands; ++band)
    {
        thresholdValues[band] = apvts.getRawParameterValue (thresholdId (band));
        ratioValues[band] = apvts.getRawParameterValue (ratioId (band));
        kneeValues[band] = apvts.getRawParameterValue (kneeId (band));
        attackValues[band] = apvts.getRawParameterValue (attackId (band));
        releaseValues[band] = apvts.getRawParameterValue (releaseId (band));
        gainValues[band] = apvts.getRawParameterValue (gainId (band));
        autoGainValues[band] = apvts.getRawParameterValue (autoGainId (band));
        sidechainValues[band] = apvts.getRawParameterValue (sidechainId (band));
        compressorBypassValues[band] = apvts.getRawParameterValue (compressorBypassId (band));
        soloValues[band] = apvts.getRawParameterValue (soloId (band));
        muteValues[band] = apvts.getRawParameterValue (muteId (band));
    }

    // Runs after the tree is built, so this is the order the tree gives its entries at
    // construction; each entry's "id" property names its parameter.
    for (const auto& entry : apvts.state)
        stateEntryOrder.push_back (apvts.getParameter (entry.getProperty ("id").toString()));
}

VarnotteAudioProcessor::~VarnotteAudioProcessor() = default;

juce::AudioProcessor::BusesProperties VarnotteAudioProcessor::createBusesProperties()
{
    auto properties = BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true);

    // Four stereo sidechains, "Sidechain 1" to "Sidechain 4", disabled by default (the false
    // argument).
    for (int sidechain = 1; sidechain <= 4; ++sidechain)
        properties = properties.withInput ("Sidechain " + juce::String (sidechain), juce::AudioChannelSet::stereo(), false);

    return properties;
}

//==============================================================================
const juce::String VarnotteAudioProcessor::getName() const { return VARNOTTE_PRODUCT_NAME; }
double VarnotteAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VarnotteAudioProcessor::acceptsMidi() const { return false; }
bool VarnotteAudioProcessor::producesMidi() const { return false; }
bool VarnotteAudioProcessor::hasEditor() const { return true; }
int VarnotteAudioProcessor::getNumPrograms() { return 1; }
int VarnotteAudioProcessor::getCurrentProgram() { return 0; }
void VarnotteAudioProcessor::setCurrentProgram (int) {}
const juce::String VarnotteAudioProcessor::getProgramName (int) { return {}; }
void VarnotteAudioProcessor::changeProgramName (int, const juce::String&) {}
void VarnotteAudioProcessor::releaseResources() {}

juce::AudioProcessorParameter* VarnotteAudioProcessor::getBypassParameter() const
{
    // Looked up once: the wrapper asks for it on every block.
    return bypassParameter;
}

juce::AudioProcessorEditor* VarnotteAudioProcessor::createEditor()
{
    return new VarnotteAudioProcessorEditor (*this);
}

//==============================================================================
bool VarnotteAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Stereo in with mono out is refused because the output must equal the main input. Buses from
    // index 1, the sidechains, may each be disabled, mono or stereo.
    const auto mainInput = layouts.getMainInputChannelSet();

    if (mainInput != juce::AudioChannelSet::mono() && mainInput != juce::AudioChannelSet::stereo())
        return false;

    if (layouts.getMainOutputChannelSet() != mainInput)
        return false;

    for (int bus = 1; bus < layouts.inputBuses.size(); ++bus)
    {
        const auto& set = layouts.inputBuses.getReference (bus);

        if (! set.isDisabled() && set != juce::AudioChannelSet::mono() && set != juce::AudioChannelSet::stereo())
            return false;
    }

    return true;
}

void VarnotteAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // At least one channel even with the output bus disabled, and no negative size whatever the
    // host passes.
    const int numChannels = juce::jmax (1, getMainBusNumOutputChannels());
    const int maxSamples = juce::jmax (0, maximumExpectedSamplesPerBlock);

    dryBuffer.setSize (numChannels, maxSamples);

    bandSplitter.prepare ({ sampleRate, static_cast<juce::uint32> (maxSamples), static_cast<juce::uint32> (numChannels) });

    for (auto& band : bandBuffers)
        band.setSize (numChannels, maxSamples);

    for (auto& compressor : bandCompressors)
        compressor.prepare (sampleRate);

    // Sized for the most channels either direction has in total, so copies of all input channels
    // fit.
    sidechainScratch.setSize (juce::jmax (1, getTotalNumInputChannels(), getTotalNumOutputChannels()), maxSamples);

    // At 48000 Hz the 5 ms lookahead is 240 samples; at 44100 Hz, 220.5 rounds to 221. The bypass
    // delay gets that length, starts silent and is written from its first slot.
    lookaheadSamples = lookaheadLengthFor (sampleRate);
    bypassDelayBuffer.setSize (numChannels, lookaheadSamples);
    bypassDelayBuffer.clear();
    bypassDelayWritePosition = 0;

    // The latency reported follows the lookahead switch as read now; lookaheadActive records which
    // latency was reported.
    lookaheadActive = isSwitchOn (lookaheadValue->load());
    setLatencySamples (lookaheadActive ? lookaheadSamples : 0);
}

void VarnotteAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Both callbacks share one routine; only the flag differs.
    processAudio (buffer, false);
}

void VarnotteAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // True forces the bypass path whatever the bypass parameter holds.
    processAudio (buffer, true);
}

//==============================================================================
int VarnotteAudioProcessor::getActiveSplits (std::array<SplitPoint, maxSplits>& splits) const noexcept
{
    // Active slots are collected in slot order, at most one entry each, so count never exceeds
    // maxSplits.
    int count = 0;

    for (int slot = 0; slot < maxSplits; ++slot)
        if (isSwitchOn (splitActiveValues[slot]->load()))
            splits[static_cast<size_t> (count++)] = { splitFrequencyValues[slot]->load(), slot };

    // Insertion sort: stable, so equal frequencies keep slot order.
    for (int i = 1; i < count; ++i)
    {
        const auto entry = splits[static_cast<size_t> (i)];
        int j = i;

        // Strict < stops at an equal frequency, keeping slot order: slot 0 at 2000 Hz, slot 3 at
        // 500 Hz and slot 5 at 2000 Hz become 500 (3), 2000 (0), 2000 (5).
        for (; j > 0 && entry.frequency < splits[static_cast<size_t> (j - 1)].frequency; --j)
            splits[static_cast<size_t> (j)] = splits[static_cast<size_t> (j - 1)];

        splits[static_cast<size_t> (j)] = entry;
    }

    return count;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The plugin wrapper calls this for each instance and owns what it returns.
    return new VarnotteAudioProcessor();
}
