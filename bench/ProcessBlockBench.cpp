// Whole-processor render cost: real-time factor and nanoseconds per host sample.
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

namespace
{
void processBlock (benchmark::State& state)
{
    selvane::bench::runHeldNote (state);
}
} // namespace

BENCHMARK (processBlock)->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 256, 1024 } })->ArgNames ({ "rate", "block" });

BENCHMARK_MAIN();
