#include <benchmark/benchmark.h>

#include "processor/VarnotteAudioProcessor.h"

static void processBlockDefaults (benchmark::State& state)
{
    VarnotteAudioProcessor processor;
    for (auto _ : state)
        benchmark::DoNotOptimize (processor.getName());
}
BENCHMARK (processBlockDefaults);
BENCHMARK_MAIN();
