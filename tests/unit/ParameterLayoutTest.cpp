/*
 * Checks the processor's 209 parameters against a table of parameter families. The first test
 * walks each family member to its position and checks its id, name, label, kind, range and
 * default. The second builds a framework parameter of the same kind, range and default for the
 * last member of each family, then compares their conversions over a dense grid of inputs. The
 * third checks that the id builders join a prefix and a decimal index. `idOf` and `nameOf` derive
 * from a family and a zero-based index the strings the processor must report.
 */
#include <gtest/gtest.h>

#include "processor/VarnotteAudioProcessor.h"

#include <cmath>
#include <limits>
#include <memory>

namespace
{
    // Picks which framework class a parameter must cast to and which group of checks applies to
    // it.
    enum class Kind
    {
        switchParameter,
        floatParameter,
        choiceParameter
    };

    /** One family of parameters: where its first member stands, how far apart the members are,
        and what each member looks like. Single parameters have count 1. */
    struct Family
    {
        const char* prefix;
        const char* nameStem;
        // Zero-based index into `getParameters()` of the family's member 0.
        int firstPosition;
        // Distance between neighbouring members. The split families use 2, so `splitActive` sits
        // at 3, 5, …, 31 and `splitFrequency` at 4, 6, …, 32. Each band family uses 11, one per
        // band parameter.
        int stride;
        int count;
        Kind kind;
        // `start`, `end`, `interval` and `skew` are read only for float families. `defaultValue`
        // is also read for switches, where 0.5 or more means on.
        float start = 0.0f;
        float end = 0.0f;
        float interval = 0.0f;
        float skew = 1.0f;
        float defaultValue = 0.0f;
        // Empty for every family that gives no unit. Each parameter's label must then be the empty
        // string.
        const char* label = "";
    };

    // Positions run 0 to 2 for the three singles, 3 to 32 for the fifteen interleaved split pairs,
    // and 33 to 208 for sixteen bands of eleven. That is 3 + 30 + 176 = 209. For example, `mute`
    // member 15 sits at 43 + 15 × 11 = 208.
    const Family families[] = {
        { "bypass", "Bypass", 0, 1, 1, Kind::switchParameter },
        { "output", "Output", 1, 1, 1, Kind::floatParameter, -24.0f, 24.0f, 0.01f, 1.0f, 0.0f, "dB" },
        { "lookahead", "Lookahead", 2, 1, 1, Kind::switchParameter },
        { "splitActive", "Split", 3, 2, 15, Kind::switchParameter },
        { "splitFrequency", "Split frequency", 4, 2, 15, Kind::floatParameter, 20.0f, 20000.0f, 0.1f, 0.25f, 0.0f, "Hz" },
        { "threshold", "Threshold", 33, 11, 16, Kind::floatParameter, -60.0f, 0.0f, 0.01f, 1.0f, -18.0f, "dB" },
        { "ratio", "Ratio", 34, 11, 16, Kind::floatParameter, 1.0f, 20.0f, 0.01f, 0.45f, 4.0f, ":1" },
        { "knee", "Knee", 35, 11, 16, Kind::floatParameter, 0.0f, 24.0f, 0.01f, 1.0f, 6.0f, "dB" },
        { "attack", "Attack", 36, 11, 16, Kind::floatParameter, 0.1f, 200.0f, 0.01f, 0.35f, 20.0f, "ms" },
        { "release", "Release", 37, 11, 16, Kind::floatParameter, 5.0f, 2000.0f, 0.1f, 0.35f, 120.0f, "ms" },
        { "gain", "Band gain", 38, 11, 16, Kind::floatParameter, -24.0f, 24.0f, 0.01f, 1.0f, 0.0f, "dB" },
        { "autoGain", "Auto gain", 39, 11, 16, Kind::switchParameter, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f },
        { "sidechain", "Detector", 40, 11, 16, Kind::choiceParameter },
        { "compressorBypass", "Compressor bypass", 41, 11, 16, Kind::switchParameter },
        { "solo", "Solo", 42, 11, 16, Kind::switchParameter },
        { "mute", "Mute", 43, 11, 16, Kind::switchParameter },
    };

    // What the framework holds for the split frequency defaults: 120 x 3.2^k, limited to
    // 25..19000 Hz and snapped to the 0.1 Hz interval.
    const float splitFrequencyDefaults[15] = { 120.0f, 384.0f, 1228.8f, 3932.2f, 12582.9f,
                                               19000.0f, 19000.0f, 19000.0f, 19000.0f, 19000.0f,
                                               19000.0f, 19000.0f, 19000.0f, 19000.0f, 19000.0f };

    // A single parameter's id is the bare prefix. A family member's id appends the zero-based
    // index, so threshold index 3 gives "threshold3".
    juce::String idOf (const Family& family, int index)
    {
        return family.count == 1 ? juce::String (family.prefix) : family.prefix + juce::String (index);
    }

    // Names count from one, unlike ids. `splitFrequency` index 0 gives "Split frequency 1".
    juce::String nameOf (const Family& family, int index)
    {
        return family.count == 1 ? juce::String (family.nameStem) : family.nameStem + (" " + juce::String (index + 1));
    }
}

TEST (ParameterLayoutTest, EveryParameterHasItsPositionIdNameRangeDefaultAndLabel)
{
    VarnotteAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Asserted first, so that indexing `parameters` at any table position below stays in bounds.
    ASSERT_EQ (parameters.size(), 209);

    // Counts each position that passed the cast. The end of the test compares it with the
    // parameter count.
    int checked = 0;

    for (const auto& family : families)
    {
        for (int index = 0; index < family.count; ++index)
        {
            // For example, ratio index 2 gives 34 + 2 × 11 = 56.
            const int position = family.firstPosition + index * family.stride;
            const auto id = idOf (family, index);
            SCOPED_TRACE (id + " at " + juce::String (position));

            // A parameter that is not a `RangedAudioParameter` casts to null. The assert then
            // stops the test before it can be dereferenced.
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[position]);
            ASSERT_NE (parameter, nullptr);
            ++checked;

            // The reported index must equal the table position, which pins the order in which the
            // layout adds parameters.
            EXPECT_EQ (parameter->getParameterIndex(), position);
            EXPECT_EQ (parameter->getParameterID(), id);
            // The limit of 100 characters is well above the longest expected name, "Compressor
            // bypass 16", so no name is cut.
            EXPECT_EQ (parameter->getName (100), nameOf (family, index));
            EXPECT_EQ (parameter->getVersionHint(), 1);
            EXPECT_EQ (parameter->getLabel(), juce::String (family.label));
            EXPECT_TRUE (parameter->isAutomatable());
            EXPECT_FALSE (parameter->isMetaParameter());
            EXPECT_FALSE (parameter->isOrientationInverted());
            EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
            // The state's lookup by id must return the very object at this position, not a
            // separate copy.
            EXPECT_EQ (processor.apvts.getParameter (id), parameter);

            // The state's atomic holds the plain value, not the normalised one. A float's raw
            // value is therefore in its own units.
            const float raw = processor.apvts.getRawParameterValue (id)->load();

            switch (family.kind)
            {
                case Kind::switchParameter:
                {
                    ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (parameter), nullptr);
                    // Only split slots 0 and 1 start active. Every other switch follows the table,
                    // where only `autoGain` has a default of 1.
                    const bool on = juce::String (family.prefix) == "splitActive" ? index < 2 : family.defaultValue >= 0.5f;
                    EXPECT_EQ (raw, on ? 1.0f : 0.0f);
                    EXPECT_EQ (parameter->getDefaultValue(), on ? 1.0f : 0.0f);
                    break;
                }

                case Kind::floatParameter:
                {
                    ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameter), nullptr);
                    const auto& range = parameter->getNormalisableRange();
                    EXPECT_EQ (range.start, family.start);
                    EXPECT_EQ (range.end, family.end);
                    EXPECT_EQ (range.interval, family.interval);
                    EXPECT_EQ (range.skew, family.skew);
                    EXPECT_FALSE (range.symmetricSkew);

                    // Each split slot has its own default, looked up by index in the table above.
                    // The other float families share one default each.
                    const float expected = juce::String (family.prefix) == "splitFrequency" ? splitFrequencyDefaults[index]
                                                                                             : family.defaultValue;
                    // Compared within a few float ULPs, because snapped defaults such as 1228.8
                    // are not exact binary values.
                    EXPECT_FLOAT_EQ (raw, expected);
                    // `getDefaultValue` is normalised, so it is converted back to plain units
                    // before being compared.
                    EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), expected);
                    break;
                }

                case Kind::choiceParameter:
                {
                    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
                    ASSERT_NE (choice, nullptr);
                    EXPECT_EQ (choice->choices,
                               juce::StringArray ({ "Internal", "Sidechain 1", "Sidechain 2", "Sidechain 3", "Sidechain 4" }));
                    // A choice's raw value is its index, and index 0 is "Internal".
                    EXPECT_EQ (raw, 0.0f);
                    EXPECT_EQ (choice->getIndex(), 0);
                    break;
                }
            }
        }
    }

    // If the family table skips any position, fewer than 209 members are checked and this fails.
    EXPECT_EQ (checked, 209) << "the family table must cover every position";
}

// The parameters answer NaN with a range of their own (it keeps the value they hold); every
// number must still convert, snap, store and read as text exactly as with the framework's own
// parameter of the same kind, range and default.
TEST (ParameterLayoutTest, EveryNumberConvertsAsInTheFrameworksOwnParameter)
{
    VarnotteAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    const juce::ParameterID twinId { "twin", 1 };
    constexpr int steps = 1 << 18;

    for (const auto& family : families)
    {
        // Tests each family's last member. For `threshold` that is 33 + 15 × 11 = 198; for a
        // single parameter it is `firstPosition` itself.
        const auto position = family.firstPosition + (family.count - 1) * family.stride;
        auto& ours = *dynamic_cast<juce::RangedAudioParameter*> (parameters[position]);
        SCOPED_TRACE (ours.getParameterID());

        std::unique_ptr<juce::RangedAudioParameter> twin;

        switch (family.kind)
        {
            case Kind::switchParameter:
                // The twin bool takes the same on or off default as ours.
                twin = std::make_unique<juce::AudioParameterBool> (twinId, "Twin", ours.getDefaultValue() >= 0.5f);
                break;

            case Kind::floatParameter:
                // The twin float takes the table's range and ours' default, converted back to
                // plain units.
                twin = std::make_unique<juce::AudioParameterFloat> (twinId, "Twin",
                                                                    juce::NormalisableRange<float> { family.start, family.end, family.interval, family.skew },
                                                                    ours.convertFrom0to1 (ours.getDefaultValue()));
                break;

            case Kind::choiceParameter:
                twin = std::make_unique<juce::AudioParameterChoice> (twinId, "Twin",
                                                                     juce::StringArray ({ "Internal", "Sidechain 1", "Sidechain 2",
                                                                                          "Sidechain 3", "Sidechain 4" }),
                                                                     0);
                break;
        }

        const auto& range = ours.getNormalisableRange();
        const auto& twinRange = twin->getNormalisableRange();
        // Start and end are not compared here, because the twin is built from the table values
        // that the layout test already checked.
        EXPECT_EQ (range.interval, twinRange.interval);
        EXPECT_EQ (range.skew, twinRange.skew);
        EXPECT_EQ (ours.getDefaultValue(), twin->getDefaultValue());
        EXPECT_EQ (ours.getNumSteps(), twin->getNumSteps());

        // Counts every differing pair. Only the first one is reported, so 2^18 probes cannot flood
        // the output; the final check fails on any total above zero.
        int mismatches = 0;
        // Exact comparison with `!=`. Any difference in the last bit counts.
        const auto expectSame = [&] (float a, float b, const char* what, float input)
        {
            if (a != b && mismatches++ == 0)
                ADD_FAILURE() << what << " of " << input << ": " << a << " instead of " << b;
        };

        const auto checkProportion = [&] (float proportion, bool withText)
        {
            expectSame (ours.convertFrom0to1 (proportion), twin->convertFrom0to1 (proportion), "convertFrom0to1", proportion);

            // What the parameter stores and reports for a normalised value a host sends.
            static_cast<juce::AudioProcessorParameter&> (ours).setValue (proportion);
            // `setValue` is called through the `AudioProcessorParameter` base, where it is public.
            // What follows checks what each parameter then reports as stored.
            static_cast<juce::AudioProcessorParameter&> (*twin).setValue (proportion);
            expectSame (ours.getValue(), twin->getValue(), "getValue after setValue", proportion);

            // Text is compared only on every 256th grid point, which keeps the string work to 1025
            // calls per family.
            if (withText)
            {
                EXPECT_EQ (ours.getText (proportion, 0), twin->getText (proportion, 0)) << proportion;
            }
        };

        // 2^18 + 1 evenly spaced proportions, from 0 to exactly 1 inclusive.
        for (int i = 0; i <= steps; ++i)
            checkProportion (static_cast<float> (i) / static_cast<float> (steps), i % 256 == 0);

        // Extremes off the grid: the smallest subnormal and the smallest normal, values just below
        // 0.5 and 1, negative zero, and out-of-range −1 and 2.
        for (const auto proportion : { std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(), 1.0e-30f,
                                       1.0e-7f, std::nextafter (0.5f, 0.0f), std::nextafter (1.0f, 0.0f), -0.0f, -1.0f, 2.0f })
            checkProportion (proportion, true);

        // Plain values across the range and beyond both ends.
        const auto span = range.end - range.start;

        for (int i = 0; i <= steps; ++i)
        {
            // Runs from half a span below start to half a span above end. For output (−24 to 24,
            // span 48) that is −48 to 48.
            const auto value = range.start - 0.5f * span + 2.0f * span * static_cast<float> (i) / static_cast<float> (steps);
            expectSame (ours.convertTo0to1 (value), twin->convertTo0to1 (value), "convertTo0to1", value);
            expectSame (range.snapToLegalValue (value), twinRange.snapToLegalValue (value), "snapToLegalValue", value);
        }

        EXPECT_EQ (mismatches, 0);
    }
}

// The id builders add no bounds check. Out-of-range and negative indices still give prefix plus
// decimal text.
TEST (ParameterLayoutTest, IdBuildersWriteThePrefixAndThePlainDecimalIndex)
{
    struct Case
    {
        juce::String built;
        const char* expected;
    };

    // Indices 9 and 10 sit on both sides of the one-digit to two-digit change, so a padded or
    // fixed-width index would fail here.
    const Case cases[] = {
        { thresholdId (0), "threshold0" },
        { thresholdId (9), "threshold9" },
        { thresholdId (10), "threshold10" },
        { thresholdId (15), "threshold15" },
        { splitActiveId (14), "splitActive14" },
        { splitFrequencyId (10), "splitFrequency10" },
        { ratioId (3), "ratio3" },
        { kneeId (4), "knee4" },
        { attackId (5), "attack5" },
        { releaseId (6), "release6" },
        { gainId (7), "gain7" },
        { autoGainId (8), "autoGain8" },
        { sidechainId (11), "sidechain11" },
        { compressorBypassId (15), "compressorBypass15" },
        { soloId (12), "solo12" },
        { muteId (13), "mute13" },
        // Not limited: these name no parameter.
        { splitActiveId (15), "splitActive15" },
        { muteId (16), "mute16" },
        { gainId (-1), "gain-1" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.built, juce::String (c.expected));
}
