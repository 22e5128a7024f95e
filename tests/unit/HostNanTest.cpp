#include "helpers/EditorTestAccess.h"
#include "processor/NumberText.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>

namespace
{
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

    /** Ends the test program when it is not disarmed within its time: a message loop that never
        comes back then fails the run at once instead of hanging it. */
    class Watchdog
    {
    public:
        explicit Watchdog (const char* what, int seconds)
            : thread ([this, what, seconds]
                      {
                          std::unique_lock<std::mutex> lock (mutex);

                          if (! disarmed.wait_for (lock, std::chrono::seconds (seconds), [this] { return done; }))
                          {
                              std::fprintf (stderr, "FAILED: %s did not come back within %d s\n", what, seconds);
                              std::fflush (stderr);
                              std::_Exit (EXIT_FAILURE);
                          }
                      })
        {
        }

        ~Watchdog()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                done = true;
            }

            disarmed.notify_one();
            thread.join();
        }

    private:
        std::mutex mutex;
        std::condition_variable disarmed;
        bool done = false;
        std::thread thread;
    };

    /** A parameter of each kind bound to a control of the editor, and a value it holds that is
        not its default, so that a NaN taking it anywhere shows. */
    struct BoundCase
    {
        const char* id;
        const char* control;
        float heldValue;
    };

    const BoundCase boundCases[] = {
        { "threshold0", "knobs[0]", -30.0f },   // float, a band knob
        { "output", "outputSlider", 6.5f },     // float, the master slider
        { "autoGain0", "autoGainButton", 0.0f }, // switch, on by default
        { "sidechain0", "detectorBox", 2.0f },  // choice
    };

    enum class Sender
    {
        messageThread,
        otherThread
    };
}

class HostNanTest : public EditorTest
{
protected:
    void sendNan (juce::AudioProcessorParameter& parameter, Sender sender)
    {
        if (sender == Sender::messageThread)
            parameter.setValueNotifyingHost (notANumber);
        else
            std::thread ([&parameter] { parameter.setValueNotifyingHost (notANumber); }).join();
    }

    void expectControlHolds (const BoundCase& c)
    {
        auto& control = child (c.control);

        if (auto* slider = dynamic_cast<juce::Slider*> (&control))
        {
            EXPECT_TRUE (std::isfinite (slider->getValue()));
            EXPECT_EQ (slider->getValue(), static_cast<double> (c.heldValue));
        }
        else if (auto* button = dynamic_cast<juce::Button*> (&control))
        {
            EXPECT_EQ (button->getToggleState(), c.heldValue >= 0.5f);
        }
        else if (auto* box = dynamic_cast<juce::ComboBox*> (&control))
        {
            EXPECT_EQ (box->getSelectedItemIndex(), static_cast<int> (c.heldValue));
        }
        else
        {
            FAIL() << c.control << " is no slider, button or box";
        }
    }
};

// A host may send NaN as a normalised value, on the message thread or with a block. It changes
// nothing: every kind of parameter keeps what it holds, and so does the control bound to it.
TEST_F (HostNanTest, ANanChangesNeitherTheParameterNorItsControl)
{
    for (const auto sender : { Sender::messageThread, Sender::otherThread })
    {
        for (const auto& c : boundCases)
        {
            SCOPED_TRACE (juce::String (c.id) + (sender == Sender::messageThread ? " on the message thread" : " on another thread"));
            auto& parameter = *processor.apvts.getParameter (c.id);
            setParameter (c.id, c.heldValue);
            runTicks (30);
            const auto heldNormalised = parameter.getValue();

            {
                const Watchdog watchdog ("the message loop after a NaN", 20);
                sendNan (parameter, sender);
                runTicks (60);
            }

            EXPECT_EQ (parameter.getValue(), heldNormalised);
            EXPECT_EQ (parameterValue (c.id), c.heldValue);
            expectControlHolds (c);
        }
    }

    // The next save holds a number for every parameter, and a fresh processor restored from it
    // holds what this one holds.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), 209);

    for (const auto* entry : xml->getChildIterator())
        EXPECT_TRUE (std::isfinite (readNumber (entry->getStringAttribute ("value")))) << entry->getStringAttribute ("id");

    VarnotteAudioProcessor reloaded;
    reloaded.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    for (auto* parameter : processor.getParameters())
    {
        const auto& id = dynamic_cast<juce::RangedAudioParameter&> (*parameter).getParameterID();
        EXPECT_EQ (reloaded.apvts.getRawParameterValue (id)->load(), parameterValue (id)) << id;
    }
}

// Parameters bound to no control keep their value as well, whatever their kind.
TEST_F (HostNanTest, EveryParameterKeepsItsValue)
{
    juce::Random random (2026);

    for (auto* parameter : processor.getParameters())
    {
        auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
        ranged.setValueNotifyingHost (random.nextFloat());
        const auto held = ranged.getValue();
        const auto heldPlain = parameterValue (ranged.getParameterID());

        ranged.setValueNotifyingHost (notANumber);

        EXPECT_EQ (ranged.getValue(), held) << ranged.getParameterID();
        EXPECT_EQ (parameterValue (ranged.getParameterID()), heldPlain) << ranged.getParameterID();
    }
}
