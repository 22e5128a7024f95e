#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "processor/VarnotteAudioProcessor.h"

// 48 kHz stereo noise through processBlock in 512-sample blocks. The counter "realTimeFactor"
// is audio seconds processed per CPU second, a plain ratio: 100 means a block takes 1 % of its
// own duration. Then restoring saved states: the defaults, and crafted texts that a host could
// hand over, which must be refused quickly.
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    void setParameter (VarnotteAudioProcessor& processor, const juce::String& id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    /** CPU time of this thread, as the benchmark library's own CPU column measures it. */
    double threadCpuSeconds()
    {
        timespec time {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &time);
        return static_cast<double> (time.tv_sec) + 1.0e-9 * static_cast<double> (time.tv_nsec);
    }

    /** Returns false when a band of the processor has no gain reduction after warming up. */
    bool runBlocks (benchmark::State& state, VarnotteAudioProcessor& processor)
    {
        processor.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
        juce::Random random (1);

        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < blockSize; ++s)
                source.setSample (c, s, 0.5f * (2.0f * random.nextFloat() - 1.0f));

        juce::MidiBuffer midi;

        // One second of audio first, so that the envelopes have settled.
        for (int block = 0; block < 100; ++block)
        {
            buffer.makeCopyOf (source, true);
            processor.processBlock (buffer, midi);
        }

        std::array<SplitPoint, maxSplits> splits;
        const int numBands = processor.getActiveSplits (splits) + 1;
        bool allCompressing = true;

        for (int band = 0; band < numBands; ++band)
            allCompressing = allCompressing && processor.bandCompressors[band].gainReductionDb.load() > 0.0f;

        const double cpuStart = threadCpuSeconds();

        for (auto _ : state)
        {
            buffer.makeCopyOf (source, true);
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        // The library's rate counters divide by CPU time too, but print a "/s" this ratio has not.
        const double cpuSeconds = threadCpuSeconds() - cpuStart;
        const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
        state.counters["realTimeFactor"] = cpuSeconds > 0.0 ? audioSeconds / cpuSeconds : 0.0;
        return allCompressing;
    }
}

static void processBlockDefaultThreeBands (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    VarnotteAudioProcessor processor;
    juce::ignoreUnused (runBlocks (state, processor));
}

static void processBlockSixteenBandsCompressing (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    VarnotteAudioProcessor processor;

    for (int slot = 0; slot < maxSplits; ++slot)
    {
        setParameter (processor, splitActiveId (slot), 1.0f);
        setParameter (processor, splitFrequencyId (slot), 30.0f * std::pow (1.55f, static_cast<float> (slot)));
    }

    // Low enough that every band, the lowest included, stays in compression.
    for (int band = 0; band < maxBands; ++band)
        setParameter (processor, thresholdId (band), -60.0f);

    if (! runBlocks (state, processor))
        state.SkipWithError ("a band is not compressing");
}

/** A state in the saved layout (magic, length, text, zero byte) around any text. */
static juce::MemoryBlock stateAround (const juce::String& text)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.getNumBytesAsUTF8()));
    out << text;
    out.writeByte (0);
    out.flush();
    return blob;
}

static void restoreState (benchmark::State& state, const juce::MemoryBlock& blob)
{
    VarnotteAudioProcessor processor;

    for (auto _ : state)
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
}

static void restoreDefaultState (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::MemoryBlock blob;
    VarnotteAudioProcessor().getStateInformation (blob);
    restoreState (state, blob);
}

static void restoreStateOfAmpersands (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    restoreState (state, stateAround ("<PARAMETERS>" + juce::String::repeatedString ("&", 200000) + "</PARAMETERS>"));
}

static void restoreStateOfManyAttributes (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    std::string attributes;

    for (int i = 0; i < 200000; ++i)
        attributes += " a" + std::to_string (i) + "=\"0\"";

    restoreState (state, stateAround ("<PARAMETERS" + juce::String (attributes) + "/>"));
}

static void restoreStateOfManyReferences (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    restoreState (state, stateAround ("<PARAMETERS a=\"" + juce::String::repeatedString ("a&#233;", 400000) + "\"/>"));
}

/** A crafted state inside every other bound, all of whose names are new to the process: 901
    elements of 8 attributes each, 63,996 bytes. Names are a letter and three letters or digits,
    counted up across the process. */
static juce::MemoryBlock stateOfNewNames()
{
    static const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static const std::string characters = letters + "0123456789";
    static std::size_t nextName = 0;

    const auto newName = []
    {
        auto n = nextName++;
        std::string name (4, ' ');

        for (std::size_t i = 3; i > 0; --i, n /= characters.size())
            name[i] = characters[n % characters.size()];

        name[0] = letters[n % letters.size()];
        return name;
    };

    std::string text = "<PARAMETERS>";

    for (int element = 0; element < 901; ++element)
    {
        text += "<" + newName();

        for (int attribute = 0; attribute < 8; ++attribute)
            text += " " + newName() + "=''";

        text += "/>";
    }

    return stateAround (juce::String (text + "</PARAMETERS>"));
}

/** Sixty such states restored in a row into one processor: the counters give the first, the
    last and the slowest restore's time, which differ when each restore leaves the next one more
    to do. The framework empties its pool of names now and then, so the slowest need not be the
    last. */
static void restoreSixtyStatesOfNewNames (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    VarnotteAudioProcessor processor;
    std::vector<double> milliseconds;

    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<juce::MemoryBlock> blobs;

        for (int i = 0; i < 60; ++i)
            blobs.push_back (stateOfNewNames());

        state.ResumeTiming();
        milliseconds.clear();

        for (const auto& blob : blobs)
        {
            const auto start = std::chrono::steady_clock::now();
            processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
            milliseconds.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
        }
    }

    state.counters["firstMs"] = milliseconds.front();
    state.counters["lastMs"] = milliseconds.back();
    state.counters["slowestMs"] = *std::max_element (milliseconds.begin(), milliseconds.end());
}

BENCHMARK (processBlockDefaultThreeBands)->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockSixteenBandsCompressing)->Unit (benchmark::kMicrosecond);
BENCHMARK (restoreDefaultState)->Unit (benchmark::kMicrosecond);
BENCHMARK (restoreStateOfAmpersands)->Unit (benchmark::kMillisecond);
BENCHMARK (restoreStateOfManyAttributes)->Unit (benchmark::kMillisecond);
BENCHMARK (restoreStateOfManyReferences)->Unit (benchmark::kMillisecond);
BENCHMARK (restoreSixtyStatesOfNewNames)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_MAIN();
