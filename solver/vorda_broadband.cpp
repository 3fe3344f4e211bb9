// One run for a whole frequency plan: the pulse-driven time loop and each
// frequency's steady state from the ratio of spectra (see broadband.h).
#include "broadband.h"
#include "engine.h"
#include "results.h"
#include "vorda.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvo {

int32_t Vorda::StartBroadband(const float* frequencies, int32_t count, float max_time,
                              OnBroadbandResult deliver, void* user, int32_t* ended,
                              float* simulated) {
    uint8_t stop = 0;
    if (ended != nullptr) *ended = 0;
    if (simulated != nullptr) *simulated = 0;
    if (!RequireArrays("StartBroadband", &stop)) return -1;
    if (divided()) {
        Fail(&stop, "Error: a broadband run needs the whole grid, not a slab of it");
        return -1;
    }
    if (frequencies == nullptr || deliver == nullptr || count < 1 || count > 100000) {
        Fail(&stop, "Error: StartBroadband needs 1 to 100000 frequencies and a result callback");
        return -1;
    }
    float lowest = frequencies[0], highest = frequencies[0];
    for (int32_t n = 0; n < count; ++n) {
        if (!std::isfinite(frequencies[n]) || frequencies[n] <= 0) {
            Fail(&stop, "Error: broadband frequency %i = %g is not a positive number", n,
                 static_cast<double>(frequencies[n]));
            return -1;
        }
        lowest = std::min(lowest, frequencies[n]);
        highest = std::max(highest, frequencies[n]);
    }
    if (!std::isfinite(max_time) || max_time < 0) {
        Fail(&stop, "Error: broadband max_time = %g is not a time", static_cast<double>(max_time));
        return -1;
    }
    if (CheckSimulation(&stop) != 0) return -1;

    RunPlan plan;
    PlanRun(plan, &stop);
    RunConstants& c = plan.c;
    const float cap = max_time > 0 ? max_time : std::max(0.5f, 30.0f / lowest);
    if (!(double(cap) / double(c.dt) < 1e12)) {
        Fail(&stop, "Error: broadband max_time = %g needs too many steps", double(cap));
        return -1;
    }
    c.Nsteps = 2 * static_cast<int64_t>(0.5f * cap / c.dt);
    c.M = 1;
    const Grid& g = grid_;
    BroadbandRun run;
    const int threads = threads_ > 0 ? threads_ : omp_get_max_threads();
    if (!run.Prepare(g, frequencies, count, c.dt, PulseForPlan(highest, c.amplitude), threads)) {
        Fail(&stop,
             "Error: not enough memory for the sums of %i frequencies (%.0f MB): run "
             "fewer at a time",
             count, double(g.Nh) * 8.0 * count / 1e6);
        return -1;
    }
    Trace(&stop, "broadband: %i frequencies from %g to %g Hz, sums every %i steps", count,
          double(lowest), double(highest), run.Every());

    LoopDriver drv{DriverState{}, &sums_, &drive_cos_, &drive_sin_};
    LoopFields fields{pressure_a_.data(), pressure_b_.data(), cos_h_.data(),
                      sin_h_.data(),      walls_.data(),      &run};
    Reporter reporter(callback_, &stop);
    const int64_t steps = RunTimeLoop(plan, fields, drv, reporter);
    if (simulated != nullptr) *simulated = static_cast<float>(steps) * c.dt;
    if (stop != 0) return 0; // stopped: the sums are not a result
    if (run.Unstable() || !AllFinite(pressure_b_.data(), g.N)) {
        Fail(&stop, "%s", kUnstable);
        return -1;
    }

    const bool decayed = steps < c.Nsteps;
    if (ended != nullptr) *ended = decayed ? 1 : 2;
    Trace(&stop, "broadband: %s after %lld steps", decayed ? "decayed" : "at the time cap",
          static_cast<long long>(steps));
    std::vector<float> pressure(static_cast<std::size_t>(g.Nh));
    ResultInputs in;
    in.M = 1;
    in.dx = c.dx;
    in.x1 = c.x1;
    in.x2 = c.x2;
    in.x3 = c.x3;
    in.compensate_phase = task_.compensate_phase != 0;
    for (int32_t n = 0; n < count; ++n) {
        ImpedanceSums z;
        run.SteadyState(n, c.amplitude, cos_h_.data(), sin_h_.data(), z);
        ExtrapolateFaces(cos_h_.data(), g.H1, g.H2, g.H3);
        ExtrapolateFaces(sin_h_.data(), g.H1, g.H2, g.H3);
        // The wave at t = 0 of p(t) = a |H| sin(wt + arg H) is a Im H.
        std::copy(cos_h_.data(), cos_h_.data() + g.Nh, pressure.begin());
        in.omega = frequencies[n] * 6.283185f;
        ComputeSplAndPhase(g, in, cos_h_.data(), sin_h_.data(), p_rms_h_.data(), phase_h_.data());
        float magnitude = 0, angle = 0;
        ImpedanceFromSums(z, magnitude, angle);
        if (deliver(user, n, frequencies[n], pressure.data(), p_rms_h_.data(), phase_h_.data(),
                    magnitude, angle) != 0)
            break;
    }
    return 0;
}

} // namespace tarvo
