// Loads the built Varnotte.vst3 through the framework's VST3 hosting, as a DAW does, and checks
// what a host sees. Nothing of the plug-in's own code is linked into this program.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
    // Every instance is created and prepared at this rate and block size unless a test passes
    // another rate, and process() feeds input in chunks of blockSize samples.
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;

    //==============================================================================
    // The parameters in host order, built here independently of the plug-in.
    struct ExpectedParameter
    {
        // The text ID that hostParameterIdFor hashes and that names each entry of the saved state;
        // name is what getName returns; range converts and bounds plain values in the state tests.
        juce::String id;
        juce::String name;
        juce::NormalisableRange<float> range;
    };

    // A range of 0 to 1 with interval 1, so every on/off parameter snaps to exactly 0 or 1.
    const juce::NormalisableRange<float> switchRange { 0.0f, 1.0f, 1.0f };

    // Host order is three global parameters, then 15 split slots of two, then 16 bands of eleven:
    // 3 + 30 + 176 = 209, the count the tests assert. IDs carry a zero-based index and names a
    // one-based one, so slot 0 gives "splitActive0" and "Split 1".
    std::vector<ExpectedParameter> expectedParameters()
    {
        struct Family
        {
            const char* idPrefix;
            const char* nameStem;
            juce::NormalisableRange<float> range;
        };

        const Family splitFamilies[] = {
            { "splitActive", "Split", switchRange },
            { "splitFrequency", "Split frequency", { 20.0f, 20000.0f, 0.1f, 0.25f } },
        };

        // Detector runs 0 to 4 in steps of 1, five choices; normalised 0.25 gives 0.25 × 4 = 1,
        // the value the sidechain test uses for sidechain 1.
        const Family bandFamilies[] = {
            { "threshold", "Threshold", { -60.0f, 0.0f, 0.01f, 1.0f } },
            { "ratio", "Ratio", { 1.0f, 20.0f, 0.01f, 0.45f } },
            { "knee", "Knee", { 0.0f, 24.0f, 0.01f, 1.0f } },
            { "attack", "Attack", { 0.1f, 200.0f, 0.01f, 0.35f } },
            { "release", "Release", { 5.0f, 2000.0f, 0.1f, 0.35f } },
            { "gain", "Band gain", { -24.0f, 24.0f, 0.01f, 1.0f } },
            { "autoGain", "Auto gain", switchRange },
            { "sidechain", "Detector", { 0.0f, 4.0f, 1.0f } },
            { "compressorBypass", "Compressor bypass", switchRange },
            { "solo", "Solo", switchRange },
            { "mute", "Mute", switchRange },
        };

        // The globals come first, so "bypass" sits at host index 0, where the bypass test expects
        // the host's bypass parameter.
        std::vector<ExpectedParameter> list {
            { "bypass", "Bypass", switchRange },
            { "output", "Output", { -24.0f, 24.0f, 0.01f, 1.0f } },
            { "lookahead", "Lookahead", switchRange },
        };

        // The outer loop runs over slots, so the families interleave: splitActive0,
        // splitFrequency0, splitActive1, and so on.
        for (int slot = 0; slot < 15; ++slot)
            for (const auto& family : splitFamilies)
                list.push_back ({ family.idPrefix + juce::String (slot),
                                  family.nameStem + juce::String (" ") + juce::String (slot + 1),
                                  family.range });

        // As with splits, all eleven parameters of band 0 come before any of band 1.
        for (int band = 0; band < 16; ++band)
            for (const auto& family : bandFamilies)
                list.push_back ({ family.idPrefix + juce::String (band),
                                  family.nameStem + juce::String (" ") + juce::String (band + 1),
                                  family.range });

        return list;
    }

    // The numeric identifier a VST3 host stores for a parameter: the 31-multiplier hash of its
    // ID text with the top bit cleared, so saved automation survives as long as the text does.
    juce::uint32 hostParameterIdFor (const juce::String& idText)
    {
        juce::uint32 hash = 0;

        // Each character enters as its code point, and unsigned arithmetic wraps modulo 2^32; for
        // "ab" the hash is 31 × 97 + 98 = 3105.
        for (auto text = idText.getCharPointer(); ! text.isEmpty();)
            hash = 31u * hash + static_cast<juce::uint32> (text.getAndAdvance());

        // With bit 31 cleared the value fits a non-negative signed 32-bit integer; the tests
        // compare its decimal text with getParameterID.
        return hash & 0x7fffffffu;
    }

    //==============================================================================
    bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        // The condition is checked before each slice, so one that already holds returns true
        // without pumping; otherwise messages are dispatched in 10 ms slices until it holds or the
        // deadline passes, which returns false.
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }

        return true;
    }

    void pumpMessagesFor (int milliseconds)
    {
        // Dispatches messages for a fixed time so that asynchronous updates from the plug-in land
        // before the test reads its state.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& plugin, const juce::String& name)
    {
        // A linear search by the displayed name, first match wins; nullptr when nothing matches,
        // which setParameter turns into a test failure.
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (1024) == name)
                return parameter;

        return nullptr;
    }

    void setParameter (juce::AudioProcessor& plugin, const juce::String& name, float normalisedValue)
    {
        auto* parameter = findParameter (plugin, name);
        // An ASSERT inside a void helper returns only from the helper: the test is marked failed
        // but its body goes on.
        ASSERT_NE (parameter, nullptr) << name;
        // The change is wrapped in a gesture as a host's automation write is; the value is
        // normalised 0 to 1.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalisedValue);
        parameter->endChangeGesture();
    }

    //==============================================================================
    // The plug-in's own state as the framework's VST3 hosting keeps it: the component's state,
    // base64-coded under "IComponent" in the host's saved XML.
    juce::MemoryBlock componentStateOf (juce::AudioProcessor& plugin)
    {
        // The block stays empty when the saved data is not XML in the framework's binary format or
        // has no IComponent child.
        juce::MemoryBlock hostState, componentState;
        plugin.getStateInformation (hostState);

        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
            if (const auto* component = xml->getChildByName ("IComponent"))
                componentState.fromBase64Encoding (component->getAllSubText());

        return componentState;
    }

    void restoreComponentState (juce::AudioProcessor& plugin, const juce::MemoryBlock& componentState)
    {
        // The inverse of componentStateOf: base64 text under an IComponent child, packed as binary
        // XML, so saving and restoring through the pair round-trips the component bytes.
        juce::XmlElement hostState ("VST3PluginState");
        hostState.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());

        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (hostState, blob);
        plugin.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    }

    //==============================================================================
    // Test signals: channels of numSamples samples each.
    juce::AudioBuffer<float> sine (int numChannels, int numSamples, float frequencyHz, float amplitude)
    {
        // Every channel carries the same tone at the suite's sampleRate, with the phase worked out
        // in float from the sample index.
        juce::AudioBuffer<float> signal (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                signal.setSample (channel, i, amplitude * std::sin (juce::MathConstants<float>::twoPi * frequencyHz
                                                                    * static_cast<float> (i) / static_cast<float> (sampleRate)));

        return signal;
    }

    // A different signal on every channel, so that swapped or shifted channels show.
    juce::AudioBuffer<float> distinctChannels (int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> signal (numChannels, numSamples);
        // The fixed seed gives the same signal in every run and case; channel c is a sine
        // advancing 0.01 × (c + 1) radians per sample plus uniform noise within ±0.1.
        juce::Random random (1234);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                signal.setSample (channel, i, 0.25f * std::sin (0.01f * static_cast<float> ((channel + 1) * i))
                                                  + 0.2f * (random.nextFloat() - 0.5f));

        return signal;
    }

    float rmsDb (const juce::AudioBuffer<float>& signal, int startSample)
    {
        // Mean power over every channel from startSample to the end, in dB; 10·log10 of a mean
        // square equals 20·log10 of the RMS, so a full-scale sine (mean square 0.5) reads about
        // -3.01 dB. The 1e-30 keeps silence finite at -300 dB.
        double sum = 0.0;
        const int numSamples = signal.getNumSamples() - startSample;

        for (int channel = 0; channel < signal.getNumChannels(); ++channel)
            for (int i = startSample; i < signal.getNumSamples(); ++i)
                sum += juce::square (static_cast<double> (signal.getSample (channel, i)));

        return static_cast<float> (10.0 * std::log10 (sum / (numSamples * signal.getNumChannels()) + 1.0e-30));
    }

    // Runs input through the plug-in block by block, the way a host's audio callback does: the
    // input's channels fill the processing buffer from channel 0 (main input, then enabled
    // sidechains), and the main output's channels come back.
    juce::AudioBuffer<float> process (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                      bool viaProcessBlockBypassed = false)
    {
        // Processing is in place, so the buffer needs the larger of the total input channels (main
        // plus enabled sidechains) and the total output channels.
        const int numChannels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        const int numOutputChannels = plugin.getMainBusNumOutputChannels();
        juce::AudioBuffer<float> block (numChannels, blockSize);
        // Only the main output bus's channels are kept; they are the buffer's first channels after
        // processing.
        juce::AudioBuffer<float> output (numOutputChannels, input.getNumSamples());
        juce::MidiBuffer midi;

        // The last chunk may be short: 8 × 512 + 100 samples make eight full blocks and one of
        // 100.
        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            const int length = juce::jmin (blockSize, input.getNumSamples() - start);
            // With avoidReallocating set, the short last block reuses the allocation; clear() then
            // zeroes every channel the input doesn't fill, such as sidechains the input lacks.
            block.setSize (numChannels, length, false, false, true);
            block.clear();

            // Input channels beyond the buffer's count are dropped; the rest map one to one from
            // channel 0.
            for (int channel = 0; channel < juce::jmin (numChannels, input.getNumChannels()); ++channel)
                block.copyFrom (channel, 0, input, channel, start, length);

            // The host bypass call runs the framework's bypassed path; otherwise the plug-in
            // processes normally and any bypass comes from its own parameter.
            if (viaProcessBlockBypassed)
                plugin.processBlockBypassed (block, midi);
            else
                plugin.processBlock (block, midi);

            for (int channel = 0; channel < numOutputChannels; ++channel)
                output.copyFrom (channel, start, block, channel, 0, length);
        }

        return output;
    }

    //==============================================================================
    class HostedPlugin : public ::testing::Test
    {
    protected:
        // The plug-in file is scanned once for the whole suite; the count is kept so a test can
        // require exactly one description.
        static void SetUpTestSuite()
        {
            juce::VST3PluginFormat format;
            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, juce::File (VARNOTTE_VST3_PATH).getFullPathName());
            numDescriptions = found.size();

            // description stays null when nothing is found, and SetUp then fails every test with
            // the path in the message.
            if (found.size() > 0)
                description = std::make_unique<juce::PluginDescription> (*found[0]);
        }

        static void TearDownTestSuite()
        {
            description.reset();
        }

        void SetUp() override
        {
            // Each test gets a fresh instance; a failed ASSERT here keeps the test body from
            // running.
            ASSERT_NE (description, nullptr) << "no plug-in found in " << VARNOTTE_VST3_PATH;
            plugin = createInstance();
            ASSERT_NE (plugin, nullptr);
        }

        void TearDown() override
        {
            // The instance is destroyed first, then messages still queued for it are dispatched
            // before the next test starts.
            plugin.reset();
            pumpMessagesFor (10);
        }

        static std::unique_ptr<juce::AudioPluginInstance> createInstance()
        {
            juce::VST3PluginFormat format;
            juce::String error;
            // EXPECT rather than ASSERT, so the error text is reported and the caller's own null
            // check decides whether to go on.
            auto instance = format.createInstanceFromDescription (*description, sampleRate, blockSize, error);
            EXPECT_TRUE (error.isEmpty()) << error;
            return instance;
        }

        static void prepare (juce::AudioPluginInstance& instance, double rate = sampleRate)
        {
            // Rate and block size are set before prepareToPlay, the order a host uses.
            instance.setRateAndBufferSizeDetails (rate, blockSize);
            instance.prepareToPlay (rate, blockSize);
        }

        // Shared by every test of the suite and released in TearDownTestSuite; plugin below is per
        // test.
        static inline std::unique_ptr<juce::PluginDescription> description;
        static inline int numDescriptions = 0;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
    };

    //==============================================================================
    TEST_F (HostedPlugin, IdentifiesItselfAsADynamicsEffect)
    {
        // One VST3 file must expose a single plug-in type.
        EXPECT_EQ (numDescriptions, 1);
        EXPECT_EQ (description->pluginFormatName, "VST3");
        EXPECT_EQ (description->name, "Varnotte");
        EXPECT_EQ (description->manufacturerName, "Quenby Production");
        EXPECT_EQ (description->version, "0.1.12");
        // Both category words must appear in the one category string.
        EXPECT_TRUE (description->category.contains ("Fx")) << description->category;
        EXPECT_TRUE (description->category.contains ("Dynamics")) << description->category;
        EXPECT_FALSE (description->isInstrument);

        EXPECT_EQ (plugin->getName(), "Varnotte");
        EXPECT_FALSE (plugin->acceptsMidi());
        EXPECT_FALSE (plugin->producesMidi());
        EXPECT_FALSE (plugin->supportsDoublePrecisionProcessing());
        EXPECT_TRUE (plugin->hasEditor());

        // The tail length is read from a prepared instance and must be zero.
        prepare (*plugin);
        EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
        plugin->releaseResources();
    }

    TEST_F (HostedPlugin, Lists209ParametersInHostOrderWithStableIdentifiers)
    {
        const auto expected = expectedParameters();
        const auto& parameters = plugin->getParameters();
        // Both lists are checked to be 209 long, so expected can be indexed by host index.
        ASSERT_EQ (parameters.size(), 209);
        ASSERT_EQ (expected.size(), 209u);

        for (int index = 0; index < parameters.size(); ++index)
        {
            const auto& wanted = expected[static_cast<size_t> (index)];
            SCOPED_TRACE (juce::String (index) + " " + wanted.id);
            // Only the framework's hosted parameter type exposes getParameterID, so each parameter
            // must cast to it.
            auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[index]);
            ASSERT_NE (hosted, nullptr);

            EXPECT_EQ (hosted->getName (1024), wanted.name);
            // The host ID is the decimal text of the hash of the text ID, so a renamed text ID
            // would break saved automation and fail here.
            EXPECT_EQ (hosted->getParameterID(), juce::String (hostParameterIdFor (wanted.id)));
            EXPECT_TRUE (hosted->isAutomatable());
        }

        // The host's bypass parameter must be the very object at index 0, not only one with the
        // same name.
        auto* bypass = plugin->getBypassParameter();
        ASSERT_NE (bypass, nullptr);
        EXPECT_EQ (bypass, parameters[0]);
        EXPECT_EQ (bypass->getName (1024), "Bypass");
    }

    TEST_F (HostedPlugin, OffersAStereoMainBusAndFourDisabledSidechains)
    {
        // One main input plus four sidechains, and one output bus.
        ASSERT_EQ (plugin->getBusCount (true), 5);
        ASSERT_EQ (plugin->getBusCount (false), 1);

        EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
        EXPECT_EQ (plugin->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());
        EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
        EXPECT_EQ (plugin->getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
        EXPECT_TRUE (plugin->getBus (true, 0)->isEnabled());

        for (int bus = 1; bus <= 4; ++bus)
        {
            SCOPED_TRACE (bus);
            EXPECT_EQ (plugin->getBus (true, bus)->getName(), "Sidechain " + juce::String (bus));
            // The sidechains start disabled, so they add no channels to the total checked below.
            EXPECT_FALSE (plugin->getBus (true, bus)->isEnabled());
        }

        EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    }

    TEST_F (HostedPlugin, AcceptsMatchingMainBusesWithMonoOrStereoSidechainsAndRefusesTheRest)
    {
        const auto disabled = juce::AudioChannelSet::disabled();
        const auto mono = juce::AudioChannelSet::mono();
        const auto stereo = juce::AudioChannelSet::stereo();

        struct LayoutCase
        {
            const char* what;
            juce::AudioChannelSet mainInput, mainOutput, sidechain1, sidechain4;
            bool accepted;
        };

        // Accepted layouts keep main input and output the same size with each sidechain mono,
        // stereo or disabled; the refused ones change the main size between input and output or
        // give a sidechain three channels.
        const LayoutCase cases[] = {
            { "stereo with stereo sidechain 1", stereo, stereo, stereo, disabled, true },
            { "stereo with mono sidechain 4", stereo, stereo, disabled, mono, true },
            { "mono with both sidechains", mono, mono, stereo, mono, true },
            { "mono in, stereo out", mono, stereo, disabled, disabled, false },
            { "stereo in, mono out", stereo, mono, disabled, disabled, false },
            { "three-channel sidechain", stereo, stereo, juce::AudioChannelSet::createLCR(), disabled, false },
        };

        const auto original = plugin->getBusesLayout();

        for (const auto& layoutCase : cases)
        {
            SCOPED_TRACE (layoutCase.what);
            // Each case starts from the original layout, so sidechains 2 and 3 keep their original
            // sets and no case depends on another.
            auto layout = original;
            layout.getChannelSet (true, 0) = layoutCase.mainInput;
            layout.getChannelSet (false, 0) = layoutCase.mainOutput;
            layout.getChannelSet (true, 1) = layoutCase.sidechain1;
            layout.getChannelSet (true, 4) = layoutCase.sidechain4;

            EXPECT_EQ (plugin->setBusesLayout (layout), layoutCase.accepted);
            // A refused layout must leave the plug-in's layout untouched; an accepted one must be
            // taken exactly as asked.
            EXPECT_TRUE (plugin->getBusesLayout() == (layoutCase.accepted ? layout : original));
            // Restored before the next case, so a failure in one case can't change the starting
            // point of another.
            ASSERT_TRUE (plugin->setBusesLayout (original));
        }
    }

    TEST_F (HostedPlugin, ReportsTheLookaheadAsLatency)
    {
        // latencySamples is what the host must end up reporting; 221 samples at 44100 Hz and 240
        // at 48000 Hz both come to about 5 ms, so the figure follows the rate.
        struct Step
        {
            double rate;
            bool lookahead;
            int latencySamples;
        };

        // Each step switches "lookahead" while running, or prepares anew at another rate.
        const Step steps[] = {
            { sampleRate, false, 0 },
            { sampleRate, true, 221 },
            { sampleRate, false, 0 },
            { sampleRate, true, 221 },
            { 48000.0, true, 240 },
            { 48000.0, false, 0 },
        };

        const auto signal = sine (2, blockSize, 1000.0f, 0.5f);
        double preparedRate = 0.0;

        for (const auto& step : steps)
        {
            SCOPED_TRACE (juce::String (step.rate) + (step.lookahead ? " on" : " off"));
            // The parameter is set before any re-prepare, so a new rate starts with this step's
            // lookahead setting.
            setParameter (*plugin, "Lookahead", step.lookahead ? 1.0f : 0.0f);

            // preparedRate starts at 0, so the first step prepares; later steps only re-prepare
            // when the rate changes and otherwise switch lookahead while running.
            if (step.rate != preparedRate)
            {
                plugin->releaseResources();
                prepare (*plugin, step.rate);
                preparedRate = step.rate;
            }

            // One block lets the change reach the audio path; the host's latency figure then
            // changes through the message loop, so the test waits up to 10 seconds for it.
            process (*plugin, signal);
            EXPECT_TRUE (pumpMessagesUntil ([&] { return plugin->getLatencySamples() == step.latencySamples; }))
                << "host sees " << plugin->getLatencySamples();
        }

        plugin->releaseResources();
    }

    TEST_F (HostedPlugin, BypassPassesTheInputDelayedByTheReportedLatency)
    {
        struct BypassCase
        {
            const char* what;
            bool lookahead;
            bool viaProcessBlockBypassed;
            int delaySamples;
        };

        // Bypass by parameter and by host call, each with lookahead off and on; with lookahead the
        // output must be delayed by the latency reported, not passed straight through.
        const BypassCase cases[] = {
            { "bypass parameter", false, false, 0 },
            { "host bypass call", false, true, 0 },
            { "bypass parameter, lookahead", true, false, 221 },
            { "host bypass call, lookahead", true, true, 221 },
        };

        // 4196 samples: eight full blocks and a short one of 100.
        const auto input = distinctChannels (2, 8 * blockSize + 100);

        for (const auto& bypassCase : cases)
        {
            SCOPED_TRACE (bypassCase.what);
            // A fresh instance per case, so no bypass or lookahead setting carries over from an
            // earlier case.
            auto instance = createInstance();
            ASSERT_NE (instance, nullptr);

            setParameter (*instance, "Lookahead", bypassCase.lookahead ? 1.0f : 0.0f);

            // Host-call cases leave the Bypass parameter off, so only processBlockBypassed
            // bypasses.
            if (! bypassCase.viaProcessBlockBypassed)
                setParameter (*instance, "Bypass", 1.0f);

            // Output gain must not reach the bypassed signal.
            setParameter (*instance, "Output", 0.9f);
            // Pumped before prepare so the parameter edits have arrived when processing starts.
            pumpMessagesFor (50);
            prepare (*instance);

            const auto output = process (*instance, input, bypassCase.viaProcessBlockBypassed);
            EXPECT_TRUE (pumpMessagesUntil ([&] { return instance->getLatencySamples() == bypassCase.delaySamples; }));

            float maxError = 0.0f;

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < input.getNumSamples(); ++i)
                {
                    // The expected output is the input shifted by the delay with silence before
                    // it; maxError must be exactly zero, so any gain, filtering or rounding fails.
                    const float expected = i >= bypassCase.delaySamples ? input.getSample (channel, i - bypassCase.delaySamples) : 0.0f;
                    maxError = juce::jmax (maxError, std::abs (output.getSample (channel, i) - expected));
                }

            EXPECT_EQ (maxError, 0.0f);
            instance->releaseResources();
        }
    }

    TEST_F (HostedPlugin, NeutralSingleBandWithLookaheadIsAPureDelayOfTheReportedLatency)
    {
        struct NeutralCase
        {
            const char* what;
            const char* neutralParameter;
            float normalisedValue;
            double rate;
            int delaySamples;
        };

        // Ratio 1 and the compressor switch each leave the band at unity gain whatever auto gain
        // says, so the only thing between input and output is the lookahead delay.
        const NeutralCase cases[] = {
            { "ratio 1:1", "Ratio 1", 0.0f, sampleRate, 221 },
            { "compressor bypassed", "Compressor bypass 1", 1.0f, 48000.0, 240 },
        };

        // Loud enough that the default compressor would change it.
        const auto input = distinctChannels (2, 8 * blockSize + 100);

        for (const auto& neutralCase : cases)
        {
            SCOPED_TRACE (neutralCase.what);
            auto instance = createInstance();
            ASSERT_NE (instance, nullptr);

            // Normalised 0 switches off the first two split slots ("splitActive0" and
            // "splitActive1").
            setParameter (*instance, "Split 1", 0.0f);
            setParameter (*instance, "Split 2", 0.0f);
            // Ratio 1 at normalised 0 is the range start, a ratio of 1.0; Compressor bypass 1 at 1
            // switches that band's compressor off.
            setParameter (*instance, neutralCase.neutralParameter, neutralCase.normalisedValue);
            setParameter (*instance, "Lookahead", 1.0f);
            pumpMessagesFor (50);
            // The second case runs at 48 kHz, so the pure delay is checked at a second rate and
            // latency.
            prepare (*instance, neutralCase.rate);

            const auto output = process (*instance, input);
            EXPECT_TRUE (pumpMessagesUntil ([&] { return instance->getLatencySamples() == neutralCase.delaySamples; }))
                << "host sees " << instance->getLatencySamples();

            // One band is a plain copy of the input and a unity gain is exactly 1, so nothing
            // rounds on the way: the delayed input comes back bit for bit.
            int mismatches = 0;
            // firstMismatch keeps the first index met in loop order: channel 0's earliest
            // mismatch, or channel 1's if channel 0 has none.
            int firstMismatch = -1;

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < input.getNumSamples(); ++i)
                {
                    const float expected = i >= neutralCase.delaySamples ? input.getSample (channel, i - neutralCase.delaySamples) : 0.0f;

                    if (output.getSample (channel, i) != expected)
                    {
                        ++mismatches;
                        firstMismatch = firstMismatch < 0 ? i : firstMismatch;
                    }
                }

            EXPECT_EQ (mismatches, 0) << "first at sample " << firstMismatch;
            instance->releaseResources();
        }
    }

    TEST_F (HostedPlugin, CompressesALoudSignalWithTheDefaults)
    {
        prepare (*plugin);
        // One second of a full-scale 1 kHz tone, on both channels.
        const auto input = sine (2, static_cast<int> (sampleRate), 1000.0f, 1.0f);
        const auto output = process (*plugin, input);

        // A full-scale tone drives its band 18 dB over the threshold: 13.5 dB of reduction, half
        // of it made up again.
        const int settled = input.getNumSamples() / 2;
        // Only the second half is measured, after the attack has settled; the bounds bracket the
        // 13.5 / 2 = 6.75 dB net drop the comment works out.
        const float changeDb = rmsDb (output, settled) - rmsDb (input, settled);
        EXPECT_LT (changeDb, -4.5f);
        EXPECT_GT (changeDb, -9.0f);
        plugin->releaseResources();
    }

    TEST_F (HostedPlugin, ASidechainKeysTheBandsThatChooseIt)
    {
        // Enabling a stereo sidechain 1 raises the input to four channels, so process() puts the
        // key on buffer channels 2 and 3.
        auto layout = plugin->getBusesLayout();
        layout.getChannelSet (true, 1) = juce::AudioChannelSet::stereo();
        ASSERT_TRUE (plugin->setBusesLayout (layout));
        ASSERT_EQ (plugin->getTotalNumInputChannels(), 4);

        struct DetectorCase
        {
            const char* what;
            float choice;
            float minChangeDb, maxChangeDb;
        };

        // A quiet main signal, a full-scale key on sidechain 1 (channels 2 and 3).
        const DetectorCase cases[] = {
            { "Internal", 0.0f, -0.5f, 0.5f },
            { "Sidechain 1", 0.25f, -9.0f, -4.5f },
        };

        // The main tone has amplitude 0.01, 40 dB below full scale, too quiet to be compressed on
        // its own; its channels 2 and 3 are overwritten with a full-scale 200 Hz key.
        auto input = sine (4, static_cast<int> (sampleRate), 1000.0f, 0.01f);
        const auto key = sine (2, input.getNumSamples(), 200.0f, 1.0f);
        input.copyFrom (2, 0, key, 0, 0, key.getNumSamples());
        input.copyFrom (3, 0, key, 1, 0, key.getNumSamples());

        // The reference without the key channels, since rmsDb averages every channel it is given.
        juce::AudioBuffer<float> mainInput (2, input.getNumSamples());
        mainInput.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
        mainInput.copyFrom (1, 0, input, 1, 0, input.getNumSamples());
        const int settled = input.getNumSamples() / 2;

        for (const auto& detectorCase : cases)
        {
            SCOPED_TRACE (detectorCase.what);

            // Detector is set for bands 1 to 3; normalised 0 picks the internal detector and 0.25
            // picks choice 1, sidechain 1.
            for (int band = 1; band <= 3; ++band)
                setParameter (*plugin, "Detector " + juce::String (band), detectorCase.choice);

            prepare (*plugin);
            // process() returns only the two main output channels, so both sides measure the main
            // signal alone.
            const float changeDb = rmsDb (process (*plugin, input), settled) - rmsDb (mainInput, settled);
            EXPECT_GT (changeDb, detectorCase.minChangeDb);
            EXPECT_LT (changeDb, detectorCase.maxChangeDb);
            plugin->releaseResources();
        }
    }

    TEST_F (HostedPlugin, SavedStateRestoresEveryParameterInAFreshInstance)
    {
        const auto expected = expectedParameters();
        const auto& parameters = plugin->getParameters();
        ASSERT_EQ (parameters.size(), 209);
        // A fixed seed gives the same parameter values in every run.
        juce::Random random (20261212);

        // Every parameter moves away from its default to a value on its own grid, so that the
        // framework's snapping leaves it where the host put it.
        for (int index = 0; index < parameters.size(); ++index)
        {
            auto* parameter = parameters[index];
            const auto& range = expected[static_cast<size_t> (index)].range;
            float value = parameter->getDefaultValue();

            // Draws repeat until the value is at least 0.01 from the default; going through
            // snapToLegalValue keeps it on the range's grid. For a switch every draw lands on 0 or
            // 1, so the loop ends on the non-default one.
            while (std::abs (value - parameter->getDefaultValue()) < 0.01f)
                value = range.convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 (random.nextFloat())));

            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (value);
            parameter->endChangeGesture();
        }

        // As in a session: the edits reach the running processor, then the project is saved.
        prepare (*plugin);
        // One block lets the edits reach the running processor before the state is saved.
        process (*plugin, sine (2, blockSize, 1000.0f, 0.1f));
        plugin->releaseResources();
        pumpMessagesFor (50);

        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        ASSERT_GT (state.getSize(), 0u);

        auto restored = createInstance();
        ASSERT_NE (restored, nullptr);
        const auto& restoredParameters = restored->getParameters();
        ASSERT_EQ (restoredParameters.size(), 209);

        // Every fresh value must differ by more than 0.005 from the edited one, or the comparison
        // after the restore could pass with no restore at all.
        for (int index = 0; index < restoredParameters.size(); ++index)
            ASSERT_GT (std::abs (restoredParameters[index]->getValue() - parameters[index]->getValue()), 0.005f)
                << "a fresh instance already holds the value of " << expected[static_cast<size_t> (index)].id;

        restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        pumpMessagesFor (50);

        for (int index = 0; index < restoredParameters.size(); ++index)
        {
            SCOPED_TRACE (expected[static_cast<size_t> (index)].id);
            // Both the normalised value, within 1e-5, and the displayed text must match.
            EXPECT_NEAR (restoredParameters[index]->getValue(), parameters[index]->getValue(), 1.0e-5f);
            EXPECT_EQ (restoredParameters[index]->getCurrentValueAsText(), parameters[index]->getCurrentValueAsText());
        }
    }

    TEST_F (HostedPlugin, PartialStateIsSavedBackWithEveryValueInItsRange)
    {
        const auto expected = expectedParameters();
        const auto& parameters = plugin->getParameters();
        ASSERT_EQ (parameters.size(), 209);

        // Knee 1 already holds what the state will give it, and the project was saved once.
        setParameter (*plugin, "Knee 1", 1.0f);
        pumpMessagesFor (50);
        juce::ignoreUnused (componentStateOf (*plugin));

        // knee0 is far above any range, ratio0 has no value, knee1 is 25 where the range ends at
        // 24, and the other 206 parameters are absent.
        const auto partial = juce::parseXML ("<PARAMETERS><PARAM id=\"knee0\" value=\"1e39\"/><PARAM id=\"ratio0\"/>"
                                             "<PARAM id=\"knee1\" value=\"25\"/></PARAMETERS>");
        ASSERT_NE (partial, nullptr);
        juce::MemoryBlock partialState;
        juce::AudioProcessor::copyXmlToBinary (*partial, partialState);
        restoreComponentState (*plugin, partialState);
        pumpMessagesFor (50);

        // Both out-of-range knees end at the top of their range, normalised 1.0; Knee 1 already
        // held that value, so the restore has no change to make to it.
        EXPECT_EQ (findParameter (*plugin, "Knee 1")->getValue(), 1.0f);
        EXPECT_EQ (findParameter (*plugin, "Knee 2")->getValue(), 1.0f);

        // One entry per parameter, each with the value the host sees, inside its range.
        const auto saved = componentStateOf (*plugin);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
        ASSERT_NE (xml, nullptr);
        // The save holds one entry per parameter, 209 in all, though the state restored held
        // three.
        ASSERT_EQ (xml->getNumChildElements(), 209);

        for (int index = 0; index < 209; ++index)
        {
            const auto& wanted = expected[static_cast<size_t> (index)];
            SCOPED_TRACE (wanted.id);
            // Entries are looked up by text ID, so their order in the XML is not checked here.
            const auto* entry = xml->getChildByAttribute ("id", wanted.id);
            ASSERT_NE (entry, nullptr);
            ASSERT_TRUE (entry->hasAttribute ("value"));

            const auto value = static_cast<float> (entry->getDoubleAttribute ("value"));
            EXPECT_GE (value, wanted.range.start);
            EXPECT_LE (value, wanted.range.end);
            // The saved plain value, converted back to 0..1, must match what the host sees within
            // 1e-6.
            EXPECT_NEAR (wanted.range.convertTo0to1 (value), parameters[index]->getValue(), 1.0e-6f);
        }

        // A fresh instance restores it, and saves the same bytes again.
        auto restored = createInstance();
        ASSERT_NE (restored, nullptr);
        restoreComponentState (*restored, saved);
        pumpMessagesFor (50);
        // Comparing bytes means the fresh instance must write the same entries in the same order
        // with the same formatting.
        EXPECT_EQ (componentStateOf (*restored), saved);
    }
    // A host may send NaN as a normalised value: to the edit controller on the message thread,
    // and with the next block's parameter changes. Nothing changes, whatever the kind.
    TEST_F (HostedPlugin, ANanFromTheHostChangesNoValue)
    {
        ASSERT_EQ (plugin->getParameters().size(), 209);
        // One of each kind: a band control, the global output, a band switch, a choice, a split
        // switch and a split frequency.
        const char* const names[] = { "Threshold 1", "Output", "Auto gain 1", "Detector 1", "Split 1", "Split frequency 9" };

        for (const auto* name : names)
            setParameter (*plugin, name, 0.25f);

        // A block is processed and messages pumped before the snapshot, so it reflects the running
        // state.
        prepare (*plugin);
        process (*plugin, sine (2, blockSize, 1000.0f, 0.1f));
        pumpMessagesFor (50);
        const auto before = componentStateOf (*plugin);

        // The NaN goes through a full gesture, as a host's edit does.
        for (const auto* name : names)
            setParameter (*plugin, name, std::numeric_limits<float>::quiet_NaN());

        pumpMessagesFor (50);
        // The next block carries the NaN to the audio path, where it must not reach the output.
        const auto output = process (*plugin, sine (2, blockSize, 1000.0f, 0.1f));
        plugin->releaseResources();
        pumpMessagesFor (50);

        // ASSERT stops at the first non-finite sample rather than reporting every one.
        for (int channel = 0; channel < output.getNumChannels(); ++channel)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (output.getSample (channel, i)));

        // The save holds a number for every parameter, the same as before the NaN, and a fresh
        // instance reloaded from it saves the same bytes.
        const auto saved = componentStateOf (*plugin);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
        ASSERT_NE (xml, nullptr);
        ASSERT_EQ (xml->getNumChildElements(), 209);

        // NaN is the default, so an entry with no value attribute fails as well as one holding a
        // non-finite number.
        for (const auto* entry : xml->getChildIterator())
            EXPECT_TRUE (std::isfinite (entry->getDoubleAttribute ("value", std::numeric_limits<double>::quiet_NaN())))
                << entry->getStringAttribute ("id") << " holds " << entry->getStringAttribute ("value");

        // Byte equality with the snapshot means no parameter moved, whatever its kind.
        EXPECT_EQ (saved, before);

        auto reloaded = createInstance();
        ASSERT_NE (reloaded, nullptr);
        restoreComponentState (*reloaded, saved);
        pumpMessagesFor (50);
        // The reload must save the same bytes again, so the state holds no value a fresh instance
        // reads differently.
        EXPECT_EQ (componentStateOf (*reloaded), saved);
    }
}
