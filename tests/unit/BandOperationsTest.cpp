/*
 * Tests the processor's band editing: how band edges follow the sorted active splits, where
 * addSplit puts a new split, which edits are refused without a trace, how removeSelectedBand
 * merges bands, how moveSplit clamps, and how the selection and meter readers clamp their indices.
 * The helpers write parameters the way a host does, through setValueNotifyingHost with normalised
 * values, and read the processor's atomics back directly. snapshotValues and EditRecorder check
 * that an operation touched only the parameters it should, and that the host saw each change
 * wrapped in its own begin and end gesture. Each test first sets a known split layout, because
 * every operation depends on which slots are active.
 */
#include <gtest/gtest.h>

#include "processor/VarnotteAudioProcessor.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace
{
    using SplitLayout = std::vector<std::pair<int, float>>; // { slot, Hz } of the active splits

    // Used to give addSplit and moveSplit a NaN frequency, and to make a split's active flag read
    // as neither on nor off.
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

    // If the id is unknown, the test fails, but ASSERT_NE returns only from this helper and the
    // caller carries on.
    void setPlainValue (VarnotteAudioProcessor& processor, const juce::String& id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        // The value goes through the parameter so that listeners and the tree's raw values react
        // as they would to host automation.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    /** Switches every slot off, then the given ones on at their frequencies, as a host would. */
    void setSplits (VarnotteAudioProcessor& processor, const SplitLayout& layout)
    {
        // Every slot is switched off first, so the processor's starting splits do not leak into
        // the layout a case asks for.
        for (int slot = 0; slot < maxSplits; ++slot)
            setPlainValue (processor, splitActiveId (slot), 0.0f);

        for (const auto& [slot, frequencyHz] : layout)
        {
            // The frequency is written before the slot is switched on, so the split never becomes
            // active at the slot's old frequency.
            setPlainValue (processor, splitFrequencyId (slot), frequencyHz);
            setPlainValue (processor, splitActiveId (slot), 1.0f);
        }
    }

    /** The value the parameter tree holds after a frequency is written through the parameter:
        the 0.1 Hz interval snaps it, once in the parameter and once in the tree's copy. */
    float heldHz (const VarnotteAudioProcessor& processor, float frequencyHz)
    {
        // Slot 0's parameter stands in for every slot, so the tests assume all split frequencies
        // share one range and one interval.
        const auto* parameter = processor.apvts.getParameter (splitFrequencyId (0));
        const float inParameter = parameter->convertFrom0to1 (parameter->convertTo0to1 (frequencyHz));
        return parameter->convertFrom0to1 (parameter->convertTo0to1 (inParameter));
    }

    float frequencyOfSlot (const VarnotteAudioProcessor& processor, int slot)
    {
        // Reads the raw atomic the parameter tree keeps, which is the value the operations
        // themselves see.
        return processor.splitFrequencyValues[slot]->load();
    }

    bool isActive (const VarnotteAudioProcessor& processor, int slot)
    {
        // A slot counts as on from 0.5 upwards. A NaN fails the comparison and reads as off here.
        return processor.splitActiveValues[slot]->load() >= 0.5f;
    }

    /** Every parameter's raw value as bits, so that a NaN compares equal to itself. */
    std::vector<juce::uint32> snapshotValues (VarnotteAudioProcessor& processor)
    {
        std::vector<juce::uint32> bits;

        for (auto* parameter : processor.getParameters())
        {
            // The cast assumes every parameter is ranged. The values come out in getParameters
            // order, which the AddSplit test relies on when it picks out a slot's two entries.
            const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
            const float value = processor.apvts.getRawParameterValue (id)->load();
            juce::uint32 valueBits = 0;
            // Copying the bits lets vector equality treat two NaNs with the same bits as equal.
            std::memcpy (&valueBits, &value, sizeof (valueBits));
            bits.push_back (valueBits);
        }

        return bits;
    }

    /** Records what a host sees of parameter edits, as "begin id", "value id=v" and "end id". */
    struct EditRecorder final : public juce::AudioProcessorListener
    {
        // Recording starts at construction. The listener is removed in the destructor, so a
        // recorder must not outlive its processor.
        explicit EditRecorder (VarnotteAudioProcessor& processorToWatch) : processor (processorToWatch)
        {
            processor.addListener (this);
        }

        ~EditRecorder() override { processor.removeListener (this); }

        juce::String idOf (int index) const
        {
            // Turns the listener's parameter index back into an id through the same getParameters
            // order.
            return dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index])->getParameterID();
        }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
        {
            // newValue is normalised. Four decimals match the text normalisedText builds for the
            // expected events.
            events.push_back ("value " + idOf (index) + "=" + juce::String (newValue, 4));
        }

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            events.push_back ("begin " + idOf (index));
        }

        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            events.push_back ("end " + idOf (index));
        }

        // Non-parameter changes are ignored, so only edits and gestures end up in events.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        VarnotteAudioProcessor& processor;
        std::vector<juce::String> events;
    };

    juce::String normalisedText (const VarnotteAudioProcessor& processor, float frequencyHz)
    {
        // Gives the expected normalised value text for a split frequency, using slot 0's range for
        // every slot.
        return juce::String (processor.apvts.getParameterRange (splitFrequencyId (0)).convertTo0to1 (frequencyHz), 4);
    }
}

//==============================================================================
TEST (BandOperationsTest, EdgesFollowTheSortedSplitsAndClampTheBand)
{
    // The processor starts with splits at 120 Hz and 384 Hz, which gives three bands.
    VarnotteAudioProcessor processor;
    EXPECT_EQ (processor.getNumBands(), 3);

    struct Case { int band; float lowerHz; float upperHz; };
    // Band indices are clamped: -1 reads as band 0, and 99 reads as the top band, band 2.
    const Case cases[] = {
        { -1, 20.0f, 120.0f },     // below range: lower end fixed, upper edge of band 0
        { 0, 20.0f, 120.0f },
        { 1, 120.0f, 384.0f },
        { 2, 384.0f, 20000.0f },
        { 99, 384.0f, 20000.0f },  // beyond range: the top band
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.band);
        EXPECT_EQ (processor.getBandLowerFrequency (c.band), c.lowerHz);
        EXPECT_EQ (processor.getBandUpperFrequency (c.band), c.upperHz);
    }

    // Bands are positions in frequency order, not slots.
    setSplits (processor, { { 4, 5000.0f }, { 9, 300.0f } });
    // Slots 4 and 9 are active. Sorted by frequency, band 0 ends at 300 Hz (slot 9) and band 2
    // starts at 5000 Hz (slot 4).
    EXPECT_EQ (processor.getNumBands(), 3);
    EXPECT_FLOAT_EQ (processor.getBandUpperFrequency (0), heldHz (processor, 300.0f));
    EXPECT_FLOAT_EQ (processor.getBandLowerFrequency (2), heldHz (processor, 5000.0f));

    setSplits (processor, {});
    // With no split there is one band covering 20 Hz to 20 kHz, and band 3 is clamped to it.
    EXPECT_EQ (processor.getNumBands(), 1);
    EXPECT_EQ (processor.getBandLowerFrequency (3), 20.0f);
    EXPECT_EQ (processor.getBandUpperFrequency (3), 20000.0f);
}

TEST (BandOperationsTest, AddSplitPlacesTheNewSplitInTheLowestFreeSlot)
{
    // The processor's starting layout, used by most cases.
    const SplitLayout defaults { { 0, 120.0f }, { 1, 384.0f } };

    struct Case
    {
        const char* name;
        SplitLayout before;
        float requestedHz;
        int expectedSlot;
        float expectedHz;
    };

    // A request of 0 or below cuts the widest band, measured as the ratio of its upper to its
    // lower edge, at the geometric mean. In the defaults the ratios are 6, 3.2 and about 52, so
    // the top band is cut at about 2771 Hz. Without splits the cut is at about 632 Hz. Given
    // frequencies are clamped to 20 Hz to 20 kHz. In the "tie after a narrower band" case, bands
    // 20-100, 100-1000, 1000-2000 and 2000-20000 have ratios 5, 10, 2 and 10, so the first
    // ratio-10 band wins at about 316 Hz and lands in slot 1, the lowest free slot.
    const Case cases[] = {
        { "widest band of the defaults is the top one", defaults, 0.0f, 2, std::sqrt (384.0f * 20000.0f) },
        { "negative asks for the widest band too", defaults, -7.0f, 2, std::sqrt (384.0f * 20000.0f) },
        { "no split: the middle of the whole range", {}, 0.0f, 0, std::sqrt (20.0f * 20000.0f) },
        { "below the range", defaults, 5.0f, 2, 20.0f },
        { "above the range", defaults, 30000.0f, 2, 20000.0f },
        { "infinite", defaults, std::numeric_limits<float>::infinity(), 2, 20000.0f },
        { "given frequency, gap in the slots", { { 0, 120.0f }, { 1, 384.0f }, { 3, 3932.16f } }, 1000.0f, 2, 1000.0f },
        // Ratios 10, 10, 10: the lowest of equally wide bands is cut.
        { "three equal bands", { { 0, 200.0f }, { 1, 2000.0f } }, 0.0f, 2, std::sqrt (20.0f * 200.0f) },
        // Ratios 5, 10, 2, 10: a later band of the same width does not win.
        { "tie after a narrower band", { { 0, 100.0f }, { 5, 1000.0f }, { 2, 2000.0f } }, 0.0f, 1, std::sqrt (100.0f * 1000.0f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VarnotteAudioProcessor processor;
        setSplits (processor, c.before);
        // A selection is set beforehand to show that addSplit leaves it alone, even though the
        // band count grows.
        processor.setSelectedBand (1);
        const int selectedBefore = processor.selectedBand.load();
        const auto before = snapshotValues (processor);

        ASSERT_TRUE (processor.addSplit (c.requestedHz));

        EXPECT_TRUE (isActive (processor, c.expectedSlot));
        EXPECT_FLOAT_EQ (frequencyOfSlot (processor, c.expectedSlot), heldHz (processor, c.expectedHz));
        // The band count is the number of splits plus one, and addSplit adds one split, hence size
        // + 2.
        EXPECT_EQ (processor.getNumBands(), static_cast<int> (c.before.size()) + 2);
        EXPECT_EQ (processor.selectedBand.load(), selectedBefore);

        // Nothing but the chosen slot's two parameters changed.
        const auto after = snapshotValues (processor);
        int changedElsewhere = 0;

        // In getParameters order, the test takes indices 3 + 2 * slot and 4 + 2 * slot as the
        // chosen slot's frequency and active parameters. For slot 2 these are indices 7 and 8. Any
        // other changed value is counted.
        for (size_t index = 0; index < after.size(); ++index)
            if (after[index] != before[index] && index != static_cast<size_t> (3 + 2 * c.expectedSlot)
                && index != static_cast<size_t> (4 + 2 * c.expectedSlot))
                ++changedElsewhere;

        EXPECT_EQ (changedElsewhere, 0);
    }
}

TEST (BandOperationsTest, RefusedEditsChangeNothingAndReachNoHost)
{
    SplitLayout allSlots;

    // Every slot is active, at 30, 60, 90 Hz and so on, one step of 30 Hz per slot.
    for (int slot = 0; slot < maxSplits; ++slot)
        allSlots.push_back ({ slot, 30.0f * static_cast<float> (slot + 1) });

    // Leaves the last slot free, so that the arrange step can spoil it.
    const SplitLayout fourteenSlots (allSlots.begin(), allSlots.end() - 1);
    const SplitLayout defaults { { 0, 120.0f }, { 1, 384.0f } };
    // Moving the middle split needs room between its neighbours. Judging by the margin MoveSplit
    // shows (a factor of 1.01), the lowest allowed value is 1010 Hz and the highest about 1005 Hz,
    // so no frequency fits.
    const SplitLayout tightNeighbours { { 0, 1000.0f }, { 1, 1005.0f }, { 2, 1015.0f } };

    struct Case
    {
        const char* name;
        SplitLayout splits;
        std::function<bool (VarnotteAudioProcessor&)> edit; // returns what the operation returned
        // Runs after the layout and selection are set and before the recorder starts, so whatever
        // it does is not recorded.
        std::function<void (VarnotteAudioProcessor&)> arrange = {};
    };

    const Case cases[] = {
        { "add with fifteen splits", allSlots, [] (auto& p) { return p.addSplit (0.0f); } },
        { "add at a frequency that is not a number", defaults, [] (auto& p) { return p.addSplit (notANumber); } },
        // The last slot reads neither on nor off, so the count finds a free slot and the slot
        // choice does not: what happens when automation switches it on between the two reads.
        { "add when the free slot is taken before it is chosen", fourteenSlots,
          [] (auto& p) { return p.addSplit (1000.0f); },
          [] (auto& p) { p.splitActiveValues[maxSplits - 1]->store (notANumber); } },
        { "remove the only band", {}, [] (auto& p) { return p.removeSelectedBand(); } },
        { "move below the first position", defaults, [] (auto& p) { p.moveSplit (-1, 500.0f); return false; } },
        { "move the position above the last split", defaults, [] (auto& p) { p.moveSplit (2, 500.0f); return false; } },
        { "move a split whose neighbours are too close", tightNeighbours, [] (auto& p) { p.moveSplit (1, 1008.0f); return false; } },
        { "move to a frequency that is not a number", defaults, [] (auto& p) { p.moveSplit (0, notANumber); return false; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VarnotteAudioProcessor processor;
        setSplits (processor, c.splits);
        processor.setSelectedBand (1);

        if (c.arrange != nullptr)
            c.arrange (processor);

        const int selectedBefore = processor.selectedBand.load();
        // The recorder is built after setup, so only events caused by the edit itself are checked.
        EditRecorder recorder (processor);
        const auto before = snapshotValues (processor);

        EXPECT_FALSE (c.edit (processor));

        // Comparing bit patterns also checks that the NaN stored in the spoiled slot is still
        // there.
        EXPECT_EQ (snapshotValues (processor), before);
        EXPECT_TRUE (recorder.events.empty());
        EXPECT_EQ (processor.selectedBand.load(), selectedBefore);
    }
}

TEST (BandOperationsTest, RemoveSelectedBandMergesWithTheNeighbour)
{
    struct Case
    {
        const char* name;
        SplitLayout splits;
        int selectedBand;
        int splitsSwitchedOffByHost; // highest slots switched off after the selection was made
        int expectedSlotOff;
        int expectedSelection;
    };

    const SplitLayout defaults { { 0, 120.0f }, { 1, 384.0f } };

    // Defaults give band 0 = 20-120 Hz (upper split in slot 0), band 1 = 120-384 Hz and band 2 =
    // 384-20000 Hz (the 384 Hz split in slot 1). A band merges upwards by dropping its upper
    // split, and the top band drops its lower one. In the "beyond" case, slot 1 is switched off
    // afterwards, which leaves two bands. Selection 2 then acts on top band 1 and drops slot 0. In
    // the last case, the sorted splits are 100 Hz (slot 1), 800 Hz and 5000 Hz, so band 0 drops
    // slot 1.
    const Case cases[] = {
        { "lowest band merges upwards", defaults, 0, 0, 0, 0 },
        { "middle band merges upwards", defaults, 1, 0, 1, 1 },
        { "top band merges downwards", defaults, 2, 0, 1, 1 },
        { "selection beyond the bands acts on the top band", defaults, 2, 1, 0, 0 },
        { "position, not slot, decides", { { 0, 5000.0f }, { 1, 100.0f }, { 2, 800.0f } }, 0, 0, 1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VarnotteAudioProcessor processor;
        setSplits (processor, c.splits);
        processor.setSelectedBand (c.selectedBand);

        for (int n = 0; n < c.splitsSwitchedOffByHost; ++n)
            setPlainValue (processor, splitActiveId (static_cast<int> (c.splits.size()) - 1 - n), 0.0f);

        const int bandsBefore = processor.getNumBands();
        const float frequencyBefore = frequencyOfSlot (processor, c.expectedSlotOff);

        ASSERT_TRUE (processor.removeSelectedBand());

        EXPECT_FALSE (isActive (processor, c.expectedSlotOff));
        // Removing a band only switches the split off. Its frequency stays where it was.
        EXPECT_EQ (frequencyOfSlot (processor, c.expectedSlotOff), frequencyBefore);
        EXPECT_EQ (processor.getNumBands(), bandsBefore - 1);
        EXPECT_EQ (processor.selectedBand.load(), c.expectedSelection);
    }

    // The merged band keeps its place: band 0 now reaches the former second split.
    VarnotteAudioProcessor processor;
    // After removal the 120 Hz split is gone, so band 0 reaches from the bottom of the range up to
    // 384 Hz.
    processor.removeSelectedBand();
    EXPECT_EQ (processor.getBandLowerFrequency (0), 20.0f);
    EXPECT_EQ (processor.getBandUpperFrequency (0), 384.0f);
}

TEST (BandOperationsTest, MoveSplitStaysBetweenItsNeighbours)
{
    struct Case { int position; float requestedHz; int slot; float expectedHz; };

    // Position 0 may move only to 1/1.01 of the next split, so 1000 Hz on the defaults clamps to
    // 384 / 1.01 = about 380.198 Hz. Position 1 may move only to 1.01 times the previous split, so
    // 100 Hz clamps to 121.2 Hz. The ends of the range are 20 Hz and 20 kHz.
    const Case cases[] = {
        { 0, 10.0f, 0, 20.0f },
        { 0, 200.0f, 0, 200.0f },
        { 0, 1000.0f, 0, 384.0f / 1.01f },  // held as 380.2 Hz: the 0.1 Hz interval rounds up past the margin
        { 1, 100.0f, 1, 120.0f * 1.01f },
        { 1, 30000.0f, 1, 20000.0f },
        { 0, 120.0f, 0, 120.0f },           // an unchanged value is still written
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.position) + " to " + juce::String (c.requestedHz));
        VarnotteAudioProcessor processor;
        // Positions 0 and 1 are slots 0 and 1 in the defaults, so 1 - slot is the other split,
        // which must not move.
        const float otherBefore = frequencyOfSlot (processor, 1 - c.slot);

        processor.moveSplit (c.position, c.requestedHz);

        EXPECT_FLOAT_EQ (frequencyOfSlot (processor, c.slot), heldHz (processor, c.expectedHz));
        EXPECT_EQ (frequencyOfSlot (processor, 1 - c.slot), otherBefore);
        EXPECT_EQ (processor.getNumBands(), 3);
    }
}

TEST (BandOperationsTest, SelectionIsClampedToTheBandsAtTheTimeOfWriting)
{
    VarnotteAudioProcessor processor;

    // With three bands, stored selections are clamped to 0 to 2: -3 becomes 0, and 3 and 99 become
    // 2.
    const std::pair<int, int> requestedAndStored[] { { -3, 0 }, { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 2 }, { 99, 2 } };

    for (const auto& [requested, stored] : requestedAndStored)
    {
        processor.setSelectedBand (requested);
        EXPECT_EQ (processor.selectedBand.load(), stored) << requested;
    }

    // Splits switched off by the host leave the selection alone until the next write.
    setSplits (processor, {});
    EXPECT_EQ (processor.selectedBand.load(), 2);
    processor.setSelectedBand (processor.selectedBand.load());
    // Rewriting the stored value clamps it again against the one band that is left.
    EXPECT_EQ (processor.selectedBand.load(), 0);
}

TEST (BandOperationsTest, MeterReadersClampToTheSixteenCompressors)
{
    VarnotteAudioProcessor processor;

    for (int band = 0; band < maxBands; ++band)
    {
        // Each compressor gets distinct values, so a reading shows which compressor it came from.
        processor.bandCompressors[band].gainReductionDb.store (static_cast<float> (band) + 0.5f);
        processor.bandCompressors[band].autoGainDb.store (static_cast<float> (band) + 100.0f);
    }

    // Not limited to the current band count: band 7 of three still reads compressor 7.
    const std::pair<int, int> bandAndCompressor[] { { -5, 0 }, { 0, 0 }, { 7, 7 }, { 15, 15 }, { 20, 15 } };

    for (const auto& [band, compressor] : bandAndCompressor)
    {
        EXPECT_EQ (processor.getBandGainReductionDb (band), static_cast<float> (compressor) + 0.5f) << band;
        EXPECT_EQ (processor.getBandAutoGainDb (band), static_cast<float> (compressor) + 100.0f) << band;
    }
}

TEST (BandOperationsTest, EachEditReachesTheHostAsGesturedChanges)
{
    VarnotteAudioProcessor processor;
    EditRecorder recorder (processor);

    // Slots 0 and 1 hold the default splits, so the new split goes to slot 2. Its frequency is
    // written before it is switched on, each write wrapped in its own gesture.
    ASSERT_TRUE (processor.addSplit (1000.0f));
    const std::vector<juce::String> addEdits {
        "begin splitFrequency2", "value splitFrequency2=" + normalisedText (processor, 1000.0f), "end splitFrequency2",
        "begin splitActive2", "value splitActive2=1.0000", "end splitActive2",
    };
    EXPECT_EQ (recorder.events, addEdits);

    recorder.events.clear();
    // Moving to the value the split already holds still gives a full begin, value and end
    // sequence.
    processor.moveSplit (0, 120.0f);
    const std::vector<juce::String> moveEdits {
        "begin splitFrequency0", "value splitFrequency0=" + normalisedText (processor, 120.0f), "end splitFrequency0",
    };
    EXPECT_EQ (recorder.events, moveEdits);

    recorder.events.clear();
    // 3 is clamped to the top band, band 2, of the four bands now present. The top band merges
    // downwards, so the 1000 Hz split in slot 2 is switched off.
    processor.setSelectedBand (3);
    ASSERT_TRUE (processor.removeSelectedBand());
    const std::vector<juce::String> removeEdits { "begin splitActive2", "value splitActive2=0.0000", "end splitActive2" };
    EXPECT_EQ (recorder.events, removeEdits);
}
