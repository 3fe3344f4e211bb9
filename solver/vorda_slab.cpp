// One run of a slab of a divided grid: the checks, the slab's time loop with
// its neighbours, and the slab's share of the results.
#include "engine.h"
#include "results.h"
#include "vorda.h"

#include <cstring>

namespace tarvo {

int32_t Vorda::StartSlab(float* pressure, float* SPL, float* phase, uint8_t* stop) {
    if (link_.agree == nullptr) {
        Fail(stop, "Error: a slab runs only with the link to the other slabs of its grid");
        return -1;
    }
    // Every slab comes to the agreement, refused or not: the others would
    // wait for it.
    bool ready = true;
    if (pressure_a_.empty()) {
        Fail(stop, "Error: a slab starts each run from ResetSolver");
        ready = false;
    } else if (SPL == nullptr || phase == nullptr || task_.down_sample_SPL == 0 ||
               task_.down_sample_phase == 0) {
        Fail(stop, "Error: a slab gives SPL and phase at half resolution only (down-sample "
                   "switches on, both buffers given)");
        ready = false;
    } else {
        ready = CheckSimulation(stop) == 0;
    }
    const int32_t verdict = link_.agree(link_.user, ready ? 0 : 1);
    if (!ready) return -1;
    if (verdict != 0) {
        Fail(stop, verdict < 0 ? "Error: the other slabs of the grid cannot be reached"
                               : "Error: another slab of the grid refused the run");
        return -1;
    }

    RunPlan plan;
    PlanRun(plan, stop);
    const RunConstants& c = plan.c;
    LoopDriver drv{DriverState{}, &sums_, &drive_cos_, &drive_sin_};
    LoopFields fields{FullView(pressure_a_), FullView(pressure_b_), HalfView(cos_h_),
                      HalfView(sin_h_), WallsView()};
    Reporter reporter(callback_, stop);
    Slab slab{first_, end_, halo_, &link_};
    if (RunSlabLoop(plan, fields, drv, reporter, slab) < 0) {
        Fail(stop, "Error: the halo planes could not be exchanged with the other slabs");
        return -1;
    }
    if (!AllFinite(pressure_b_.data(), held_cells())) {
        Fail(stop, "%s", kUnstable);
        return -1;
    }

    const Grid& g = grid_;
    const int32_t h0 = first_ / 2, h1 = end_ / 2;
    ExtrapolateFaces(FullView(pressure_b_), g.X1, g.X2, g.X3, first_, end_);
    ExtrapolateFaces(HalfView(cos_h_), g.H1, g.H2, g.H3, h0, h1);
    ExtrapolateFaces(HalfView(sin_h_), g.H1, g.H2, g.H3, h0, h1);
    ResultInputs in;
    in.M = c.M;
    in.dx = c.dx;
    in.omega = c.omega;
    in.x1 = c.x1;
    in.x2 = c.x2;
    in.x3 = c.x3;
    in.compensate_phase = task_.compensate_phase != 0;
    ComputeSplAndPhase(g, in, HalfView(cos_h_), HalfView(sin_h_), HalfView(p_rms_h_),
                       HalfView(phase_h_), h0, h1);

    // The level before last is of no use now: letting it go keeps a slab
    // within 12 bytes a cell while the caller's buffers fill (ResetSolver
    // takes it back).
    pressure_a_.reset();
    const std::ptrdiff_t own = static_cast<std::ptrdiff_t>(end_ - first_) * g.plane();
    std::memcpy(pressure, FullView(pressure_b_) + first_ * g.plane(),
                static_cast<std::size_t>(own) * sizeof(float));
    std::memcpy(SPL, p_rms_h_.data(), p_rms_h_.size() * sizeof(float));
    std::memcpy(phase, phase_h_.data(), phase_h_.size() * sizeof(float));
    return 0;
}

} // namespace tarvo
