/*
 * Tests how float, switch and choice parameters read typed text. Text without a finite number
 * (NaN, infinities, exponents or digit strings beyond a double) must give a finite normalised
 * value in 0 to 1. For floats, that value must map back to the number clamped to the range. Finite
 * text must convert exactly as `juce::String::getFloatValue` reads it. `limitToFloat` must clamp
 * doubles to the float range. A slider bound through a `SliderAttachment` must settle after such
 * text is typed. The helpers look up a parameter by id, clamp the expected number to its range and
 * allow 1e-5 of its span.
 */
#include <gtest/gtest.h>

#include "processor/NumberText.h"
#include "processor/VarnotteAudioProcessor.h"

#include <cmath>
#include <limits>
#include <string>

namespace
{
    constexpr double infinity = std::numeric_limits<double>::infinity();

    /** A text and the number it stands for before the range clamps it: text without a number
        reads as 0, and numbers beyond a float's reach as infinities. */
    struct TextCase
    {
        const char* text;
        double number;
    };

    // Beyond a double's reach where the digits outweigh the exponent: 1e350 and 1e-351.
    const std::string hugeByDigits = "1" + std::string (400, '0') + "e-50";
    const std::string tinyByDigits = "0." + std::string (400, '0') + "1e50";

    // The second column holds the number each text stands for before clamping. "12abc" reads its
    // leading digits as 12. "1e39" is beyond a float's maximum, about 3.4e38. "-1e-9999999999"
    // underflows to zero. On output (−24 to 24), "inf" must end at 24 and "nan" at 0.
    const TextCase nonFiniteTexts[] = {
        { "nan", 0.0 }, { "NaN", 0.0 }, { "inf", infinity }, { "-inf", -infinity }, { "1e39", infinity }, { "12abc", 12.0 },
        { "1e9999999999", infinity }, { "-1e-9999999999", 0.0 }, { hugeByDigits.c_str(), infinity }, { tinyByDigits.c_str(), 0.0 },
    };

    // One member of every float family; band and slot members share their family's range.
    const juce::String floatIds[] = {
        ParameterIds::output, splitFrequencyId (3), thresholdId (5), ratioId (0),
        kneeId (15), attackId (2), releaseId (7), gainId (9),
    };

    // Counts change callbacks on a slider's value. The slider test uses it to see whether updates
    // are still arriving.
    struct ValueUpdateCounter : juce::Value::Listener
    {
        void valueChanged (juce::Value&) override { ++count; }
        int count = 0;
    };

    // Throws instead of returning null, so a wrong id fails the test with the id in the message.
    juce::RangedAudioParameter& parameter (VarnotteAudioProcessor& processor, const juce::String& id)
    {
        auto* p = processor.apvts.getParameter (id);

        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());

        return *p;
    }

    // Clamps in double precision to the range's ends. For threshold (−60 to 0), infinity gives 0
    // and 12 also gives 0.
    double expectedValue (const juce::RangedAudioParameter& p, double number)
    {
        const auto& range = p.getNormalisableRange();
        return juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end), number);
    }

    /** The parameter's reading of text, checked to be a finite normalised value. */
    float normalisedValueForText (const juce::RangedAudioParameter& p, const juce::String& text)
    {
        const auto normalised = p.getValueForText (text);

        EXPECT_TRUE (std::isfinite (normalised));
        EXPECT_GE (normalised, 0.0f);
        EXPECT_LE (normalised, 1.0f);
        return normalised;
    }

    // For example, 0.1998 Hz for split frequency (20 to 20000) and 0.00048 dB for output (span
    // 48).
    double tolerance (const juce::RangedAudioParameter& p)
    {
        const auto& range = p.getNormalisableRange();
        return 1.0e-5 * static_cast<double> (range.end - range.start);
    }
}

//==============================================================================
TEST (ParameterText, TextWithoutAFiniteNumberGivesAValueInTheRange)
{
    VarnotteAudioProcessor processor;

    for (const auto& id : floatIds)
    {
        auto& p = parameter (processor, id);

        for (const auto& c : nonFiniteTexts)
        {
            SCOPED_TRACE (id + " <- \"" + c.text + "\"");
            const auto normalised = normalisedValueForText (p, c.text);
            // Compares the plain value that the parsed normalised value stands for with the
            // clamped number, so NaN and the infinities are checked for where they land, not just
            // for being finite.
            EXPECT_NEAR (p.convertFrom0to1 (normalised), expectedValue (p, c.number), tolerance (p));
        }
    }
}

TEST (ParameterText, NumbersBeyondAFloatBecomeTheLargestFloatOfTheirSign)
{
    constexpr float largest = std::numeric_limits<float>::max();
    const std::pair<double, float> cases[] = {
        { 1.0e39, largest }, { -1.0e39, -largest }, { infinity, largest }, { -infinity, -largest }, { -12.25, -12.25f },
    };

    // Infinities and ±1e39 become ±`FLT_MAX`. −12.25 is exact in float and passes unchanged.
    for (const auto& [number, expected] : cases)
        EXPECT_EQ (limitToFloat (number), expected) << number;
}

TEST (ParameterText, FiniteTextConvertsAsTheFrameworkReadsIt)
{
    VarnotteAudioProcessor processor;
    const char* const texts[] = { "-12.5", "0", "3.7 dB", "+6", "250.05", "19999.96", "-100", "1e3", "1e30", "0.1", "  7 ms", "4:1",
                                  "\t-3", ".5", "-.25", "5.", "1e", "2e+1", "1.5E-1", "+-5", "--5", "-+5", "- 5", "abc", "0x10", "e5" };

    for (const auto& id : floatIds)
    {
        auto& p = parameter (processor, id);

        for (const auto* text : texts)
        {
            SCOPED_TRACE (id + " <- \"" + text + "\"");
            // Requires bit-for-bit equality with the framework's reading, covering whitespace,
            // trailing units, doubled signs, a bare exponent and hex-like text.
            EXPECT_EQ (p.getValueForText (text), p.convertTo0to1 (juce::String (text).getFloatValue()));
        }
    }
}

TEST (ParameterText, SwitchAndChoiceTextGivesAValueInTheRange)
{
    VarnotteAudioProcessor processor;
    const juce::String ids[] = { ParameterIds::bypass, ParameterIds::lookahead, splitActiveId (4), autoGainId (1),
                                 sidechainId (3), compressorBypassId (0), soloId (8), muteId (15) };

    for (const auto& id : ids)
    {
        auto& p = parameter (processor, id);

        for (const auto& c : nonFiniteTexts)
        {
            SCOPED_TRACE (id + " <- \"" + c.text + "\"");
            // Switches and choices have no expected number here. Only the finite, 0-to-1 checks
            // inside the helper apply.
            normalisedValueForText (p, c.text);
        }
    }
}

// Typed into a bound slider's text box and committed as leaving the box does (Return takes the
// same way into the slider, only through a posted message).
TEST (ParameterText, TypedTextSettlesABoundSliderOnAValueInTheRange)
{
    VarnotteAudioProcessor processor;
    auto* messageManager = juce::MessageManager::getInstance();

    const auto typeAndCommit = [&] (juce::RangedAudioParameter& p, const juce::String& id, const TextCase& c)
    {
        // Resets to the default before each case, so the previous text's value does not carry into
        // this one.
        p.setValueNotifyingHost (p.getDefaultValue());

        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
        slider.setSize (80, 100);
        // Binds the slider to the parameter's range and value. The attachment is destroyed when
        // this case ends.
        juce::AudioProcessorValueTreeState::SliderAttachment attachment (processor.apvts, id, slider);

        juce::Label* textBox = nullptr;

        // Looks for the text box among the slider's children as a `Label`.
        for (auto* child : slider.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (child))
                textBox = l;

        ASSERT_NE (textBox, nullptr);
        textBox->showEditor();
        auto* typing = textBox->getCurrentTextEditor();
        ASSERT_NE (typing, nullptr);
        // Sets the text without sending a change message, like typing.
        typing->setText (c.text, false);
        // Passing false keeps the typed contents, so hiding the editor commits the text instead of
        // discarding it.
        textBox->hideEditor (false);

        // Checked before the message loop runs: a value that never equals itself would keep
        // the slider's value updates going round in it for good.
        ASSERT_TRUE (std::isfinite (slider.getValue()));

        ValueUpdateCounter updates;
        slider.getValueObject().addListener (&updates);
        // Runs 30 ms of the message loop so that asynchronous updates between attachment,
        // parameter and slider take place.
        messageManager->runDispatchLoopUntil (30);

        // Settled: running the loop again brings no further value updates.
        updates.count = 0;
        messageManager->runDispatchLoopUntil (30);
        EXPECT_EQ (updates.count, 0);
        slider.getValueObject().removeListener (&updates);

        const auto expected = expectedValue (p, c.number);
        EXPECT_NEAR (slider.getValue(), expected, tolerance (p));
        EXPECT_NEAR (static_cast<double> (processor.apvts.getRawParameterValue (id)->load()), expected, tolerance (p));
        // The box must show the slider's own formatting of its final value, not the raw text that
        // was typed.
        EXPECT_EQ (textBox->getText(), slider.getTextFromValue (slider.getValue()));
    };

    for (const auto& id : floatIds)
    {
        auto& p = parameter (processor, id);

        for (const auto& c : nonFiniteTexts)
        {
            SCOPED_TRACE (id + " <- \"" + c.text + "\"");
            typeAndCommit (p, id, c);
        }
    }
}
