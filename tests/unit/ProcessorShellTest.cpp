/*
 * Tests the processor's outer shell: which bus layouts it accepts, its bus names and defaults, and
 * its answers before preparation. It also covers buffer sizing in `prepareToPlay`, lookahead
 * latency and working rate across ordinary and absurd sample rates, when latency notices are sent,
 * and the sorting done by `getActiveSplits`. The rig helpers `makeLayout`, `setParameter`,
 * `makeProcessingBuffer` and `fillNoise` set up layouts, parameters and audio. `LatencyListener`
 * counts latency notices, and `AnyLayoutProcessor` lifts the layout rule so preparation can be
 * tried on layouts it would refuse.
 */
#include <gtest/gtest.h>

#include <limits>

#include "helpers/ProcessorRig.h"
#include "helpers/Signals.h"

namespace
{
    using Set = juce::AudioChannelSet;

    /** Counts the latency notices the processor sends its listeners (as the host wrapper sees them). */
    struct LatencyListener : juce::AudioProcessorListener
    {
        // Parameter changes are of no interest here. The empty override only satisfies the
        // listener interface.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        // Counts only change notices flagged as latency changes and ignores every other kind.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
                ++latencyNotices;
        }

        int latencyNotices = 0;
    };

    /** Accepts every layout, to reach the preparation of layouts that the rule refuses. */
    struct AnyLayoutProcessor : VarnotteAudioProcessor
    {
        bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    };
}

//==============================================================================
TEST (ProcessorShellTest, BusLayoutRule)
{
    struct Case
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
        bool supported;
    };

    // `makeLayout` gives matching main sets. This then overwrites the main output, to build
    // layouts whose main input and output differ.
    auto withMainSets = [] (const Set& in, const Set& out, const std::array<Set, 4>& sidechains = {})
    {
        auto layout = makeLayout (in, sidechains);
        layout.outputBuses.getReference (0) = out;
        return layout;
    };

    // Together the cases show the rule: the main bus is mono or stereo with input and output the
    // same, and each sidechain is disabled, mono or stereo.
    const Case cases[] = {
        { "stereo, sidechains disabled", makeLayout (Set::stereo()), true },
        { "mono", makeLayout (Set::mono()), true },
        { "mono in, stereo out", withMainSets (Set::mono(), Set::stereo()), false },
        { "stereo in, mono out", withMainSets (Set::stereo(), Set::mono()), false },
        { "main disabled", makeLayout (Set::disabled()), false },
        { "one discrete channel", makeLayout (Set::discreteChannels (1)), false },
        { "three channels", makeLayout (Set::createLCR()), false },
        { "stereo main, mono sidechain", makeLayout (Set::stereo(), { Set::mono(), Set::disabled(), Set::disabled(), Set::disabled() }), true },
        { "mono main, all sidechains stereo", makeLayout (Set::mono(), { Set::stereo(), Set::stereo(), Set::stereo(), Set::stereo() }), true },
        { "mono main, mixed sidechains", makeLayout (Set::mono(), { Set::disabled(), Set::mono(), Set::disabled(), Set::stereo() }), true },
        { "three-channel sidechain", makeLayout (Set::stereo(), { Set::disabled(), Set::disabled(), Set::createLCR(), Set::disabled() }), false },
        { "quadraphonic sidechain", makeLayout (Set::mono(), { Set::quadraphonic(), Set::disabled(), Set::disabled(), Set::disabled() }), false },
    };

    VarnotteAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The query and the actual change must agree on every case.
        EXPECT_EQ (processor.checkBusesLayoutSupported (c.layout), c.supported);
        EXPECT_EQ (processor.setBusesLayout (c.layout), c.supported);

        if (c.supported)
        {
            // An accepted layout is applied exactly as given, sidechains included.
            EXPECT_EQ (processor.getBusesLayout(), c.layout);
        }
    }
}

TEST (ProcessorShellTest, BusesNamesAndDefaults)
{
    VarnotteAudioProcessor processor;

    // The main input plus four sidechains on the input side, and a single output.
    ASSERT_EQ (processor.getBusCount (true), 5);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabled());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), Set::stereo());

    const char* inputNames[] = { "Input", "Sidechain 1", "Sidechain 2", "Sidechain 3", "Sidechain 4" };

    for (int bus = 0; bus < 5; ++bus)
    {
        SCOPED_TRACE (bus);
        EXPECT_EQ (processor.getBus (true, bus)->getName(), inputNames[bus]);
        // Only the main input starts enabled; the sidechains start disabled, though each defaults
        // to stereo once enabled.
        EXPECT_EQ (processor.getBus (true, bus)->isEnabled(), bus == 0);
        EXPECT_EQ (processor.getBus (true, bus)->getDefaultLayout(), Set::stereo());
    }

    // The bus count is fixed, so a host cannot add or remove inputs.
    EXPECT_FALSE (processor.canAddBus (true));
    EXPECT_FALSE (processor.canRemoveBus (true));
}

TEST (ProcessorShellTest, IdentityAnswersOfAnUnpreparedProcessor)
{
    // Constructed and destroyed without prepareToPlay, as for the host's compatibility query.
    VarnotteAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Varnotte");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // There is a single program, so a request for program 3 is ignored and 0 stays current.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Empty even for out-of-range indices such as −1 and 7.
    for (int index : { -1, 0, 1, 7 })
        EXPECT_TRUE (processor.getProgramName (index).isEmpty());

    // The host's bypass control is the layout's own "bypass" parameter.
    EXPECT_EQ (processor.getBypassParameter(), processor.apvts.getParameter ("bypass"));
    EXPECT_EQ (processor.apvts.state.getType().toString(), "PARAMETERS");
    EXPECT_EQ (processor.apvts.undoManager, nullptr);

    // Before preparation there is no latency or lookahead, and every buffer is empty.
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.lookaheadSamples, 0);
    EXPECT_FALSE (processor.lookaheadActive);
    EXPECT_EQ (processor.selectedBand.load(), 0);
    EXPECT_EQ (processor.dryBuffer.getNumChannels(), 0);
    EXPECT_EQ (processor.bypassDelayBuffer.getNumChannels(), 0);
    EXPECT_EQ (processor.bandBuffers[15].getNumSamples(), 0);
    EXPECT_FALSE (processor.inputSpectrum.blockReady.load());
    EXPECT_EQ (processor.outputSpectrum.fifoIndex, 0);
}

TEST (ProcessorShellTest, CreatePluginFilterMakesANewProcessorEachCall)
{
    // Each call hands back a newly allocated processor that the caller owns. `unique_ptr` deletes
    // both.
    std::unique_ptr<juce::AudioProcessor> first (createPluginFilter());
    std::unique_ptr<juce::AudioProcessor> second (createPluginFilter());

    ASSERT_NE (dynamic_cast<VarnotteAudioProcessor*> (first.get()), nullptr);
    EXPECT_NE (first.get(), second.get());
    EXPECT_EQ (first->getParameters().size(), 209);
}

//==============================================================================
TEST (ProcessorShellTest, PreparationSizesBuffersAndLookahead)
{
    struct Case
    {
        double sampleRate;
        bool lookahead;
        int lookaheadSamples;
        double workingRate; // the rate the band splitter and compressors run at
    };

    constexpr auto infinity = std::numeric_limits<double>::infinity();

    // Lookahead follows round(rate × 0.005), half away from zero: 44100 gives 220.5, which rounds
    // to 221, and 300 gives 1.5, which rounds to 2. Zero, negative, −∞ and NaN rates run at 1 Hz
    // with one sample. Rates above 1536000 Hz are capped there, giving 7680. With lookahead off
    // the length is still computed, but the latency stays 0.
    const Case cases[] = {
        { 44100.0, true, 221, 44100.0 },
        { 44100.0, false, 221, 44100.0 },
        { 48000.0, true, 240, 48000.0 },
        { 88200.0, true, 441, 88200.0 },
        { 96000.0, true, 480, 96000.0 },
        { 300.0, true, 2, 300.0 }, // 1.5 rounds away from zero
        { 299.0, true, 1, 299.0 },
        { 0.0, true, 1, 1.0 },
        { -1.0, true, 1, 1.0 },
        { -48000.0, true, 1, 1.0 },
        { -infinity, true, 1, 1.0 },
        { std::numeric_limits<double>::quiet_NaN(), true, 1, 1.0 },
        // Beyond any audio interface: run as at 1536000 Hz, with delay lines of 7680 samples.
        { 1.0e10, true, 7680, 1536000.0 },
        { 1.0e11, true, 7680, 1536000.0 },
        { std::numeric_limits<double>::max(), true, 7680, 1536000.0 },
        { infinity, true, 7680, 1536000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + (c.lookahead ? " lookahead on" : " lookahead off"));

        VarnotteAudioProcessor processor;
        // Set before preparation, so `prepareToPlay` reads the switch when it sets latency.
        setParameter (processor, "lookahead", c.lookahead ? 1.0f : 0.0f);
        EXPECT_NO_THROW (processor.prepareToPlay (c.sampleRate, 512));

        EXPECT_EQ (processor.lookaheadSamples, c.lookaheadSamples);
        EXPECT_EQ (processor.lookaheadActive, c.lookahead);
        EXPECT_EQ (processor.getLatencySamples(), c.lookahead ? c.lookaheadSamples : 0);
        EXPECT_EQ (processor.dryBuffer.getNumChannels(), 2);
        EXPECT_EQ (processor.dryBuffer.getNumSamples(), 512);
        EXPECT_EQ (processor.bandBuffers[0].getNumChannels(), 2);
        EXPECT_EQ (processor.bandBuffers[15].getNumSamples(), 512);
        EXPECT_EQ (processor.bypassDelayBuffer.getNumChannels(), 2);
        // The bypass delay is sized to the lookahead length whether the switch is on or off.
        EXPECT_EQ (processor.bypassDelayBuffer.getNumSamples(), c.lookaheadSamples);
        EXPECT_EQ (processor.bypassDelayWritePosition, 0);
        EXPECT_EQ (processor.bandSplitter.sampleRate, c.workingRate);
        EXPECT_EQ (processor.bandCompressors[15].sampleRate, c.workingRate);
        EXPECT_EQ (processor.bandCompressors[15].delaySamples, c.lookaheadSamples) << "the bands' lookahead matches the latency";
        EXPECT_EQ (processor.bandCompressors[15].delayBuffer.getNumSamples(), c.lookaheadSamples);

        // 16 blocks of 512 outlast the longest delay line, 7680 samples: the last one carries noise.
        auto buffer = makeProcessingBuffer (processor, 512);
        juce::MidiBuffer midi;
        // A fixed seed gives the same noise on every run.
        juce::Random random (31);
        bool finite = true;

        for (int block = 0; block < 16; ++block)
        {
            fillNoise (buffer, random, 0.5f);
            processor.processBlock (buffer, midi);
            // Accumulates over all 16 blocks, so a non-finite value in any block fails the test.
            finite = finite && signals::allFinite (buffer);
        }

        EXPECT_TRUE (finite);
        // The last block's RMS above 0.01 shows that signal still passes through after the delay
        // lines have filled.
        EXPECT_GT (buffer.getRMSLevel (0, 0, 512), 0.01f);

        setParameter (processor, "lookahead", 1.0f);
        // Preparing the same processor again at 48000 Hz must resize everything, even after an
        // extreme rate.
        processor.prepareToPlay (48000.0, 512);
        EXPECT_EQ (processor.getLatencySamples(), 240);
        EXPECT_EQ (processor.bandCompressors[15].delaySamples, 240);
    }
}

TEST (ProcessorShellTest, PreparationFollowsTheMainOutputWidth)
{
    // Without the override, the disabled-output and mismatched cases would be refused before
    // preparation.
    AnyLayoutProcessor processor;

    struct Case
    {
        Set in, out;
        int expectedChannels;
    };

    const Case cases[] = {
        { Set::mono(), Set::mono(), 1 },
        { Set::stereo(), Set::stereo(), 2 },
        { Set::stereo(), Set::disabled(), 1 }, // an output without channels still gets one
        { Set::mono(), Set::stereo(), 2 },     // the input side does not enter
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expectedChannels);
        // `makeLayout` sets the main input, and the output is overwritten below, so each case
        // pairs the two freely.
        auto layout = makeLayout (c.in);
        layout.outputBuses.getReference (0) = c.out;
        ASSERT_TRUE (processor.setBusesLayout (layout));

        // Preparation sizes its buffers from the main output's channel count.
        processor.prepareToPlay (44100.0, 64);
        EXPECT_EQ (processor.dryBuffer.getNumChannels(), c.expectedChannels);
        EXPECT_EQ (processor.bandBuffers[7].getNumChannels(), c.expectedChannels);
        EXPECT_EQ (processor.bypassDelayBuffer.getNumChannels(), c.expectedChannels);
    }
}

TEST (ProcessorShellTest, LatencyIsNotifiedOnlyWhenItChanges)
{
    VarnotteAudioProcessor processor;
    LatencyListener listener;
    processor.addListener (&listener);

    setParameter (processor, "lookahead", 1.0f);
    // The first preparation moves latency from 0 to 221, which is the first notice.
    processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (processor.getLatencySamples(), 221);
    EXPECT_EQ (listener.latencyNotices, 1);

    processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (listener.latencyNotices, 1) << "the same rate and switch send no second notice";

    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.getLatencySamples(), 240);
    EXPECT_EQ (listener.latencyNotices, 2);

    // Switched while running: reported at the start of the next block, once.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    buffer.clear();
    setParameter (processor, "lookahead", 0.0f);
    // Changing the parameter alone leaves the reported latency as it was until a block runs.
    EXPECT_EQ (processor.getLatencySamples(), 240);

    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.lookaheadActive);
    EXPECT_EQ (listener.latencyNotices, 3);

    processor.processBlock (buffer, midi);
    // A second block with the switch unchanged sends no notice.
    EXPECT_EQ (listener.latencyNotices, 3);

    setParameter (processor, "lookahead", 1.0f);
    // The bypassed path also picks up the switch, at 240 samples since the rate is still 48000.
    processor.processBlockBypassed (buffer, midi);
    EXPECT_EQ (processor.getLatencySamples(), 240);
    EXPECT_EQ (listener.latencyNotices, 4);

    // The listener is declared after the processor and is destroyed first, so it is removed here
    // to leave no stale pointer in the processor.
    processor.removeListener (&listener);
}

//==============================================================================
TEST (ProcessorShellTest, ActiveSplitsAreSortedByFrequencyWithTiesInSlotOrder)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, float>> active; // slot, frequency in Hz; every other slot off
        std::vector<SplitPoint> expected;
    };

    std::vector<std::pair<int, float>> allSlots;
    std::vector<SplitPoint> allSorted;

    // Slot s gets 19000 − 1000 s Hz, so frequencies fall as slots rise. Putting each new point at
    // the front leaves `allSorted` ascending: slot 14 at 5000 Hz comes first.
    for (int slot = 0; slot < 15; ++slot)
    {
        const float frequency = 19000.0f - 1000.0f * static_cast<float> (slot);
        allSlots.push_back ({ slot, frequency });
        allSorted.insert (allSorted.begin(), { frequency, slot });
    }

    const Case cases[] = {
        { "none", {}, {} },
        { "defaults", { { 0, 120.0f }, { 1, 384.0f } }, { { 120.0f, 0 }, { 384.0f, 1 } } },
        { "tie keeps slot order", { { 4, 1000.0f }, { 2, 1000.0f }, { 7, 500.0f } }, { { 500.0f, 7 }, { 1000.0f, 2 }, { 1000.0f, 4 } } },
        { "all fifteen, descending by slot", allSlots, allSorted },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new processor for each case keeps earlier parameter settings from leaking into it.
        VarnotteAudioProcessor processor;

        // Every slot is switched off first, because slots 0 and 1 start active.
        for (int slot = 0; slot < 15; ++slot)
            setParameter (processor, splitActiveId (slot), 0.0f);

        for (const auto& [slot, frequency] : c.active)
        {
            setParameter (processor, splitActiveId (slot), 1.0f);
            setParameter (processor, splitFrequencyId (slot), frequency);
        }

        std::array<SplitPoint, 15> splits;
        splits.fill ({ -5.0f, 99 }); // entries past the count must stay as the caller set them

        // Returns how many splits are active and writes them, sorted, into the first that many
        // entries.
        const int count = processor.getActiveSplits (splits);
        ASSERT_EQ (count, static_cast<int> (c.expected.size()));

        for (size_t p = 0; p < 15; ++p)
        {
            const auto expected = p < c.expected.size() ? c.expected[p] : SplitPoint { -5.0f, 99 };
            EXPECT_FLOAT_EQ (splits[p].frequency, expected.frequency) << "position " << p;
            EXPECT_EQ (splits[p].slot, expected.slot) << "position " << p;
        }
    }
}

TEST (ProcessorShellTest, ActiveSplitsOfAFreshProcessorLeaveTheRestAtDefaults)
{
    VarnotteAudioProcessor processor;
    std::array<SplitPoint, 15> splits;

    // A fresh processor has its two default splits. Entries past the count keep what the array
    // held before the call, here slot −1 and frequency 0.
    ASSERT_EQ (processor.getActiveSplits (splits), 2);
    EXPECT_FLOAT_EQ (splits[0].frequency, 120.0f);
    EXPECT_EQ (splits[1].slot, 1);
    EXPECT_EQ (splits[2].slot, -1);
    EXPECT_EQ (splits[14].frequency, 0.0f);
}
