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
    // Both outputs are zeroed first, so every early return leaves them at 0.
    if (ended != nullptr) *ended = 0;
    if (simulated != nullptr) *simulated = 0;
    if (!RequireArrays("StartBroadband", &stop)) return -1;
    // A slab needs agree for the shared start and sum to share the instability verdict.
    if (divided() && (link_.agree == nullptr || link_.sum == nullptr)) {
        Fail(&stop, "Error: a broadband run of a slab needs a link that sums over the slabs");
        return -1;
    }
    if (frequencies == nullptr || deliver == nullptr || count < 1 || count > 100000) {
        Fail(&stop, "Error: StartBroadband needs 1 to 100000 frequencies and a result callback");
        return -1;
    }
    // The lowest frequency sets the default time cap and the highest shapes the pulse.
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
    // The slabs of a divided grid all come to the agreement below, ready or
    // not: the others would wait for one that gave up.
    bool ready = true;
    // A slab may have let pressure_a_ go; only ResetSolver brings it back.
    if (pressure_a_.empty()) {
        Fail(&stop, "Error: a slab starts each run from ResetSolver");
        ready = false;
    } else {
        ready = CheckSimulation(&stop) == 0;
    }

    RunPlan plan;
    if (ready) PlanRun(plan, &stop);
    RunConstants& c = plan.c;
    // With no max_time, the cap is 30 periods of the lowest frequency but never under 0.5 s.
    // Example: 20 Hz gives 1.5 s, and 100 Hz gives 0.3 s, raised to 0.5 s.
    const float cap = max_time > 0 ? max_time : std::max(0.5f, 30.0f / lowest);
    // Written as a negated less-than so that a NaN ratio is refused too.
    if (ready && !(double(cap) / double(c.dt) < 1e12)) {
        Fail(&stop, "Error: broadband max_time = %g needs too many steps", double(cap));
        ready = false;
    }
    // The step count is kept even: cap / dt = 1001.7 gives 2 * 500 = 1000. A run that is not ready
    // plans no steps.
    c.Nsteps = ready ? 2 * static_cast<int64_t>(0.5f * cap / c.dt) : 0;
    c.M = 1;
    const Grid& g = grid_;
    // The slab's half-grid planes. The whole grid gives 0 to H1.
    const int32_t h0 = first_ / 2, h1 = end_ / 2;
    const int64_t halves = int64_t{h1 - h0} * g.H2 * g.H3;
    BroadbandRun run;
    const int threads = threads_ > 0 ? threads_ : omp_get_max_threads();
    // The failure message estimates 8 bytes per half cell per frequency.
    if (ready && !run.Prepare(g, frequencies, count, c.dt, PulseForPlan(highest, c.amplitude),
                              threads, h0, h1)) {
        Fail(&stop,
             "Error: not enough memory for the sums of %i frequencies (%.0f MB): run "
             "fewer at a time",
             count, double(halves) * 8.0 * count / 1e6);
        ready = false;
    }
    if (divided()) {
        // Every slab calls agree, even one that is not ready, voting 1. A negative verdict means
        // the other slabs cannot be reached; a positive one means another slab refused.
        const int32_t verdict = link_.agree(link_.user, ready ? 0 : 1);
        if (ready && verdict != 0) {
            Fail(&stop, verdict < 0 ? "Error: the other slabs of the grid cannot be reached"
                                    : "Error: another slab of the grid refused the run");
            ready = false;
        }
    }
    if (!ready) return -1;
    Trace(&stop, "broadband: %i frequencies from %g to %g Hz, sums every %i steps", count,
          double(lowest), double(highest), run.Every());

    LoopDriver drv{DriverState{}, &sums_, &drive_cos_, &drive_sin_};
    // The views take whole-grid indexes, so a slab and the whole grid share one loop.
    LoopFields fields{FullView(pressure_a_), FullView(pressure_b_), HalfView(cos_h_),
                      HalfView(sin_h_),      WallsView(),           &run};
    Reporter reporter(callback_, &stop);
    Slab slab{first_, end_, halo_, &link_};
    // A negative count means the halo exchange failed.
    const int64_t steps = divided() ? RunSlabLoop(plan, fields, drv, reporter, slab)
                                    : RunTimeLoop(plan, fields, drv, reporter);
    if (steps < 0) {
        Fail(&stop, "Error: the halo planes could not be exchanged with the other slabs");
        return -1;
    }
    if (simulated != nullptr) *simulated = static_cast<float>(steps) * c.dt;
    // Stopped (here, or on another slab): the sums are not a result.
    if (stop != 0 || slab.stopped) return 0;
    bool unstable = run.Unstable() || !AllFinite(pressure_b_.data(), held_cells());
    if (divided()) {
        // Every slab delivers, or none: the caller may gather each frequency.
        double any = unstable ? 1.0 : 0.0;
        // Each slab adds 1 when it is unstable. A failed sum or a total above 0 makes every slab
        // refuse, so all of them return the same way.
        unstable = link_.sum(link_.user, &any, 1) != 0 || any > 0;
    }
    if (unstable) {
        Fail(&stop, "%s", kUnstable);
        return -1;
    }

    // Stopping before Nsteps means the pulse decayed (1 in ended); running all steps means the cap
    // was reached (2).
    const bool decayed = steps < c.Nsteps;
    if (ended != nullptr) *ended = decayed ? 1 : 2;
    Trace(&stop, "broadband: %s after %lld steps", decayed ? "decayed" : "at the time cap",
          static_cast<long long>(steps));
    // A slab delivers its own half planes.
    std::vector<float> pressure(static_cast<std::size_t>(halves));
    ResultInputs in;
    in.M = 1;
    in.dx = c.dx;
    in.x1 = c.x1;
    in.x2 = c.x2;
    in.x3 = c.x3;
    in.compensate_phase = task_.compensate_phase != 0;
    // cos_h_ and sin_h_ are reused for each frequency. SteadyState fills them, and the pressure
    // copy is taken after the faces are extrapolated. A nonzero answer from deliver skips the
    // remaining frequencies, and the run still returns 0.
    for (int32_t n = 0; n < count; ++n) {
        ImpedanceSums z;
        run.SteadyState(n, c.amplitude, cos_h_.data(), sin_h_.data(), z);
        ExtrapolateFaces(HalfView(cos_h_), g.H1, g.H2, g.H3, h0, h1);
        ExtrapolateFaces(HalfView(sin_h_), g.H1, g.H2, g.H3, h0, h1);
        // The wave at t = 0 of p(t) = a |H| sin(wt + arg H) is a Im H.
        std::copy(cos_h_.data(), cos_h_.data() + halves, pressure.begin());
        in.omega = frequencies[n] * 6.283185f;
        ComputeSplAndPhase(g, in, HalfView(cos_h_), HalfView(sin_h_), HalfView(p_rms_h_),
                           HalfView(phase_h_), h0, h1);
        float magnitude = 0, angle = 0;
        ImpedanceFromSums(z, magnitude, angle);
        if (deliver(user, n, frequencies[n], pressure.data(), p_rms_h_.data(), phase_h_.data(),
                    magnitude, angle) != 0)
            break;
    }
    return 0;
}

} // namespace tarvo
