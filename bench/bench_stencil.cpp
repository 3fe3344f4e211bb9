// The bare air update (the time loop's flat stencil loop, nothing else) on
// one thread, over a working set that stays in L1 and over the whole sample
// grid (1.6 MB, from L2). The gap between the two bounds what keeping a
// wavefront's planes in L1 (tiles of rows) could gain: on the development
// machine little, as the loop is bound by its float operations, not its loads
// (docs/performance.md).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(__SANITIZE_ADDRESS__)
#define BENCH_CLONES __attribute__((target_clones("avx512f", "avx2", "default"), noinline))
#else
#define BENCH_CLONES __attribute__((noinline))
#endif

// The solver's RowPlain: the same operations in the same order.
BENCH_CLONES void Stencil(float* __restrict q, const float* __restrict p, int64_t n,
                          std::ptrdiff_t sj, std::ptrdiff_t si, float c2) {
#pragma omp simd
    for (int64_t k = 0; k < n; ++k) {
        const float pc = p[k];
        const float sum = p[k - si] + p[k + si] + p[k - sj] + p[k + sj] + p[k - 1] + p[k + 1];
        q[k] = 2.0f * pc - q[k] + c2 * (sum - 6.0f * pc);
    }
}

// Args: rows of each plane updated, planes updated (of the 70 x 60 x 50
// sample grid); each iteration is one step over them.
void BM_BareStencil(benchmark::State& state) {
    const int32_t X1 = 70, X2 = 60, X3 = 50;
    const auto rows = static_cast<int32_t>(state.range(0));
    const auto planes = static_cast<int32_t>(state.range(1));
    const std::ptrdiff_t sj = X3, si = std::ptrdiff_t{X2} * X3;
    std::vector<float> a(static_cast<std::size_t>(X1) * X2 * X3, 0.1f), b(a.size(), 0.2f);
    int64_t step = 0;
    for (auto _ : state) {
        float* P = step % 2 == 0 ? a.data() : b.data();
        float* Q = step % 2 == 0 ? b.data() : a.data();
        for (int32_t i = 1; i <= planes; ++i) {
            const std::ptrdiff_t first = i * si + sj;
            Stencil(Q + first, P + first, int64_t{rows} * X3, sj, si, 0.3f);
        }
        benchmark::DoNotOptimize(Q);
        ++step;
    }
    const double cells = static_cast<double>(rows) * X3 * planes;
    state.counters["Mcell/s"] = benchmark::Counter(
        cells * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    state.counters["KB"] = 2.0 * planes * (rows + 2) * X3 * 4 / 1024;
}

} // namespace

// 4 planes of 8 rows: 16 KB, in L1; the whole grid: 1.6 MB, in L2.
BENCHMARK(BM_BareStencil)
    ->Args({8, 4})
    ->Args({58, 68})
    ->ArgNames({"rows", "planes"})
    ->UseRealTime();
