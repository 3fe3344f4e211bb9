// The time loop of one slab of a divided grid. Each step is the whole grid's
// step restricted to the slab's planes: the same kernels in the same order
// per plane, so every cell takes the same bits as in an undivided run. What a
// plane reads of its neighbours is the previous level only, so one plane of
// each neighbouring slab (the halo) is all that must move per step.
#include "engine.h"
#include "engine_kernels.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvo {
namespace {

// Estimated work of plane i, as the undivided loop weighs its planes.
double PlaneCost(const RunPlan& plan, int32_t i) {
    const Grid& g = plan.g;
    double c = static_cast<double>(plan.J) * g.X3 + 4.0 * (g.X2 + g.X3);
    for (int32_t j = 1; j <= plan.J; ++j)
        c += plan.row_walled[static_cast<std::size_t>(i) * g.X2 + j] ? 2.0 * g.X3 : 0.0;
    return c;
}

// The interior planes lo .. hi - 1 in contiguous ranges, one per thread; the
// first thread also runs the two boundary planes (head), so it takes less.
std::vector<int32_t> InteriorRanges(const RunPlan& plan, int32_t lo, int32_t hi, int threads,
                                    double head) {
    std::vector<int32_t> bounds(static_cast<std::size_t>(threads) + 1, hi);
    bounds[0] = lo;
    double total = head;
    for (int32_t i = lo; i < hi; ++i) total += PlaneCost(plan, i);
    const double share = total / threads;
    double acc = head;
    int t = 0;
    for (int32_t i = lo; i < hi && t + 1 < threads; ++i) {
        acc += PlaneCost(plan, i);
        if (acc >= share * (t + 1)) bounds[static_cast<std::size_t>(++t)] = i + 1;
    }
    for (int n = t + 1; n < threads; ++n)
        bounds[static_cast<std::size_t>(n)] = bounds[static_cast<std::size_t>(t)];
    return bounds;
}

// A slab of one thread with halos of h planes: segments of up to h steps
// between exchanges. Within a segment the halo planes are updated here too,
// one plane fewer at each side every step (what lies beyond is not known), so
// after the segment the slab's own planes hold both newest levels; then h
// planes of each level go to each neighbour. The steps sweep the planes as a
// wavefront (plane p's step s before plane p + 1's step s - 1), which keeps
// the planes of a segment in cache; the three planes around the diaphragm
// take each step together, with the driver step first.
int64_t RunBlockedSlab(const RunPlan& plan, LoopFields f, LoopDriver& drv, Reporter& reporter,
                       Slab& slab) {
    const RunConstants& c = plan.c;
    const Grid& g = plan.g;
    const TarvoSlabLink& link = *slab.link;
    const int32_t H = slab.halo;
    const int32_t progress_step = std::max(c.progress_step, 1);
    const float divisor = static_cast<float>(c.symmetry ? c.As : c.A);
    const bool holds_driver = slab.first <= c.x1 - 1 && c.x1 + 1 < slab.end;
    const bool has_before = slab.first > 0, has_after = slab.end < g.X1;
    const std::ptrdiff_t plane = g.plane();
    BroadbandRun* const bb = f.broadband;

    // Units of the sweep over the planes step 0 updates.
    struct Unit {
        int32_t first, count;
    };
    const int32_t lo0 = has_before ? slab.first - H + 1 : 1;
    const int32_t hi0 = has_after ? slab.end + H - 1 : g.X1 - 1;
    std::vector<Unit> units;
    for (int32_t i = lo0; i < hi0; ++i) {
        if (holds_driver && i == c.x1 - 1) {
            units.push_back({i, 3});
            i += 2;
        } else {
            units.push_back({i, 1});
        }
    }
    const auto U = static_cast<int64_t>(units.size());

    DriverState state = drv.state;
    ImpedanceSums sums = *drv.sums;
    float drive_cos = *drv.drive_cos, drive_sin = *drv.drive_sin;
    std::vector<float> kept(2 * static_cast<std::size_t>(g.X2));
    std::vector<float> twiddles(bb != nullptr ? 2 * std::size_t(bb->Count()) * std::size_t(H) : 0);
    struct StepInputs {
        Step st;
        float E;
    };
    std::vector<StepInputs> steps(static_cast<std::size_t>(H));
    char text[TARVO_TEXT_SIZE];

    const auto progress_at = [&](int64_t n) {
        return (n - 1) % 2 != 0 && (n - 2) % progress_step == 0;
    };
    const auto is_sync = [&](int64_t n) {
        return n >= c.Nsteps || progress_at(n) || (bb != nullptr && bb->IsSample(n - 1));
    };
    int64_t m = 0;
    int64_t last_step = 0;
    bool failed = false;
    while (m < c.Nsteps) {
        int64_t L = 1;
        while (L < H && !is_sync(m + L)) ++L;
        for (int64_t s = 0; s < L; ++s) {
            const int64_t n = m + s;
            StepInputs& in = steps[static_cast<std::size_t>(s)];
            Step& st = in.st;
            st = RunStep(plan, f);
            float* tw = bb != nullptr
                            ? twiddles.data() + 2 * std::size_t(bb->Count()) * std::size_t(s)
                            : nullptr;
            const StepDrive drive =
                PrepareStep(st, plan, f, n, tw, bb != nullptr ? &bb->EnergyParts()[0] : nullptr);
            drive_cos = drive.cos;
            drive_sin = drive.sin;
            in.E = drive.E;
            // The drive's spectrum is every slab's; the driver's voltage and
            // current count on the driver's slab only.
            if (st.bb != nullptr && !holds_driver) bb->AddDrive(in.E, in.E, 0.0f, st.cw, st.sw);
        }
        for (int64_t p = 0; p < U + L - 1; ++p) {
            for (int64_t s = 0; s < L && p - s >= 0; ++s) {
                if (p - s >= U) continue;
                const Unit& u = units[static_cast<std::size_t>(p - s)];
                const int32_t lo = has_before ? lo0 + int32_t(s) : 1;
                const int32_t hi = has_after ? hi0 - int32_t(s) : g.X1 - 1;
                if (u.first < lo || u.first + u.count > hi) continue;
                StepInputs& in = steps[static_cast<std::size_t>(s)];
                Step& st = in.st;
                const bool driver = holds_driver && u.count == 3;
                if (driver) {
                    st.d = DriverDynamics(c.driver, in.E, st.cq, st.sq, state, sums);
                    if (st.bb != nullptr)
                        st.bb->AddDrive(in.E, in.E - c.driver.Rg * state.i, state.i, st.cw, st.sw);
                }
                for (int32_t i = u.first; i < u.first + u.count; ++i) {
                    if (i >= slab.first && i < slab.end)
                        ProcessPlane(st, i, kept.data());
                    else // a halo plane: its sums are its own slab's
                        UpdatePlane(st, i, i >= 2 && i <= g.X1 - 3, kept.data());
                }
                if (u.first == 1) FinishEnd(st, true);
                if (u.first + u.count == g.X1 - 1) FinishEnd(st, false);
                if (driver)
                    PressureRightLeft(g, st.Q, c.x1, c.x2, c.x3, c.R, divisor, state.p_left,
                                      state.p_right);
            }
        }
        m += L;
        // Both levels of the slab's outer planes to the neighbours.
        bool ok = true;
        for (float* level : {f.pressure_a, f.pressure_b}) {
            if (!ok) break;
            ok = link.post(link.user, has_before ? level + slab.first * plane : nullptr,
                           has_after ? level + (slab.end - H) * plane : nullptr,
                           has_before ? level + (slab.first - H) * plane : nullptr,
                           has_after ? level + slab.end * plane : nullptr, H * plane) == 0;
        }
        if (!ok || link.wait(link.user) != 0) {
            failed = true;
            last_step = m;
            break;
        }
        // The checks of the plain loop at the end of step m - 1, in its order.
        if (progress_at(m)) {
            auto percent = static_cast<int32_t>((m - 2) * 100 / c.Nsteps);
            if (bb != nullptr) percent = std::max(percent, bb->DecayPercent());
            reporter.send(TARVO_MSG_PROGRESS, percent, text, "progress = %i", percent);
            const int32_t verdict = link.agree(link.user, reporter.stopRequested() ? 1 : 0);
            if (verdict != 0) {
                failed = verdict < 0;
                slab.stopped = verdict > 0;
                last_step = m;
                break;
            }
        }
        if (bb != nullptr && bb->IsSample(m - 1)) {
            double whole[2] = {bb->TakeEnergy(), holds_driver ? double(state.i) : 0.0};
            if (link.sum(link.user, whole, 2) != 0) {
                failed = true;
                last_step = m;
                break;
            }
            bb->SetEnergy(whole[0]);
            if (bb->Decayed(static_cast<float>(m - 1) * c.dt, static_cast<float>(whole[1]))) {
                last_step = m;
                break;
            }
        }
        last_step = m;
    }
    drv.state = state;
    *drv.sums = sums;
    *drv.drive_cos = drive_cos;
    *drv.drive_sin = drive_sin;
    return failed ? -1 : last_step;
}

} // namespace

int64_t RunSlabLoop(const RunPlan& plan, LoopFields f, LoopDriver& drv, Reporter& reporter,
                    Slab& slab) {
    const RunConstants& c = plan.c;
    const Grid& g = plan.g;
    const int team = c.threads > 0 ? c.threads : omp_get_max_threads();
    // Wide halos pay where one thread keeps a segment's planes in its cache;
    // the messages of every step (a trace) come in step order from the loop
    // below.
    if (slab.halo > 1 && team == 1 && !c.trace) return RunBlockedSlab(plan, f, drv, reporter, slab);
    const TarvoSlabLink& link = *slab.link;
    const int32_t progress_step = std::max(c.progress_step, 1);
    const float divisor = static_cast<float>(c.symmetry ? c.As : c.A);
    const bool holds_driver = slab.first <= c.x1 - 1 && c.x1 + 1 < slab.end;
    const bool has_before = slab.first > 0, has_after = slab.end < g.X1;
    // Planes the kernels update (the end faces' planes are finished apart).
    const int32_t lo = std::max(slab.first, 1), hi = std::min(slab.end, g.X1 - 1);
    // Boundary planes go first each step, so their transfer overlaps the rest.
    const int32_t inner_lo = has_before ? lo + 1 : lo;
    const int32_t inner_hi = has_after ? hi - 1 : hi;
    double head = 0;
    if (has_before) head += PlaneCost(plan, slab.first);
    if (has_after) head += PlaneCost(plan, slab.end - 1);
    const std::ptrdiff_t plane = g.plane();

    bool done = false, failed = false;
    int64_t last_step = 0;
#pragma omp parallel num_threads(team) default(shared)
    {
        const int tid = omp_get_thread_num();
        const int nt = omp_get_num_threads();
        const std::vector<int32_t> bounds = InteriorRanges(plan, inner_lo, inner_hi, nt, head);
        auto owns = [&](int32_t i) {
            return i >= inner_lo && i < inner_hi && bounds[tid] <= i && i < bounds[tid + 1];
        };
        const bool low_end = slab.first == 0 && owns(1);
        const bool high_end = slab.end == g.X1 && owns(g.X1 - 2);
        const bool talks = tid == 0; // the calling thread: messages and the link
        char text[TARVO_TEXT_SIZE];
        std::vector<float> kept(2 * static_cast<std::size_t>(g.X2));
        DriverState state = drv.state;
        ImpedanceSums sums = *drv.sums;
        float drive_cos = *drv.drive_cos, drive_sin = *drv.drive_sin;
        BroadbandRun* const bb = f.broadband;
        std::vector<float> twiddles(bb != nullptr ? 2 * std::size_t(bb->Count()) : 0);
        Step st = RunStep(plan, f);

        for (int64_t m = 0;; ++m) {
            if (m > 0) { // the end of step m - 1
                const bool first_of_pair = (m - 1) % 2 == 0;
                if (talks && !c.symmetry && c.trace && first_of_pair)
                    reporter.send(TARVO_MSG_TRACE, 0, text, "p_right_left called");
                if (holds_driver)
                    PressureRightLeft(g, st.Q, c.x1, c.x2, c.x3, c.R, divisor, state.p_left,
                                      state.p_right);
                if (talks && st.save && c.trace && first_of_pair)
                    reporter.send(TARVO_MSG_TRACE, 0, text, "SaveFieldCosSin called");
                if (!first_of_pair && (m - 2) % progress_step == 0) {
                    if (talks) {
                        auto percent = static_cast<int32_t>((m - 2) * 100 / c.Nsteps);
                        if (bb != nullptr) percent = std::max(percent, bb->DecayPercent());
                        reporter.send(TARVO_MSG_PROGRESS, percent, text, "progress = %i", percent);
                        // Every slab stops at the same step, or none does.
                        const int32_t verdict =
                            link.agree(link.user, reporter.stopRequested() ? 1 : 0);
                        if (verdict != 0) {
                            done = true;
                            failed = verdict < 0;
                            slab.stopped = verdict > 0;
                            last_step = m;
                        }
                    }
#pragma omp barrier
                    if (done) break;
                }
            }
            // A broadband run ends once the whole grid's response has died
            // away: every slab decides from the same sums.
            if (bb != nullptr && m > 0 && bb->IsSample(m - 1)) {
                if (talks) {
                    double whole[2] = {bb->TakeEnergy(), holds_driver ? double(state.i) : 0.0};
                    if (link.sum(link.user, whole, 2) != 0) {
                        failed = true;
                        done = true;
                        last_step = m;
                    } else {
                        bb->SetEnergy(whole[0]);
                        if (bb->Decayed(static_cast<float>(m - 1) * c.dt,
                                        static_cast<float>(whole[1]))) {
                            done = true;
                            last_step = m;
                        }
                    }
                }
#pragma omp barrier
                if (done) break;
            }
            if (m >= c.Nsteps) {
                if (talks) {
                    done = true;
                    last_step = m;
                }
                break;
            }

            StartTeamStep(st, plan, f, m, tid, twiddles.data(), state, sums, drive_cos, drive_sin,
                          talks, reporter, text);
            bool posted = false;
            if (talks) {
                if (has_before) ProcessPlane(st, slab.first, kept.data());
                if (has_after) ProcessPlane(st, slab.end - 1, kept.data());
                // The halo planes of Q hold the level before last, which this
                // step reads nowhere: they may take the neighbours' new planes.
                float* q = st.Q;
                posted = link.post(link.user, has_before ? q + slab.first * plane : nullptr,
                                   has_after ? q + (slab.end - 1) * plane : nullptr,
                                   has_before ? q + (slab.first - 1) * plane : nullptr,
                                   has_after ? q + slab.end * plane : nullptr, plane) == 0;
            }
            for (int32_t i = bounds[tid]; i < bounds[tid + 1]; ++i)
                ProcessPlane(st, i, kept.data());
            if (low_end) FinishEnd(st, true);
            if (high_end) FinishEnd(st, false);
            if (talks && (!posted || link.wait(link.user) != 0)) {
                failed = true;
                done = true;
                last_step = m;
            }
#pragma omp barrier
            if (failed) break;
        }
        if (talks) {
            drv.state = state;
            *drv.sums = sums;
            *drv.drive_cos = drive_cos;
            *drv.drive_sin = drive_sin;
        }
    }
    return failed ? -1 : last_step;
}

} // namespace tarvo
