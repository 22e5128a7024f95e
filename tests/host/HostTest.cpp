// Loads the built Varnotte.vst3 through the framework's VST3 hosting, as a DAW does, and checks
// what a host sees. Nothing of the plug-in's own code is linked into this program.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;

    //==============================================================================
    // The parameters in host order, built here independently of the plug-in.
    struct ExpectedParameter
    {
        juce::String id;
        juce::String name;
        juce::NormalisableRange<float> range;
    };

    const juce::NormalisableRange<float> switchRange { 0.0f, 1.0f, 1.0f };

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

        std::vector<ExpectedParameter> list {
            { "bypass", "Bypass", switchRange },
            { "output", "Output", { -24.0f, 24.0f, 0.01f, 1.0f } },
            { "lookahead", "Lookahead", switchRange },
        };

        for (int slot = 0; slot < 15; ++slot)
            for (const auto& family : splitFamilies)
                list.push_back ({ family.idPrefix + juce::String (slot),
                                  family.nameStem + juce::String (" ") + juce::String (slot + 1),
                                  family.range });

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

        for (auto text = idText.getCharPointer(); ! text.isEmpty();)
            hash = 31u * hash + static_cast<juce::uint32> (text.getAndAdvance());

        return hash & 0x7fffffffu;
    }

    //==============================================================================
    void pumpMessagesFor (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    //==============================================================================
    class HostedPlugin : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            juce::VST3PluginFormat format;
            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, juce::File (VARNOTTE_VST3_PATH).getFullPathName());
            numDescriptions = found.size();

            if (found.size() > 0)
                description = std::make_unique<juce::PluginDescription> (*found[0]);
        }

        static void TearDownTestSuite()
        {
            description.reset();
        }

        void SetUp() override
        {
            ASSERT_NE (description, nullptr) << "no plug-in found in " << VARNOTTE_VST3_PATH;
            plugin = createInstance();
            ASSERT_NE (plugin, nullptr);
        }

        void TearDown() override
        {
            plugin.reset();
            pumpMessagesFor (10);
        }

        static std::unique_ptr<juce::AudioPluginInstance> createInstance()
        {
            juce::VST3PluginFormat format;
            juce::String error;
            auto instance = format.createInstanceFromDescription (*description, sampleRate, blockSize, error);
            EXPECT_TRUE (error.isEmpty()) << error;
            return instance;
        }

        static void prepare (juce::AudioPluginInstance& instance, double rate = sampleRate)
        {
            instance.setRateAndBufferSizeDetails (rate, blockSize);
            instance.prepareToPlay (rate, blockSize);
        }

        static inline std::unique_ptr<juce::PluginDescription> description;
        static inline int numDescriptions = 0;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
    };

    //==============================================================================
    TEST_F (HostedPlugin, IdentifiesItselfAsADynamicsEffect)
    {
        EXPECT_EQ (numDescriptions, 1);
        EXPECT_EQ (description->pluginFormatName, "VST3");
        EXPECT_EQ (description->name, "Varnotte");
        EXPECT_EQ (description->manufacturerName, "Quenby Production");
        EXPECT_EQ (description->version, "0.1.12");
        EXPECT_TRUE (description->category.contains ("Fx")) << description->category;
        EXPECT_TRUE (description->category.contains ("Dynamics")) << description->category;
        EXPECT_FALSE (description->isInstrument);

        EXPECT_EQ (plugin->getName(), "Varnotte");
        EXPECT_FALSE (plugin->acceptsMidi());
        EXPECT_FALSE (plugin->producesMidi());
        EXPECT_FALSE (plugin->supportsDoublePrecisionProcessing());
        EXPECT_TRUE (plugin->hasEditor());

        prepare (*plugin);
        EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
        plugin->releaseResources();
    }

    TEST_F (HostedPlugin, Lists209ParametersInHostOrderWithStableIdentifiers)
    {
        const auto expected = expectedParameters();
        const auto& parameters = plugin->getParameters();
        ASSERT_EQ (parameters.size(), 209);
        ASSERT_EQ (expected.size(), 209u);

        for (int index = 0; index < parameters.size(); ++index)
        {
            const auto& wanted = expected[static_cast<size_t> (index)];
            SCOPED_TRACE (juce::String (index) + " " + wanted.id);
            auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[index]);
            ASSERT_NE (hosted, nullptr);

            EXPECT_EQ (hosted->getName (1024), wanted.name);
            EXPECT_EQ (hosted->getParameterID(), juce::String (hostParameterIdFor (wanted.id)));
            EXPECT_TRUE (hosted->isAutomatable());
        }

        auto* bypass = plugin->getBypassParameter();
        ASSERT_NE (bypass, nullptr);
        EXPECT_EQ (bypass, parameters[0]);
        EXPECT_EQ (bypass->getName (1024), "Bypass");
    }

    TEST_F (HostedPlugin, OffersAStereoMainBusAndFourDisabledSidechains)
    {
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
            auto layout = original;
            layout.getChannelSet (true, 0) = layoutCase.mainInput;
            layout.getChannelSet (false, 0) = layoutCase.mainOutput;
            layout.getChannelSet (true, 1) = layoutCase.sidechain1;
            layout.getChannelSet (true, 4) = layoutCase.sidechain4;

            EXPECT_EQ (plugin->setBusesLayout (layout), layoutCase.accepted);
            EXPECT_TRUE (plugin->getBusesLayout() == (layoutCase.accepted ? layout : original));
            ASSERT_TRUE (plugin->setBusesLayout (original));
        }
    }
}
