// The machine's memory bandwidth (GB per second), STREAM's triad a = b + s * c on arrays far
// beyond the caches, and the time loop's roofline from it: a cell update of
// a grid beyond the caches moves 12 bytes (the previous level read, the
// level before it read and overwritten).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstddef>
#include <vector>

namespace {

constexpr double kLoopBytesPerCell = 12.0;

void BM_Triad(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const std::size_t n = std::size_t{32} << 20; // 128 MiB per array
    std::vector<float> a(n), b(n, 1.0f), c(n, 2.0f);
    const float s = 0.5f;
    for (auto _ : state) {
#pragma omp parallel for num_threads(threads) schedule(static)
        for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(n); ++i) a[i] = b[i] + s * c[i];
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    // Counted as STREAM does: two arrays read, one written.
    const double bytes =
        3.0 * 4.0 * static_cast<double>(n) * static_cast<double>(state.iterations());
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
