// The machine's memory bandwidth (GB per second) and the time loop's roofline
// from it (triad.h).
#include "triad.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace aurivo::bench;

// Each iteration is one triad on the given thread count. The counters turn the bytes moved into
// GB/s, and, divided by the 12 bytes of a cell update, into the Mcell/s a memory-bound time loop
// could reach.
void BM_Triad(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    std::vector<float> a(kTriadFloats), b(kTriadFloats, 1.0f), c(kTriadFloats, 2.0f);
    for (auto _ : state) {
        Triad(a.data(), b.data(), c.data(), threads);
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    const double bytes = kTriadBytes * static_cast<double>(state.iterations());
    state.counters["GB"] = benchmark::Counter(bytes / 1e9, benchmark::Counter::kIsRate);
    state.counters["roofline_Mcell"] =
        benchmark::Counter(bytes / kLoopBytesPerCell / 1e6, benchmark::Counter::kIsRate);
    state.counters["threads"] = threads;
}

} // namespace

BENCHMARK(BM_Triad)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
