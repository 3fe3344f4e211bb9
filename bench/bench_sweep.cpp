// A whole sweep of the sample room, frequency by frequency with the job's
// default window and in one broadband simulation, and a 1/24-octave plan in
// broadband: the seconds of each and their ratios.
#include "sample_room.h"
#include "tarvo.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using Solver = std::unique_ptr<iVorda, void (*)(iVorda*)>;

// Builds a geometric frequency plan: starts at first, multiplies by ratio each step and stops
// after the first value at or above last, so the final entry can overshoot last. For example, 20
// with ratio 1.141 gives 20, 22.82, 26.04 and so on, up to the first value past 500. A first
// already at or above last gives one entry, so the plan is never empty.
std::vector<float> Plan(float first, float last, float ratio) {
    std::vector<float> plan;
    for (float f = first;; f *= ratio) {
        plan.push_back(f);
        if (f >= last) break;
    }
    return plan;
}

// Wall time since `since` in seconds, read from the steady clock so clock adjustments do not skew
// it.
double Seconds(const std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs one full simulation per frequency. The solver is reset before each run so nothing carries
// over. The same output buffers are overwritten each time, so only the last frequency's fields
// remain. Stops and returns false at the first nonzero status.
bool PerFrequency(iVorda* v, const aurivo::sample::Room& r, const std::vector<float>& plan,
                  std::vector<float>& pressure, std::vector<float>& spl,
                  std::vector<float>& phase) {
    for (float f : plan) {
        v->ResetSolver();
        v->SetTask(r.time_start, r.time_stop, f, r.Eo, r.Rg, 0, 1000000,
                   aurivo::sample::Switches(true, true, true));
        if (v->StartSimulation(pressure.data(), spl.data(), phase.data()) != 0) return false;
    }
    return true;
}

// Result callback for the broadband run. It adds the first SPL value of each result to the float
// behind `user`, so every result is actually read.
int32_t TARVO_CALL Keep(void* user, int32_t, float, const float*, const float* spl, const float*,
                        float, float) {
    *static_cast<float*>(user) += spl[0];
    return 0;
}

// Sets the task with the plan's first frequency, then hands the whole plan to one broadband call.
// plan[0] is safe because Plan never returns an empty plan. Success needs both a zero status and
// ended equal to 1; anything else is reported as a run that failed or did not decay.
bool Broadband(iVorda* v, const aurivo::sample::Room& r, const std::vector<float>& plan) {
    v->ResetSolver();
    v->SetTask(r.time_start, r.time_stop, plan[0], r.Eo, r.Rg, 0, 1000000,
               aurivo::sample::Switches(true, true, true));
    float sink = 0;
    int32_t ended = 0;
    float simulated = 0;
    const int32_t status = VordaStartBroadband(plan.data(), static_cast<int32_t>(plan.size()), 0,
                                               Keep, &sink, &ended, &simulated, v);
    benchmark::DoNotOptimize(sink);
    return status == 0 && ended == 1;
}

// Configures the solver once, then each iteration times three runs in order on the same solver:
// per frequency, broadband over the same plan, and broadband over the dense plan.
void BM_SampleSweep(benchmark::State& state) {
    omp_set_num_threads(static_cast<int>(state.range(0)));
    const aurivo::sample::Room room;
    Solver solver(VordaCreate(), VordaDelete);
    if (!aurivo::sample::Configure(solver.get(), room)) {
        state.SkipWithError("Init failed");
        return;
    }
    std::vector<float> pressure(static_cast<std::size_t>(room.cells()));
    std::vector<float> spl(static_cast<std::size_t>(room.half_cells())), phase(spl.size());
    // log2(1.141) is about 0.19, so this plan has a little over five frequencies per octave.
    const std::vector<float> plan = Plan(20.0f, 500.0f, 1.141f);
    // Ends at the coarse plan's last value, not at 500, so both plans span the same range. The
    // ratio 2^(1/24) gives 24 frequencies per octave, well over a hundred in all.
    const std::vector<float> dense = Plan(20.0f, plan.back(), std::pow(2.0f, 1.0f / 24.0f));
    double per_frequency = 0, broadband = 0, broadband_dense = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!PerFrequency(solver.get(), room, plan, pressure, spl, phase)) {
            state.SkipWithError("StartSimulation failed");
            break;
        }
        per_frequency += Seconds(start);
        start = std::chrono::steady_clock::now();
        if (!Broadband(solver.get(), room, plan)) {
            state.SkipWithError("broadband run failed or did not decay");
            break;
        }
        broadband += Seconds(start);
        start = std::chrono::steady_clock::now();
        if (!Broadband(solver.get(), room, dense)) {
            state.SkipWithError("dense broadband run failed or did not decay");
            break;
        }
        broadband_dense += Seconds(start);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["plan"] = static_cast<double>(plan.size());
    state.counters["per_freq_s"] = per_frequency / n;
    state.counters["broadband_s"] = broadband / n;
    // speedup and dense_cost are ratios of totals, so they do not depend on the iteration count.
    state.counters["speedup"] = per_frequency / broadband;
    state.counters["dense_plan"] = static_cast<double>(dense.size());
    state.counters["dense_s"] = broadband_dense / n;
    state.counters["dense_cost"] = broadband_dense / broadband;
}

} // namespace

BENCHMARK(BM_SampleSweep)
    ->Arg(2)
    ->ArgName("threads")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
