/*
 * Tests how VarnotteAudioProcessor saves its parameter tree as a blob and how it restores one. A
 * blob is a magic number, a little-endian length, UTF-8 XML and a trailing zero byte. Helpers
 * build blobs around any text (blobAround adds the zero byte, blobOfBytes leaves it off), read
 * every value in host order, and move every parameter to random legal values. Most tests prepare a
 * target, often with its selection left beyond its bands by selectBeyondTheBands, restore a state,
 * then compare values and check that the selection was clamped. Later tests check the bounds that
 * isPlainStateText puts on the XML, and feed in 20,000 damaged blobs to check that a restore
 * happens exactly when the checked text is acceptable.
 */
#include <gtest/gtest.h>

#include "helpers/ProcessorRig.h"
#include "processor/StateText.h"
#include "processor/VarnotteAudioProcessor.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <vector>

namespace
{
    // Written first by the blob builders here. The first test checks that a saved blob starts with
    // these four bytes in little-endian order.
    constexpr juce::uint32 stateMagic = 0x21324356;

    // Returns the blob by value, so each call is a separate snapshot; EXPECT_EQ between two blobs
    // compares their bytes.
    juce::MemoryBlock saveState (VarnotteAudioProcessor& processor)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    void restoreState (VarnotteAudioProcessor& processor, const juce::MemoryBlock& blob)
    {
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    }

    // The index is the host order of getParameters, which plainValues, ParameterView and the
    // tests' index loops all share.
    juce::RangedAudioParameter& parameterAt (VarnotteAudioProcessor& processor, int index)
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
    }

    /** Every parameter's value as the parameter tree holds it, in host order. */
    std::vector<float> plainValues (VarnotteAudioProcessor& processor)
    {
        std::vector<float> values;

        for (int index = 0; index < processor.getParameters().size(); ++index)
            values.push_back (processor.apvts.getRawParameterValue (parameterAt (processor, index).getParameterID())->load());

        return values;
    }

    /** Moves every parameter to a legal value away from its default, differently for each seed. */
    void editEveryParameter (VarnotteAudioProcessor& processor, int seed)
    {
        // A fixed seed gives the same sequence of values each run, so a failure can be reproduced.
        juce::Random random (seed);

        for (int index = 0; index < processor.getParameters().size(); ++index)
        {
            auto& parameter = parameterAt (processor, index);
            // Converting to a plain value snaps it to the range's step, and converting back gives
            // a 0-to-1 value the parameter holds exactly. A save and restore can then reproduce it
            // with no rounding. Going through setValueNotifyingHost takes the path a host edit
            // takes.
            parameter.setValueNotifyingHost (parameter.convertTo0to1 (parameter.convertFrom0to1 (random.nextFloat())));
        }
    }

    /** A blob in the saved-state layout around any text, with a length field of choice. */
    juce::MemoryBlock blobAround (const juce::String& text, int lengthField)
    {
        juce::MemoryBlock blob;
        // False here means the stream writes from the block's start, not after any bytes already
        // in it.
        juce::MemoryOutputStream out (blob, false);
        // writeInt writes little-endian. For example, the text "<a/>" gives 4 bytes of magic, 4
        // bytes of length holding 4, the 4 text bytes and a zero: 13 bytes.
        out.writeInt (static_cast<int> (stateMagic));
        out.writeInt (lengthField);
        out << text;
        out.writeByte (0);
        // Flushing first makes the block's size match the bytes written before blob is handed
        // back.
        out.flush();
        return blob;
    }

    juce::MemoryBlock blobAround (const juce::String& text)
    {
        // By default the length field counts only the text's UTF-8 bytes, not the trailing zero.
        return blobAround (text, static_cast<int> (text.getNumBytesAsUTF8()));
    }

    juce::String textOf (const juce::MemoryBlock& blob)
    {
        // Skips the 8 header bytes and drops the final zero, so a 13-byte blob gives 4 characters.
        // This assumes the blob was saved with the zero byte.
        return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8,
                                       static_cast<int> (blob.getSize()) - 9);
    }

    juce::MemoryBlock stateWithRoot (VarnotteAudioProcessor& source, const juce::String& rootTag)
    {
        // Builds the framework's binary XML itself, so the root can be renamed while the entries
        // stay exactly as the processor writes them.
        auto xml = source.apvts.copyState().createXml();
        xml->setTagName (rootTag);
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
        return blob;
    }

    /** A processor whose selection points beyond its bands: five splits and band 5 selected,
        then three splits switched off by the host, which leaves the selection alone. */
    void selectBeyondTheBands (VarnotteAudioProcessor& processor)
    {
        // Adds three splits, giving the five the comment above counts.
        for (const float frequencyHz : { 1000.0f, 3000.0f, 9000.0f })
            processor.addSplit (frequencyHz);

        // The ASSERTs in this void helper return only from it; the calling test keeps running
        // after a failure.
        processor.setSelectedBand (5);
        ASSERT_EQ (processor.selectedBand.load(), 5);

        // Switching splits off through their parameters, rather than through removeSelectedBand,
        // leaves selectedBand at 5 while only 3 bands remain. The tests then expect a restore to
        // clamp it to 2.
        for (int slot = 2; slot < 5; ++slot)
            processor.apvts.getParameter (splitActiveId (slot))->setValueNotifyingHost (0.0f);

        ASSERT_EQ (processor.getNumBands(), 3);
    }

    /** The parameters and their values in the tree, looked up once. */
    struct ParameterView
    {
        // Looks every pointer up once, so the 20,000-round loop below can reread all the values
        // cheaply.
        explicit ParameterView (VarnotteAudioProcessor& processor)
        {
            for (int index = 0; index < processor.getParameters().size(); ++index)
            {
                auto& parameter = parameterAt (processor, index);
                // Records each ID's host index, which treeMatches uses to find an entry's
                // parameter.
                indexOfId[parameter.getParameterID()] = parameters.size();
                parameters.push_back (&parameter);
                values.push_back (processor.apvts.getRawParameterValue (parameter.getParameterID()));
            }
        }

        std::vector<float> read() const
        {
            std::vector<float> result;

            for (const auto* value : values)
                result.push_back (value->load());

            return result;
        }

        /** Finite and inside the range; switches and choices on whole numbers. */
        bool allValid (juce::String& problem) const
        {
            for (size_t index = 0; index < parameters.size(); ++index)
            {
                const auto& parameter = *parameters[index];
                const float value = values[index]->load();
                const auto& range = parameter.getNormalisableRange();
                // Any parameter that is not a float parameter, such as a switch or a choice,
                // counts as stepped and must hold a whole number. For example, 0.7 on a solo
                // switch fails.
                const bool isStepped = dynamic_cast<const juce::AudioParameterFloat*> (&parameter) == nullptr;

                if (! std::isfinite (value) || value < range.start || value > range.end
                    || (isStepped && value != std::round (value)) || ! std::isfinite (parameter.getValue()))
                {
                    problem = parameter.getParameterID() + " holds " + juce::String (value);
                    return false;
                }
            }

            return true;
        }

        /** The tree holds one entry per parameter, each with the value its parameter holds. */
        bool treeMatches (const juce::ValueTree& tree, juce::String& problem) const
        {
            // With the count equal to the number of parameters, and each entry naming a distinct
            // parameter below, every parameter has exactly one entry.
            if (tree.getNumChildren() != static_cast<int> (parameters.size()))
            {
                problem = "the tree holds " + juce::String (tree.getNumChildren()) + " entries";
                return false;
            }

            std::vector<bool> isListed (parameters.size());

            for (const auto& entry : tree)
            {
                const auto id = entry.getProperty ("id").toString();
                const auto found = indexOfId.find (id);

                if (found == indexOfId.end() || isListed[found->second])
                {
                    problem = "the tree holds an entry for \"" + id + "\" that is not the only one of a parameter";
                    return false;
                }

                isListed[found->second] = true;
                const auto* value = entry.getPropertyPointer ("value");
                const float held = values[found->second]->load();

                // Compares for exact equality: the tree's property, read as a float, must match
                // the atomic the audio code reads.
                if (value == nullptr || static_cast<float> (*value) != held)
                {
                    problem = id + "'s entry holds " + (value == nullptr ? juce::String ("no value") : value->toString())
                            + ", the parameter " + juce::String (held);
                    return false;
                }
            }

            return true;
        }

        std::vector<juce::RangedAudioParameter*> parameters;
        std::vector<std::atomic<float>*> values;
        std::map<juce::String, size_t> indexOfId;
    };
}

//==============================================================================
TEST (SavedStateTest, BlobIsTheFrameworksBinaryXmlOfTheParameterTree)
{
    VarnotteAudioProcessor processor;
    const auto blob = saveState (processor);
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());

    // The 8-byte header and the trailing zero take 9 bytes, so a larger blob holds at least one
    // byte of text.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::vector<juce::uint8> (bytes, bytes + 4), (std::vector<juce::uint8> { 0x56, 0x43, 0x32, 0x21 }));
    // The length field counts exactly the bytes between the header and the trailing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = textOf (blob);
    // The framework writes the declaration and the root on one line, joined by a space.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>")) << text.substring (0, 60);
    EXPECT_TRUE (text.endsWith ("</PARAMETERS>"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    // strlen stops at the first zero byte, so equal lengths show that the text holds no zero
    // before the final one.
    EXPECT_EQ (std::strlen (static_cast<const char*> (blob.getData()) + 8), blob.getSize() - 9);

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // One child for each of the 209 parameters, and no attributes on the root.
    EXPECT_EQ (xml->getNumChildElements(), 209);
    EXPECT_EQ (xml->getNumAttributes(), 0);

    // One entry per parameter, named by its ID (the tree keeps them in ID order, not host order).
    std::map<juce::String, float> entries;

    for (const auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getNumAttributes(), 2);
        // Keyed by ID, because the tree's order differs from host order.
        entries[child->getStringAttribute ("id")] = static_cast<float> (child->getDoubleAttribute ("value"));
    }

    const auto values = plainValues (processor);
    ASSERT_EQ (entries.size(), values.size());

    for (int index = 0; index < 209; ++index)
    {
        const auto id = parameterAt (processor, index).getParameterID();
        ASSERT_EQ (entries.count (id), 1u) << id;
        // The saved number must equal the tree's value exactly, so printing the value loses
        // nothing.
        EXPECT_EQ (entries[id], values[static_cast<size_t> (index)]) << id;
    }
}

TEST (SavedStateTest, FreshProcessorRestoresEveryValueButNotTheSelection)
{
    VarnotteAudioProcessor source;
    // Seed 17 gives every value a random legal setting; the split edits below then build a layout
    // over it.
    editEveryParameter (source, 17);

    // Then a split layout edited as the editor would: bands removed and a split moved.
    for (int slot = 0; slot < maxSplits; ++slot)
        source.apvts.getParameter (splitActiveId (slot))->setValueNotifyingHost (slot < 6 ? 1.0f : 0.0f);

    source.setSelectedBand (2);
    source.removeSelectedBand();
    source.setSelectedBand (0);
    source.removeSelectedBand();
    source.moveSplit (1, 777.0f);
    source.setSelectedBand (3);

    VarnotteAudioProcessor restored;
    restoreState (restored, saveState (source));

    const auto expected = plainValues (source);
    const auto actual = plainValues (restored);
    ASSERT_EQ (actual.size(), 209u);

    for (int index = 0; index < 209; ++index)
    {
        SCOPED_TRACE (parameterAt (source, index).getParameterID());
        EXPECT_EQ (actual[static_cast<size_t> (index)], expected[static_cast<size_t> (index)]);
        EXPECT_EQ (parameterAt (restored, index).getValue(), parameterAt (source, index).getValue());
    }

    std::array<SplitPoint, maxSplits> sourceSplits, restoredSplits;
    // The restored processor must have the same number of active splits, and the same slot and
    // frequency at each position.
    ASSERT_EQ (restored.getActiveSplits (restoredSplits), source.getActiveSplits (sourceSplits));

    for (int position = 0; position < source.getActiveSplits (sourceSplits); ++position)
    {
        EXPECT_EQ (restoredSplits[static_cast<size_t> (position)].slot, sourceSplits[static_cast<size_t> (position)].slot);
        EXPECT_EQ (restoredSplits[static_cast<size_t> (position)].frequency, sourceSplits[static_cast<size_t> (position)].frequency);
    }

    // The selection is not part of the state, so the restored processor keeps a fresh processor's
    // 0 rather than the source's 3.
    EXPECT_EQ (restored.selectedBand.load(), 0);

    // The restored tree holds its entries in the order and with the values of the source's.
    EXPECT_EQ (saveState (restored), saveState (source));
}

TEST (SavedStateTest, DefaultStateBringsBackTheDefaultsAndClampsTheSelection)
{
    VarnotteAudioProcessor pristine;
    const auto defaults = plainValues (pristine);

    VarnotteAudioProcessor edited;
    // Seed 3 moves every parameter; eight active splits and band 5 then make a selection that only
    // the larger layout can hold.
    editEveryParameter (edited, 3);

    for (int slot = 0; slot < 8; ++slot)
        edited.apvts.getParameter (splitActiveId (slot))->setValueNotifyingHost (1.0f);

    edited.setSelectedBand (5);
    ASSERT_EQ (edited.selectedBand.load(), 5);

    restoreState (edited, saveState (pristine));

    EXPECT_EQ (plainValues (edited), defaults);
    // The default first two bands end at 120 Hz and 384 Hz, which shows that the default splits
    // came back.
    EXPECT_EQ (edited.getBandUpperFrequency (0), 120.0f);
    EXPECT_EQ (edited.getBandUpperFrequency (1), 384.0f);
    // The default layout has its last band at index 2, so the selection of 5 is clamped to 2.
    EXPECT_EQ (edited.selectedBand.load(), 2);
}

TEST (SavedStateTest, RootTagIsComparedWithoutLetterCase)
{
    struct Case { const char* rootTag; bool accepted; };
    const Case cases[] = {
        { "PARAMETERS", true }, { "parameters", true }, { "Parameters", true },
        { "PARAMETER", false }, { "PARAMETERSX", false }, { "STATE", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rootTag);
        VarnotteAudioProcessor source;
        editEveryParameter (source, 5);

        VarnotteAudioProcessor target;
        selectBeyondTheBands (target);
        const auto targetBefore = plainValues (target);

        restoreState (target, stateWithRoot (source, c.rootTag));

        // A rejected root leaves every value as it was before the restore.
        EXPECT_EQ (plainValues (target), c.accepted ? plainValues (source) : targetBefore);
        // The selection is clamped to the bands whether or not the root was accepted.
        EXPECT_EQ (target.selectedBand.load(), juce::jmin (5, target.getNumBands() - 1));
        // Whatever case the restored root had, the next save writes it in upper case.
        EXPECT_TRUE (textOf (saveState (target)).contains ("?> <PARAMETERS>"));
    }
}

TEST (SavedStateTest, DataThatIsNoStateChangesOnlyTheSelection)
{
    VarnotteAudioProcessor source;
    editEveryParameter (source, 9);
    const auto valid = saveState (source);
    const auto validText = textOf (valid);

    juce::MemoryBlock randomBytes (700);
    juce::Random (1234).fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());

    juce::MemoryBlock wrongMagic (valid);
    // Changing only the first byte breaks the magic while the rest of the blob stays valid.
    static_cast<char*> (wrongMagic.getData())[0] = 0x57;

    struct Case { const char* name; juce::MemoryBlock blob; int sizeInBytes; };
    // A size of -1 here means "the whole blob". The "negative size" case passes -1000 itself. The
    // "eight bytes" blob is really 9 bytes long, but only its 8-byte header is passed, while its
    // length field claims 100 bytes.
    const Case cases[] = {
        { "empty block", {}, 0 },
        { "eight bytes", blobAround ({}, 100), 8 },
        { "another magic", wrongMagic, static_cast<int> (wrongMagic.getSize()) },
        { "length field zero", blobAround (validText, 0), -1 },
        { "negative length field", blobAround (validText, -5), -1 },
        { "truncated", valid, static_cast<int> (valid.getSize()) / 2 },
        { "length field cuts the text", blobAround (validText, validText.length() - 20), -1 },
        { "text that is no XML", blobAround ("PARAMETERS value=1"), -1 },
        { "unclosed root element", blobAround ("<PARAMETERS><PARAM id=\"output\" value=\"3\"/>"), -1 },
        { "random bytes", randomBytes, static_cast<int> (randomBytes.getSize()) },
        { "negative size", valid, -1000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VarnotteAudioProcessor target;
        selectBeyondTheBands (target);
        const auto before = plainValues (target);

        // Turns the -1 sentinel into the blob's real size; any other value is passed as it is.
        const int size = c.sizeInBytes == -1 ? static_cast<int> (c.blob.getSize()) : c.sizeInBytes;
        target.setStateInformation (c.blob.getData(), size);

        EXPECT_EQ (plainValues (target), before);
        // Even rejected data clamps the selection from 5 to the last of the 3 bands.
        EXPECT_EQ (target.selectedBand.load(), 2);
    }

    VarnotteAudioProcessor target;
    // A null pointer with size 0 on a fresh processor leaves its selection at 0.
    target.setStateInformation (nullptr, 0);
    EXPECT_EQ (target.selectedBand.load(), 0);
}

TEST (SavedStateTest, LengthFieldBeyondTheDataIsCutToTheData)
{
    VarnotteAudioProcessor source;
    editEveryParameter (source, 11);
    const auto text = textOf (saveState (source));

    VarnotteAudioProcessor target;
    // A length field of 0x7fffffff, the largest int, claims far more bytes than follow it. Reading
    // only the bytes actually present still gives the whole text.
    restoreState (target, blobAround (text, 0x7fffffff));
    EXPECT_EQ (plainValues (target), plainValues (source));
}

TEST (SavedStateTest, ValuesAreReadAsNumbersThatTheRangesClamp)
{
    // Text that reads as "not a number" counts as absent, like attack3's entry: the parameter
    // takes its default. Text without a number reads as 0; numbers beyond a float's reach read
    // as the largest float of their sign or as 0, by their magnitude, also with an exponent
    // beyond any integer's reach; the range then clamps.
    const auto hugeByDigits = std::string (400, '9');
    // 1e-400, which is below the smallest positive float and double.
    const auto tinyByDigits = "0." + std::string (399, '0') + "1";

    struct Entry { const char* id; std::string text; float value; };
    // For example, "inf" on knee0 reads as the largest float and is clamped to the top of the
    // range, 24. "+5" and " 3" read as the numbers after the sign or space.
    const Entry entries[] {
        { "output", "nan", 0.0f },
        { "splitFrequency0", "-NaN", 120.0f },
        { "sidechain0", "nan(0x1)", 0.0f },
        { "attack3", {}, 20.0f },
        { "ratio0", "abc", 1.0f },
        { "knee0", "inf", 24.0f },
        { "threshold0", "-12.5", -12.5f },
        { "ratio1", "1e9999999999", 20.0f },
        { "ratio5", "1e4294967297", 20.0f },
        { "gain0", "-1e9999999999", -24.0f },
        { "threshold1", "-1e-9999999999", 0.0f },
        { "gain1", hugeByDigits, 24.0f },
        { "threshold2", tinyByDigits, 0.0f },
        { "ratio2", "nan", 4.0f },
        { "ratio3", "+5", 5.0f },
        { "ratio4", " 3", 3.0f },
        { "knee1", "1e39", 24.0f },
        { "gain2", "-1e39", -24.0f },
        { "ratio6", "1e9223372036854775808", 20.0f },
    };

    juce::String text = "<PARAMETERS>";

    for (const auto& e : entries)
        if (! e.text.empty())
            text << "<PARAM id=\"" << e.id << "\" value=\"" << juce::String (e.text) << "\"/>";

    VarnotteAudioProcessor target;
    // Random values first, so a parameter the restore failed to set would show a value other than
    // the one expected.
    editEveryParameter (target, 21);
    restoreState (target, blobAround (text + "</PARAMETERS>"));

    juce::String problem;
    // Beyond the listed entries, the parameters this state leaves out must still hold valid
    // values.
    EXPECT_TRUE (ParameterView (target).allValid (problem)) << problem;

    for (const auto& e : entries)
        EXPECT_EQ (target.apvts.getRawParameterValue (e.id)->load(), e.value) << e.id << " from " << e.text;
}

TEST (SavedStateTest, OnlyTheLastEntryOfAParameterCountsAndNothingElseIsKept)
{
    // The last entry with a number wins, whatever its element's name; entries of no parameter,
    // other attributes and the root's attributes are read by nothing and saved no more.
    const juce::String text = "<PARAMETERS note=\"n\">"
                              "<PARAM id=\"output\" value=\"3\" note=\"a\"/>"
                              "<n id=\"output\" value=\"5\"><m/></n>"
                              "<PARAM id=\"output\" value=\"nan\"/>"
                              "<PARAM id=\"ratio0\" value=\"6\"/>"
                              "<PARAM id=\"ratio0\"/>"
                              "<PARAM id=\"nothing\" value=\"1\"/>"
                              "<m/>"
                              "</PARAMETERS>";

    VarnotteAudioProcessor target;
    editEveryParameter (target, 23);
    restoreState (target, blobAround (text));

    // The entry named "n", which is not a PARAM, supplies the 5, and the "nan" entry after it does
    // not replace it.
    EXPECT_EQ (target.apvts.getRawParameterValue ("output")->load(), 5.0f);
    // The entry with no value, after the one holding 6, leaves ratio0 at 4, the value ratio2 takes
    // from "nan" above.
    EXPECT_EQ (target.apvts.getRawParameterValue ("ratio0")->load(), 4.0f);

    const auto saved = juce::parseXML (textOf (saveState (target)));
    ASSERT_NE (saved, nullptr);
    // The root's note, output's note attribute, the "nothing" entry, and the <m/> elements inside
    // and outside n are all gone from the next save.
    EXPECT_EQ (saved->getNumAttributes(), 0);
    EXPECT_EQ (saved->getNumChildElements(), 209);

    for (const auto* child : saved->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getNumAttributes(), 2);
        EXPECT_EQ (child->getNumChildElements(), 0);
    }
}

TEST (SavedStateTest, TheSaveAfterAPartialStateHoldsEveryValueInItsRange)
{
    // The stated parameters already hold what the state gives them, so the restore changes
    // none of them; saved once, so that the tree's entries hold values.
    VarnotteAudioProcessor target;

    // Each of these already holds the value that the state below produces for it: knee0 and knee1
    // are clamped to 24, solo2's 0.7 rounds to 1, sidechain3's 2.6 rounds to 3, and threshold4
    // stays at -7.25.
    for (const auto& [id, plainValue] : { std::pair<const char*, float> { "knee0", 24.0f }, { "knee1", 24.0f },
                                          { "solo2", 1.0f }, { "sidechain3", 3.0f }, { "threshold4", -7.25f } })
    {
        setParameter (target, id, plainValue);
        ASSERT_EQ (target.apvts.getRawParameterValue (id)->load(), plainValue) << id;
    }

    juce::ignoreUnused (saveState (target));

    // Beyond the range, a switch and a choice between steps, no value, and nothing at all for
    // the other 203 parameters.
    restoreState (target, blobAround ("<PARAMETERS><PARAM id=\"knee0\" value=\"1e39\"/><PARAM id=\"ratio0\"/>"
                                      "<PARAM id=\"knee1\" value=\"25\"/><PARAM id=\"solo2\" value=\"0.7\"/>"
                                      "<PARAM id=\"sidechain3\" value=\"2.6\"/><PARAM id=\"threshold4\" value=\"-7.25\"/>"
                                      "</PARAMETERS>"));

    // ratio0 is listed with 4, the value its entry without a number leaves it at.
    const std::map<juce::String, float> stated { { "knee0", 24.0f }, { "ratio0", 4.0f }, { "knee1", 24.0f },
                                                 { "solo2", 1.0f }, { "sidechain3", 3.0f }, { "threshold4", -7.25f } };
    VarnotteAudioProcessor pristine;
    const auto defaults = plainValues (pristine);
    const auto values = plainValues (target);

    for (int index = 0; index < 209; ++index)
    {
        const auto id = parameterAt (target, index).getParameterID();
        // A parameter the state names must hold its stated value; every other one must hold a
        // fresh processor's default.
        const auto expected = stated.count (id) > 0 ? stated.at (id) : defaults[static_cast<size_t> (index)];
        EXPECT_EQ (values[static_cast<size_t> (index)], expected) << id;
    }

    // The next save has the ordinary shape, in a fresh processor's order, and the tree holds
    // each parameter's own value.
    const ParameterView view (target);
    juce::String problem;
    // Even parameters whose value the restore did not change must have a tree entry holding their
    // value.
    EXPECT_TRUE (view.treeMatches (target.apvts.state, problem)) << problem;

    const auto next = saveState (target);
    const auto xml = juce::parseXML (textOf (next));
    const auto fresh = juce::parseXML (textOf (saveState (pristine)));
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), 209);

    for (int index = 0; index < 209; ++index)
    {
        const auto* entry = xml->getChildElement (index);
        EXPECT_EQ (entry->getTagName(), "PARAM");
        EXPECT_EQ (entry->getNumAttributes(), 2);
        // Entry index by index matches a fresh processor's save, so the order does not depend on
        // the partial state read.
        EXPECT_EQ (entry->getStringAttribute ("id"), fresh->getChildElement (index)->getStringAttribute ("id"));
        EXPECT_TRUE (entry->hasAttribute ("value")) << entry->getStringAttribute ("id");
    }

    // It restores to the same parameters, and saving again gives the same bytes.
    VarnotteAudioProcessor restored;
    restoreState (restored, next);
    EXPECT_EQ (plainValues (restored), values);
    EXPECT_EQ (saveState (restored), next);
}

//==============================================================================
namespace
{
    /** Runs a job on a thread with a 256 KB stack, smaller than many hosts' worker threads.
        False when the thread could not start or the job has not finished within 60 s: the
        thread is then left running, never joined, so that a job that hangs fails its test
        instead of hanging it. The job must own what it uses. */
    bool finishesOnSmallStack (std::function<void()> job)
    {
        // The stack size is set through the Thread constructor, so only this job runs on the small
        // stack.
        struct SmallStackThread final : juce::Thread
        {
            explicit SmallStackThread (std::function<void()> jobToRun)
                : juce::Thread ("Small stack", 256 * 1024), job (std::move (jobToRun))
            {
            }

            void run() override { job(); }

            std::function<void()> job;
        };

        auto thread = std::make_unique<SmallStackThread> (std::move (job));

        if (! thread->startThread())
            return false;

        if (! thread->waitForThreadToExit (60000))
        {
            // Releasing the pointer keeps its destructor from destroying a thread that is still
            // running.
            juce::ignoreUnused (thread.release());
            return false;
        }

        return true;
    }

    /** A state's bytes around raw text: magic, length, the text and no zero byte after it,
        so that a read past the text's end is a read past the data's end. */
    juce::MemoryBlock blobOfBytes (const std::string& text)
    {
        juce::MemoryBlock blob;
        juce::MemoryOutputStream out (blob, false);
        out.writeInt (static_cast<int> (stateMagic));
        out.writeInt (static_cast<int> (text.size()));
        // Writes the raw bytes with no conversion, so invalid UTF-8 in a case reaches the reader
        // exactly as written.
        out.write (text.data(), text.size());
        out.flush();
        return blob;
    }

    /** Elements "n" nested `levels` deep, the innermost one empty. */
    juce::String nestedElements (int levels)
    {
        // nestedElements (1) gives "<n/>"; nestedElements (3) gives "<n><n><n/></n></n>".
        return juce::String::repeatedString ("<n>", levels - 1) + "<n/>" + juce::String::repeatedString ("</n>", levels - 1);
    }

    /** The element levels of a parsed document, text elements left out. */
    int levelsOf (const juce::XmlElement& element)
    {
        int deepest = 0;

        for (const auto* child : element.getChildIterator())
            if (! child->isTextElement())
                deepest = juce::jmax (deepest, levelsOf (*child));

        // A childless element counts as one level. For example, <a><b/>text</a> gives 2, because
        // the text element does not count.
        return deepest + 1;
    }

    std::string asBytes (const juce::String& text)
    {
        // The UTF-8 bytes, so that raw bytes can be spliced in next to them.
        return text.toStdString();
    }

    std::string repeated (const std::string& bytes, size_t count)
    {
        std::string result;
        result.reserve (bytes.size() * count);

        while (count-- > 0)
            result += bytes;

        return result;
    }

    /** " a0='0' a1='0' ...": attributes of distinct names. */
    std::string attributes (int count)
    {
        std::string result;

        // For example, attributes (2) gives " a0='0' a1='0'".
        for (int i = 0; i < count; ++i)
            result += " a" + std::to_string (i) + "='0'";

        return result;
    }
}

TEST (SavedStateTest, OnlyStatesOfThePlainShapeAreRestored)
{
    VarnotteAudioProcessor source;
    editEveryParameter (source, 41);
    const auto valid = textOf (saveState (source));
    // Positions in the saved text, which the lambdas below use to splice into.
    const auto rootStart = valid.indexOf ("<PARAMETERS>");
    const auto rootEnd = valid.lastIndexOf ("</PARAMETERS>");
    // The first "/>" closes the first PARAM: the declaration ends with "?>" and the root's opening
    // tag with ">".
    const auto firstParamEnd = valid.indexOf ("/>");
    // 7 is the length of value=", so firstValue points at the first character of the first value.
    const auto firstValue = valid.indexOf ("value=\"") + 7;

    // Raw bytes put into the saved text, which is plain ASCII. The root is level 1, so
    // content inserted into it starts at level 2.
    const auto inserted = [&] (int at, const std::string& bytes) { return asBytes (valid.substring (0, at)) + bytes + asBytes (valid.substring (at)); };
    const auto withContent = [&] (const juce::String& content) { return inserted (rootEnd, asBytes (content)); };
    const auto withValueStart = [&] (const std::string& bytes) { return inserted (firstValue, bytes); };
    // Forty unclosed <n> tags; inside comments they must count as neither elements nor levels.
    const auto markup = juce::String::repeatedString ("<n>", 40);

    const auto withNote = [&] (const std::string& bytes) { return inserted (firstParamEnd, " note='" + bytes + "'"); };

    // The bounds, each met exactly and then passed by one. The saved text has 210 elements and
    // 4 different names.
    ASSERT_EQ (valid.replace ("<PARAM", "<PARAMx").length() - valid.length(), 210);
    // Pads the text with spaces after the root up to the given number of bytes; 65536 is accepted
    // and 65537 is rejected.
    const auto paddedTo = [&] (size_t size) { return asBytes (valid) + std::string (size - asBytes (valid).size(), ' '); };
    // Adds count - 210 empty <n/> elements, so the text holds count elements in all.
    const auto withElementsInAll = [&] (int count) { return withContent (juce::String::repeatedString ("<n/>", count - 210)); };
    const auto withAttributes = [&] (int count) { return withContent (juce::String ("<n" + attributes (count) + "/>")); };
    const auto longName = [] (size_t length) { return juce::String (std::string (length, 'n')); };
    // Adds n4 up to n(count - 1), count - 4 new names, so with the 4 existing names there are
    // count distinct names.
    const auto elementsOfNamesInAll = [] (int count)
    {
        juce::String elements;

        for (int i = 4; i < count; ++i)
            elements << "<n" << i << "/>";

        return elements;
    };

    // Crafted states far beyond the bounds, each of which held a host up for seconds.
    std::string distinctElements;

    // The seven-digit, zero-padded numbers from 0200000 down to 0000001 give 200,000 distinct
    // names.
    for (int i = 200000; i > 0; --i)
        distinctElements += "<n" + std::string (7 - std::to_string (i).size(), '0') + std::to_string (i) + "/>";

    // An overlong '"' ends the framework's reading of a value early, and overlong '<' then
    // open elements it nests, 10,000 levels deep or more, within the text bound: in two, three
    // and four bytes.
    const auto hiddenLevels = [] (const std::string& quote, const std::string& openAngle, size_t levels)
    {
        return "<PARAMETERS a=\"" + quote + ">" + repeated (openAngle + "n>", levels) + "\"/>";
    };

    struct Case { const char* name; std::string text; bool accepted; };
    // Each bound is met exactly and then passed by one: 65,536 bytes of text, 1,024 elements, 8
    // attributes on an element, names of 64 characters, 32 distinct names and 16 levels. Names are
    // counted across elements and attributes, with letter case kept: n4 to n28 and a5 to a32 add
    // 29 names to the 4 existing ones, 33 in all. Invalid or overlong UTF-8 is rejected, as are
    // surrogates, control characters, character references outside the allowed characters,
    // entities other than the five predefined ones, text inside the root, DOCTYPE, CDATA and
    // processing instructions.
    const Case cases[] {
        { "as saved", asBytes (valid), true },
        { "without the declaration", asBytes (valid.substring (rootStart)), true },
        { "comments before, between and after elements",
          asBytes (valid.replaceSection (rootStart, 0, "<!-- " + markup + " -->\n")
                        .replace ("/><PARAM", "/>\r\n\t<!--" + markup + "--><PARAM") + " <!-- end -->\n"), true },
        { "escapes and character references in values",
          asBytes (valid).insert (static_cast<size_t> (firstParamEnd), " note='&amp;&quot;&apos;&lt;&gt;&#233;&#x1F600;&#1114111; > \xc3\xa9\xf0\x9f\x98\x80'"), true },
        { "no break space, raw and as a reference", withNote ("\xc2\xa0&#xA0;&#160;"), true },
        { "tab in a comment", withContent ("<!--\t-->"), true },
        { "tab in a value", withNote ("\t"), true },
        { "reference to U+FFFD", withNote ("&#xFFFD;"), true },
        { "reference to U+10FFFF in six hexadecimal digits", withNote ("&#x10FFFF;"), true },
        { "text of the largest size", paddedTo (65536), true },
        { "text one byte longer", paddedTo (65537), false },
        { "most elements", withElementsInAll (1024), true },
        { "one element more", withElementsInAll (1025), false },
        { "most attributes on an element", withAttributes (8), true },
        { "one attribute more", withAttributes (9), false },
        { "an attribute named twice", withContent ("<n a='1' a='2'/>"), false },
        { "an attribute named twice, apart", withContent ("<n a='1' b='2' a='3'/>"), false },
        { "longest names", withContent ("<" + longName (64) + " " + longName (64) + "=''/>"), true },
        { "element name one character longer", withContent ("<" + longName (65) + "/>"), false },
        { "attribute name one character longer", withContent ("<n " + longName (65) + "=''/>"), false },
        { "most different names", withContent (elementsOfNamesInAll (32)), true },
        { "one different name more", withContent (elementsOfNamesInAll (33)), false },
        { "one different name more, in letter case only", withContent (elementsOfNamesInAll (32) + "<param/>"), false },
        { "one different name more, as an attribute", withContent ("<n4 a5='' a6='' a7='' a8='' a9='' a10='' a11=''/>"
                                                                   "<n12 a13='' a14='' a15='' a16='' a17='' a18='' a19=''/>"
                                                                   "<n20 a21='' a22='' a23='' a24='' a25='' a26='' a27=''/>"
                                                                   "<n28 a29='' a30='' a31='' a32=''/>"), false },
        { "binary attribute of negative size", "<PARAMETERS base64:a=\"-1.A\"/>", false },
        { "binary attribute of 400 MB", "<PARAMETERS base64:a=\"300000000.\"/>", false },
        { "':' in an element name", withContent ("<a:n/>"), false },
        { "text inside the root", withContent ("text"), false },
        { "reference as text inside the root", withContent ("&#32;"), false },
        { "text inside a PARAM", asBytes (valid.replaceSection (firstParamEnd, 2, ">3</PARAM>")), false },
        { "200,000 attributes", "<PARAMETERS" + attributes (200000) + "/>", false },
        { "1,000,000 children", "<PARAMETERS>" + repeated ("<PARAM id=\"x\" value=\"0\"/>", 1000000) + "</PARAMETERS>", false },
        { "200,000 distinct element names", "<PARAMETERS>" + distinctElements + "</PARAMETERS>", false },
        { "400,000 references in one value", "<PARAMETERS a=\"" + repeated ("a&#233;", 400000) + "\"/>", false },
        { "16 levels", withContent (nestedElements (15)), true },
        { "17 levels", withContent (nestedElements (16)), false },
        { "17 levels inside a PARAM", asBytes (valid.replaceSection (firstParamEnd, 2, ">" + nestedElements (15) + "</PARAM>")), false },
        { "1,000,000 levels", withContent (nestedElements (1000000)), false },
        { "cut-off UTF-8 at the end of an attribute value", "<PARAMETERS a='\xc3", false },
        { "cut-off UTF-8 at the end of a name", "<PARAMETERS><PARAM id='output' value='3'/><PARAM\xe2\x82", false },
        { "cut-off UTF-8 at the end of the root's text", "<PARAMETERS>\xc3", false },
        { "invalid byte in a value", withValueStart ("\xff"), false },
        { "overlong form in a value", withValueStart ("\xc0\x80"), false },
        { "overlong three-byte form in a value", withValueStart ("\xe0\x82\xa0"), false },
        { "overlong four-byte form in a value", withValueStart ("\xf0\x80\xa0\x80"), false },
        { "surrogate in a value", withValueStart ("\xed\xa0\x80"), false },
        { "reference to the last surrogate", withValueStart ("&#xDFFF;"), false },
        { "reference to U+FFFE", withValueStart ("&#xFFFE;"), false },
        { "control character in a value", withValueStart ("\x01"), false },
        { "last control character below the space", withValueStart ("\x1f"), false },
        { "delete character in a value", withValueStart ("\x7f"), false },
        { "C1 control character in a value", withValueStart ("\xc2\x85"), false },
        { "reference to a C1 control character", withValueStart ("&#x85;"), false },
        { "last C1 control character", withValueStart ("\xc2\x9f"), false },
        { "hexadecimal reference to the last C1 control character", withValueStart ("&#x9F;"), false },
        { "decimal reference to the last C1 control character", withValueStart ("&#159;"), false },
        { "overlong '<' inside the root", "<PARAMETERS>\xc0\xbc</PARAMETERS>", false },
        { "overlong '-->' in a comment, then 20,000 levels",
          "<PARAMETERS><!-- \xc0\xad\xc0\xad\xc0\xbe" + repeated ("<n>", 20000) + " --></PARAMETERS>", false },
        { "overlong '\"' and '<' in a value", hiddenLevels ("\xc0\xa2", "\xc0\xbc", 15000), false },
        { "overlong three-byte '\"' and '<' in a value", hiddenLevels ("\xe0\x80\xa2", "\xe0\x80\xbc", 12000), false },
        { "overlong four-byte '\"' and '<' in a value", hiddenLevels ("\xf0\x80\x80\xa2", "\xf0\x80\x80\xbc", 10000), false },
        { "200,000 ampersands", "<PARAMETERS>" + std::string (200000, '&') + "</PARAMETERS>", false },
        { "entity that is not one of the five", withValueStart ("&e;"), false },
        { "reference to character 0", withValueStart ("&#0;"), false },
        { "reference beyond U+10FFFF", withValueStart ("&#x110000;"), false },
        { "reference with too many digits", withValueStart ("&#00000065;"), false },
        { "hexadecimal reference with too many digits", withValueStart ("&#x0000041;"), false },
        { "'<' in a value", withValueStart ("<"), false },
        { "DOCTYPE", asBytes (valid.replaceSection (rootStart, 0, "<!DOCTYPE PARAMETERS [<!ELEMENT PARAM EMPTY>]>")), false },
        { "CDATA inside the root", withContent ("<![CDATA[x]]>"), false },
        { "processing instruction inside the root", withContent ("<?x?>text"), false },
        { "processing instruction before the root", asBytes (valid.replaceSection (rootStart, 0, "<?editor x?>")), false },
        { "unterminated comment", withContent ("<!-- " + markup), false },
        { "text that ends inside a tag", asBytes (valid.substring (0, rootEnd + 5)), false },
        { "closing tag of another name", withContent ("<n></m>"), false },
        { "a second root element", asBytes (valid + "<PARAMETERS/>"), false },
        { "text after the root", asBytes (valid + " x"), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Built without a trailing zero, so a reader that ran past the text would run past the
        // data too.
        const auto blob = blobOfBytes (c.text);

        if (c.accepted)
        {
            // Checks that each case marked as accepted really is XML the framework parses within
            // 16 levels, so an accepted case cannot pass by mistake.
            const auto xml = juce::parseXML (juce::String::fromUTF8 (c.text.data(), static_cast<int> (c.text.size())));
            ASSERT_NE (xml, nullptr);
            ASSERT_LE (levelsOf (*xml), 16);
        }

        // Owned by the restoring thread too, which is left running if it hangs.
        const auto target = std::make_shared<VarnotteAudioProcessor>();
        // Shared with the thread that runs the restore, as the comment below says.
        selectBeyondTheBands (*target);
        const auto before = plainValues (*target);

        // A parser that recursed per level would overflow this stack on the deepest case.
        ASSERT_TRUE (finishesOnSmallStack ([target, blob] { restoreState (*target, blob); }));

        // Accepted text restores the source's values; rejected text leaves the target as it was.
        EXPECT_EQ (plainValues (*target), c.accepted ? plainValues (source) : before);
        // The selection of 5 is clamped to the bands whether or not the text was accepted.
        EXPECT_EQ (target->selectedBand.load(), juce::jmin (5, target->getNumBands() - 1));

        // Whatever was restored, the next save has the ordinary size (a state takes 7.5 to
        // 13 KB) and is accepted in turn.
        const auto next = saveState (*target);
        EXPECT_LT (next.getSize(), 16u * 1024u);
        // The next save's own text must pass the same check that the restore applies.
        EXPECT_TRUE (isPlainStateText (xmlTextOfState (next.getData(), static_cast<int> (next.getSize()))));
    }
}

TEST (SavedStateTest, SavedStatesAreAcceptedAndRestoreExactly)
{
    for (int seed = 0; seed < 20; ++seed)
    {
        VarnotteAudioProcessor source;
        // Seeds 1000 to 1019 give twenty different sets of values, none of them shared with the
        // other tests' seeds.
        editEveryParameter (source, 1000 + seed);
        const auto text = textOf (saveState (source));
        const auto rootStart = text.indexOf ("<PARAMETERS>");

        // The text as saved, the text without its declaration, and the text with comments and line
        // breaks added around every entry.
        const juce::String variants[] {
            text,
            text.substring (rootStart),
            text.replaceSection (rootStart, 0, "<!-- saved -->\n").replace ("/><", "/><!-- - -->\n<") + "\n<!-- end -->",
        };

        for (const auto& variant : variants)
        {
            SCOPED_TRACE ("seed " + juce::String (seed) + ": " + variant.substring (0, 80));
            const auto bytes = asBytes (variant);
            // Every variant must pass the check before the restore and must restore the source's
            // values exactly.
            ASSERT_TRUE (isPlainStateText (bytes));

            VarnotteAudioProcessor target;
            restoreState (target, blobOfBytes (bytes));
            ASSERT_EQ (plainValues (target), plainValues (source));
        }
    }
}

//==============================================================================
namespace
{
    /** Damaged and hostile variants of a valid state, one kind after another, from a fixed seed. */
    struct DamagedStates
    {
        DamagedStates (const juce::MemoryBlock& validState, int seed)
            : valid (validState), validText (textOf (validState)), random (seed)
        {
        }

        juce::MemoryBlock next()
        {
            // kind counts up, so every ten calls give one damaged state of each of the ten kinds,
            // in order.
            switch (kind++ % 10)
            {
                case 0: return randomBytes();
                // The valid blob cut to a random length from 0 bytes up to its whole size.
                case 1: return { valid.getData(), static_cast<size_t> (random.nextInt (static_cast<int> (valid.getSize()) + 1)) };
                case 2: return withBytesChanged();
                case 3: return blobAround (validText, lengthField());
                case 4: return blobAround (withValuesReplaced());
                case 5: return blobAround (withTextSpliced());
                case 6: return blobAround (withRootContentWrapped());
                case 7: return blobAround (withSiblingsInserted());
                case 8: return blobAround (withParamNested());
                default: return blobAround (withMarkupInserted());
            }
        }

    private:
        juce::MemoryBlock randomBytes()
        {
            // Up to 299 random bytes.
            juce::MemoryBlock blob (static_cast<size_t> (random.nextInt (300)));
            random.fillBitsRandomly (blob.getData(), blob.getSize());

            // On about half the blobs of 8 bytes or more, a real magic and a length below 400
            // replace the first 8 bytes, so the reader gets past the header to random text.
            if (blob.getSize() >= 8 && random.nextBool())
            {
                // Writes only into the blob's first 8 bytes, which are already allocated.
                juce::MemoryOutputStream header (blob.getData(), 8);
                header.writeInt (static_cast<int> (stateMagic));
                header.writeInt (random.nextInt (400));
            }

            return blob;
        }

        juce::MemoryBlock withBytesChanged()
        {
            juce::MemoryBlock blob (valid);
            auto* bytes = static_cast<juce::uint8*> (blob.getData());

            // Changes 1 to 8 bytes anywhere, header included.
            for (int n = 1 + random.nextInt (8); --n >= 0;)
                bytes[random.nextInt (static_cast<int> (blob.getSize()))] = static_cast<juce::uint8> (random.nextInt (256));

            return blob;
        }

        int lengthField()
        {
            const int size = static_cast<int> (valid.getSize());
            // One of five: zero, a negative number down to -1000, any number up to twice the
            // blob's size, the largest int, or the smallest int.
            const int choices[] { 0, -1 - random.nextInt (1000), random.nextInt (2 * size), 0x7fffffff,
                                  std::numeric_limits<int>::min() };
            return choices[random.nextInt (5)];
        }

        juce::String withValuesReplaced()
        {
            static const char* const tokens[] { "nan", "-NaN", "inf", "-inf", "1e40", "-1e40", "1e-45", "abc", "",
                                                " 7", "0x10", "4.5", "-3", "999999", "2.5e3", "1,5" };
            auto text = validText;

            for (int n = 1 + random.nextInt (6); --n >= 0;)
            {
                // Finds the first value at or after a random position; if no value follows that
                // position, this pass changes nothing.
                const int start = text.indexOf (random.nextInt (text.length()), "value=\"");

                if (start < 0)
                    continue;

                const int valueStart = start + 7;
                const int valueEnd = text.indexOfChar (valueStart, '"');
                // Half the time the new value is a token that reads badly or oddly, and half the
                // time a number between -30000 and 30000.
                const auto replacement = random.nextBool() ? juce::String (tokens[random.nextInt (16)])
                                                           : juce::String (random.nextDouble() * 60000.0 - 30000.0);
                text = text.replaceSection (valueStart, valueEnd - valueStart, replacement);
            }

            if (random.nextInt (4) == 0)
                text = text.replace ("PARAMETERS", random.nextBool() ? "parameters" : "PARAMETRES");

            return text;
        }

        juce::String withTextSpliced()
        {
            const int length = validText.length();
            const int start = random.nextInt (length);
            // count is from 0 to 200 characters and never runs past the end of the text.
            const int count = random.nextInt (juce::jmin (200, length - start) + 1);

            if (random.nextBool())
                return validText.replaceSection (start, count, {});

            // Repeats the section instead of removing it: for example, "abcdef" with start 2 and
            // count 2 gives "abcdcdef".
            return validText.substring (0, start + count) + validText.substring (start);
        }

        /** Mostly around the nesting bound, sometimes far beyond it. */
        int levels()
        {
            // One time in four the depth is 17 to 616 levels, beyond the bound; otherwise it is 1
            // to 24.
            return random.nextInt (4) == 0 ? 17 + random.nextInt (600) : 1 + random.nextInt (24);
        }

        /** Where a PARAM element ends with "/>", from a random place on. */
        int paramEnd()
        {
            // Starts the search at least 100 characters before the end, so that a "/>" almost
            // always lies after the start.
            const int end = validText.indexOf (random.nextInt (validText.length() - 100), "/>");
            return end >= 0 ? end : validText.indexOf ("/>");
        }

        juce::String withRootContentWrapped()
        {
            const int count = levels();
            const auto tag = juce::String (random.nextBool() ? "n" : "PARAM");
            // 12 is the length of "<PARAMETERS>", so the wrapping starts just after the root's
            // opening tag.
            const int contentStart = validText.indexOf ("<PARAMETERS>") + 12;
            const int contentEnd = validText.lastIndexOf ("</PARAMETERS>");

            // Every PARAM moves count levels deeper, under elements named either n or PARAM.
            return validText.substring (0, contentStart)
                 + juce::String::repeatedString ("<" + tag + ">", count)
                 + validText.substring (contentStart, contentEnd)
                 + juce::String::repeatedString ("</" + tag + ">", count)
                 + validText.substring (contentEnd);
        }

        juce::String withSiblingsInserted()
        {
            // The sibling <n a="<n>"/> puts a '<' inside an attribute value.
            static const char* const siblings[] { "<n/>", "<n a=\"<n>\"/>", "<n></n>", " <n\t/> ", "<PARAM id=\"x\"/>" };
            const bool nested = random.nextInt (4) == 0;
            const auto sibling = nested ? nestedElements (1 + random.nextInt (20)) : juce::String (siblings[random.nextInt (5)]);
            // Short siblings are repeated up to 2000 times, nests of up to 20 levels up to 50
            // times.
            const int count = 1 + random.nextInt (nested ? 50 : 2000);

            // The +2 skips past the "/>", so the siblings follow a complete PARAM.
            return validText.replaceSection (paramEnd() + 2, 0, juce::String::repeatedString (sibling, count));
        }

        juce::String withParamNested()
        {
            // Replaces the PARAM's "/>" with a body and a closing tag, so the PARAM gets nested
            // children.
            return validText.replaceSection (paramEnd(), 2, ">" + nestedElements (levels()) + "</PARAM>");
        }

        /** Bits of markup anywhere: comments, CDATA, quotes and entities that open and close
            out of place, so that the parser's reading of broken text is exercised. */
        juce::String withMarkupInserted()
        {
            static const char* const bits[] { "<n>", "</n>", "<n/>", "<!--", "-->", "<![CDATA[", "]]>", "?>",
                                              "\"", "'", "&", ";", "&<n>;", "&<n><n/></n>;", "< n>", "<<!-- -->n>",
                                              "/>", ">", "<", "&amp;", "&#60;", "\r\n" };
            auto text = validText;

            for (int n = 1 + random.nextInt (6); --n >= 0;)
                text = text.replaceSection (random.nextInt (text.length() + 1), 0, bits[random.nextInt (22)]);

            if (random.nextBool())
            {
                const int at = random.nextInt (text.length() + 1);
                text = text.replaceSection (at, 0, nestedElements (levels()));
            }

            return text;
        }

        const juce::MemoryBlock valid;
        const juce::String validText;
        // Seeded once in the constructor, so the sequence of damaged states is the same on every
        // run.
        juce::Random random;
        int kind = 0;
    };
}

TEST (SavedStateTest, DamagedStatesNeverCorruptTheParameters)
{
    VarnotteAudioProcessor source;
    editEveryParameter (source, 29);
    // The seed fixes the whole sequence of damaged states, so a failing round can be reproduced.
    DamagedStates damaged (saveState (source), 20261212);

    VarnotteAudioProcessor target;
    // Built once. Its pointers to the values are read again after each restore, which works only
    // while restores keep the same parameters.
    const ParameterView view (target);
    juce::Random selections (77);
    int restoredCount = 0;
    int ignoredCount = 0;

    for (int round = 0; round < 20000; ++round)
    {
        const auto blob = damaged.next();
        const int size = static_cast<int> (blob.getSize());
        const auto before = view.read();
        // Copying a ValueTree keeps a reference to the same tree, and != compares which tree is
        // referred to. The check below therefore shows whether the restore put a new tree in
        // place.
        const auto treeBefore = target.apvts.state;

        // A selection left beyond the bands, as after splits switched off by automation.
        const int selectionBefore = selections.nextInt (16);
        // Storing directly, instead of calling setSelectedBand, lets the selection exceed the
        // bands.
        target.selectedBand.store (selectionBefore);

        // Whatever the reader accepts, the framework parses within 16 levels; it is restored
        // when its root is PARAMETERS in any letter case, and nothing else changes anything.
        const auto text = xmlTextOfState (blob.getData(), size);
        bool isState = false;

        if (isPlainStateText (text))
        {
            const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
            ASSERT_NE (xml, nullptr) << "round " << round;
            ASSERT_LE (levelsOf (*xml), 16) << "round " << round;
            isState = xml->hasTagName ("PARAMETERS");
        }

        target.setStateInformation (blob.getData(), size);
        // The tree is replaced exactly when the test's own reading says the blob is a state.
        ASSERT_EQ (target.apvts.state != treeBefore, isState) << "round " << round;

        if (isState)
        {
            ++restoredCount;
        }
        else
        {
            ++ignoredCount;
            // In a rejected round, every value stays as it was.
            ASSERT_EQ (view.read(), before) << "round " << round;
        }

        juce::String problem;
        ASSERT_TRUE (view.allValid (problem)) << "round " << round << ": " << problem;
        ASSERT_TRUE (view.treeMatches (target.apvts.state, problem)) << "round " << round << ": " << problem;
        // In every round, accepted or not, the selection is clamped to the last band.
        ASSERT_EQ (target.selectedBand.load(), juce::jmin (selectionBefore, target.getNumBands() - 1)) << "round " << round;
    }

    // Both roads were taken often enough to mean something.
    EXPECT_GT (restoredCount, 1000);
    EXPECT_GT (ignoredCount, 1000);
}
