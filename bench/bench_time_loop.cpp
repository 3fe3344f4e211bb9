// Cell updates per second of a whole run (StartSimulation with the quadrature
// running in every step), and the solver's own memory per cell (B/cell). For
// a grid beyond the caches also the figure over the memory roofline measured
// in the same minute (of_roofline): above 1 only by keeping planes in cache
// across steps.
#include "sample_room.h"
#include "tarvo.h"
#include "triad.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

// Bytes currently handed out by the allocator (the solver allocates through it).
double AllocatedBytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

void BM_StartSimulation(benchmark::State& state) {
    const auto X1 = static_cast<int32_t>(state.range(0));
    const auto X2 = static_cast<int32_t>(state.range(1));
    const auto X3 = static_cast<int32_t>(state.range(2));
    const auto steps = static_cast<int32_t>(state.range(3));
    omp_set_num_threads(static_cast<int>(state.range(4)));
    const auto progress_step = static_cast<int32_t>(state.range(5));

    const aurivo::sample::Room room = aurivo::sample::Scaled(X1, X2, X3);
    std::unique_ptr<iVorda, void (*)(iVorda*)> solver(VordaCreate(), VordaDelete);
    const double before = AllocatedBytes();
    if (!aurivo::sample::Configure(solver.get(), room)) {
        state.SkipWithError("Init failed");
        return;
    }
    const double solver_bytes = AllocatedBytes() - before;
    std::vector<float> pressure(static_cast<std::size_t>(room.cells()));
    std::vector<float> spl(static_cast<std::size_t>(room.half_cells())), phase(spl.size());
    const double dt = 0.01 * std::sqrt(0.3) / 340.0;
    const auto time_stop = static_cast<float>(steps * dt * 1.0001);

    const double start = omp_get_wtime();
    for (auto _ : state) {
        solver->ResetSolver();
        solver->SetTask(0.0f, time_stop, 200.0f, 2.83f, 0.0f, 0, progress_step,
                        aurivo::sample::Switches(false, true, true));
        if (solver->StartSimulation(pressure.data(), spl.data(), phase.data()) != 0) {
            state.SkipWithError("StartSimulation failed");
            break;
        }
        benchmark::DoNotOptimize(pressure.data());
    }
    const double seconds = omp_get_wtime() - start;
    solver->deInit();
    const double updates = static_cast<double>(room.cells()) * steps;
    state.counters["Mcell/s"] = benchmark::Counter(
        updates * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    state.counters["B/cell"] = solver_bytes / static_cast<double>(room.cells());
    state.counters["threads"] = static_cast<double>(state.range(4));
    // Grids whose two levels pass 64 MiB, far beyond the per-core caches.
    if (static_cast<double>(room.cells()) * 8.0 > 64.0 * 1024 * 1024) {
        const double roofline = aurivo::bench::RooflineMcell(static_cast<int>(state.range(4)));
        state.counters["roofline_Mcell"] = roofline;
        state.counters["of_roofline"] =
            updates * static_cast<double>(state.iterations()) / seconds / 1e6 / roofline;
    }
}

void Grids(benchmark::internal::Benchmark* b) {
    for (int threads : {1, 2}) {
        // Enough steps that the per-run work (checks, results, copies) weighs
        // about as little as in a real run of a few thousand steps.
        b->Args({70, 60, 50, 1000, threads, 1000000});
        b->Args({200, 160, 120, 200, threads, 1000000});
        b->Args({400, 300, 250, 100, threads, 1000000});
    }
    // As a project runs by default: a progress message (and the chance to
    // stop) every 10 steps, each a point where every plane is at one step.
    b->Args({70, 60, 50, 1000, 2, 10});
    b->ArgNames({"X1", "X2", "X3", "steps", "threads", "progress"});
}

} // namespace

BENCHMARK(BM_StartSimulation)->Apply(Grids)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
