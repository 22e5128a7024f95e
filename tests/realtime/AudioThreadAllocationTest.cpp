/*
 * Checks that the processor's audio callback makes no heap allocation once it has settled. It does
 * this by replacing the C allocation functions and every global operator new with versions that
 * count calls made on a thread that has switched counting on. AllocationCounter zeroes the shared
 * count and enables counting on its own thread for its lifetime only, so setup and parameter
 * changes made before it exists are not counted. BusyProcessor builds a heavily loaded processor.
 * The first test cycles through parameter changes, block sizes, bypassed calls and non-finite
 * samples, expecting zero allocations per block. The second shows the hooks do see a real
 * allocation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "helpers/ProcessorRig.h"

//==============================================================================
// Every heap allocation of this binary passes through here. The framework's buffers take their
// memory from malloc directly (HeapBlock), not from operator new, so the C allocation functions
// are counted too; glibc's own entry points do the real work.
extern "C"
{
    // Declared by hand so the replacements below can forward to glibc's implementations; calling
    // malloc from inside the replacement malloc would recurse into the counting hook.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
}

namespace
{
    // thread_local, so allocations made at the same time by other threads, such as framework or
    // test-runner threads, never reach the count.
    thread_local bool countingOnThisThread = false;
    // Shared by all threads; relaxed increments are enough because the count is read on the same
    // thread after the measured call has returned.
    std::atomic<int> allocationCount { 0 };

    void noteAllocation() noexcept
    {
        if (countingOnThisThread)
            allocationCount.fetch_add (1, std::memory_order_relaxed);
    }

    // Goes through the replaced malloc below, so each throwing operator new is counted once, there
    // and not here. A zero-byte request is raised to one byte so a distinct non-null pointer comes
    // back, as operator new requires.
    void* allocateOrThrow (std::size_t size)
    {
        if (auto* memory = std::malloc (size == 0 ? 1 : size))
            return memory;

        throw std::bad_alloc();
    }

    // Counts here itself because __libc_memalign does not pass through the malloc hook; the memory
    // is returned through std::free by the aligned operator delete overloads.
    void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
    {
        noteAllocation();

        if (auto* memory = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
            return memory;

        throw std::bad_alloc();
    }

    /** Counts the allocations made on this thread while it lives. */
    struct AllocationCounter
    {
        // Zeroes the count before enabling it, so each counter reports only the allocations made
        // during its own lifetime.
        AllocationCounter() noexcept
        {
            allocationCount = 0;
            countingOnThisThread = true;
        }

        // Turns counting off but leaves the tally intact, though count() is read while the counter
        // is still alive in the tests below.
        ~AllocationCounter() noexcept { countingOnThisThread = false; }

        int count() const noexcept { return allocationCount.load(); }
    };
}

extern "C"
{
    // Replaces the C library's malloc for the whole binary, so framework, standard-library and
    // test-runner allocations all pass through; only those on a counting thread are tallied.
    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    // Counted on every call, including shrinking or in-place resizes, since the hook runs before
    // glibc decides whether to move the block.
    void* realloc (void* memory, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc (memory, size);
    }
}

// The throwing forms funnel into allocateOrThrow; the nothrow forms call the hooked malloc
// directly and return null on failure instead of throwing.
void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
// Every delete form frees with std::free, which matches memory from both malloc and
// __libc_memalign; freeing is never counted.
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete (void* memory, std::align_val_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::align_val_t) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept { std::free (memory); }

//==============================================================================
namespace
{
    // The block size announced to prepareToPlay and the test buffer's capacity; a longer block
    // goes beyond what the processor was prepared for, as the second test shows.
    constexpr int maximumBlockSize = 512;

    /** All 15 splits active, all four sidechains enabled and in use, prepared at 48 kHz. */
    struct BusyProcessor
    {
        BusyProcessor()
        {
            const auto stereo = juce::AudioChannelSet::stereo();
            // Four stereo sidechain buses next to the stereo main input give ten input channels,
            // which the first test asserts before relying on channels up to 9.
            const bool laidOut = processor.setBusesLayout (makeLayout (stereo, { stereo, stereo, stereo, stereo }));
            jassert (laidOut);
            juce::ignoreUnused (laidOut);

            for (int slot = 0; slot < maxSplits; ++slot)
            {
                setParameter (processor, splitActiveId (slot), 1.0f);
                // Geometric spacing from 30 Hz upward: slot 0 gets 30 Hz and slot 14 gets 30 ×
                // 1.5^14, about 8758 Hz, so the split frequencies rise strictly from slot to slot.
                setParameter (processor, splitFrequencyId (slot), 30.0f * std::pow (1.5f, static_cast<float> (slot)));
            }

            for (int band = 0; band < maxBands; ++band)
            {
                // band % 5 cycles the sidechain value through 0 to 4, so every sidechain setting
                // is in use; the -40 dB threshold makes noise at 0.5 amplitude compress.
                setParameter (processor, sidechainId (band), static_cast<float> (band % 5));
                setParameter (processor, thresholdId (band), -40.0f);
            }

            processor.prepareToPlay (48000.0, maximumBlockSize);
        }

        void process (int numSamples)
        {
            // avoidReallocating keeps the existing storage when the size stays within capacity, so
            // switching block length reuses the same memory.
            buffer.setSize (buffer.getNumChannels(), numSamples, false, false, true);
            fillNoise (buffer, random, 0.5f);
            processor.processBlock (buffer, midi);
        }

        VarnotteAudioProcessor processor;
        // Channels 0–1 carry the main input and channels 2–9 the four stereo sidechains.
        juce::AudioBuffer<float> buffer { 10, maximumBlockSize };
        juce::MidiBuffer midi;
        // A fixed seed makes every run feed the same noise.
        juce::Random random { 42 };
    };
}

TEST (AudioThreadAllocationTest, SteadyStateBlocksAllocateNothing)
{
    BusyProcessor busy;
    ASSERT_EQ (busy.processor.getTotalNumInputChannels(), 10);

    // Settle first: the framework may set up things of its own on the first blocks.
    for (int i = 0; i < 4; ++i)
        busy.process (maximumBlockSize);

    struct Step
    {
        const char* name;
        const char* parameter; // switched before the block, outside the count
        float value;
        int numSamples;
        // Sends the block through processBlockBypassed instead of processBlock.
        bool viaBypassedCall;
        bool badSamples = false; // a NaN on the main input and an Inf on every sidechain
    };

    // Steps cover lookahead and bypass toggles, odd lengths of 300 and 1 samples, a zero-sample
    // block, dropping one split and restoring it, and non-finite input on both paths.
    const Step steps[] = {
        { "all bands", nullptr, 0.0f, maximumBlockSize, false },
        { "lookahead on", "lookahead", 1.0f, maximumBlockSize, false },
        { "bypass on", "bypass", 1.0f, 300, false },
        { "bypass off", "bypass", 0.0f, 1, false },
        { "lookahead off", "lookahead", 0.0f, maximumBlockSize, false },
        { "bypassed call", nullptr, 0.0f, 256, true },
        { "lookahead on while bypassed", "lookahead", 1.0f, 256, true },
        { "an empty block", nullptr, 0.0f, 0, false },
        { "fewer bands", "splitActive3", 0.0f, maximumBlockSize, false },
        { "all bands again", "splitActive3", 1.0f, maximumBlockSize, false },
        { "bad samples", nullptr, 0.0f, maximumBlockSize, false, true },
        { "bad samples, bypassed call", nullptr, 0.0f, 200, true, true },
    };

    // Enough rounds for both spectrum records to hand over several blocks.
    for (int round = 0; round < 8; ++round)
    {
        for (const auto& step : steps)
        {
            SCOPED_TRACE (juce::String (step.name) + ", round " + juce::String (round));

            if (step.parameter != nullptr)
                setParameter (busy.processor, step.parameter, step.value);

            // Done before the counter exists and within the 512-sample capacity, so only the
            // processor's own work is measured.
            busy.buffer.setSize (10, step.numSamples, false, false, true);
            fillNoise (busy.buffer, busy.random, 0.5f);

            if (step.badSamples)
            {
                // NaN at sample 3 of main channel 0; Inf at sample 7 of channels 2, 4, 6 and 8,
                // the first channel of each sidechain.
                busy.buffer.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());

                for (int channel = 2; channel < 10; channel += 2)
                    busy.buffer.setSample (channel, 7, std::numeric_limits<float>::infinity());
            }

            // Constructed after all preparation and destroyed at the end of each iteration, so
            // each block is counted alone.
            AllocationCounter counter;

            if (step.viaBypassedCall)
                busy.processor.processBlockBypassed (busy.buffer, busy.midi);
            else
                busy.processor.processBlock (busy.buffer, busy.midi);

            EXPECT_EQ (counter.count(), 0);
        }
    }

    // Band 15 still reducing proves the loaded path really ran, and a finite reading on band 1
    // shows the NaN and Inf steps left no non-finite meter value behind.
    EXPECT_GT (busy.processor.bandCompressors[15].gainReductionDb.load(), 0.0f);
    EXPECT_TRUE (std::isfinite (busy.processor.bandCompressors[1].gainReductionDb.load()));
}

TEST (AudioThreadAllocationTest, CounterSeesABlockLongerThanAnnounced)
{
    // Proves the hooks see the framework's buffer growth: such a block may allocate, once.
    BusyProcessor busy;
    // One ordinary block first, so the framework's first-block setup is already done before the
    // counted block.
    busy.process (maximumBlockSize);
    // Without avoidReallocating this grows the test buffer to 2048 samples, four times the
    // announced size; that allocation happens outside any counter.
    busy.buffer.setSize (10, 4 * maximumBlockSize);

    {
        AllocationCounter counter;
        // The processor has to grow its internal buffers to take 2048 samples, so a count above
        // zero shows the hooks are live.
        busy.processor.processBlock (busy.buffer, busy.midi);
        EXPECT_GT (counter.count(), 0);
    }

    AllocationCounter counter;
    // A second block of the same length finds the grown buffers in place and allocates nothing.
    busy.processor.processBlock (busy.buffer, busy.midi);
    EXPECT_EQ (counter.count(), 0) << "the grown buffers are kept";
}
