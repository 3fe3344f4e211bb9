#include "engine.h"
#include "engine_kernels.h"
#include "engine_wavefront.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

namespace tarvo {

float FaceWallWeight(float R, float S) {
    if (R >= 1.0f) return 1.0f;
    if (R <= 0.0f) return 0.0f;
    return 2.0f * S * R / (1.0f - R + 2.0f * S * R);
}

int32_t FirstWallPlane(const Grid& g, const uint8_t* walls, int32_t lo, int32_t hi) {
    const std::ptrdiff_t plane = g.plane();
    if (hi < 0) hi = g.X1;
    for (int32_t i = lo; i < hi; ++i) {
        const uint8_t* w = walls + i * plane;
        if (std::any_of(w, w + plane, [](uint8_t v) { return v != 0; })) return i;
    }
    return 3;
}

void PrepareRunPlan(RunPlan& plan, const uint8_t* walls, int32_t lo, int32_t hi) {
    const Grid& g = plan.g;
    const RunConstants& c = plan.c;
    plan.J = c.symmetry ? c.x2 : g.X2 - 2;
    if (hi < 0) hi = g.X1;

    // Which rows hold any wall cell at all.
    std::vector<uint8_t> row_any(static_cast<std::size_t>(g.X1) * g.X2, 0);
    for (int32_t i = lo; i < hi; ++i)
        for (int32_t j = 0; j < g.X2; ++j) {
            const uint8_t* w = walls + g.at(i, j, 0);
            row_any[static_cast<std::size_t>(i) * g.X2 + j] =
                std::any_of(w, w + g.X3, [](uint8_t v) { return v != 0; }) ? 1 : 0;
        }
    auto any = [&](int32_t i, int32_t j) { return row_any[static_cast<std::size_t>(i) * g.X2 + j]; };
    plan.row_walled.assign(row_any.size(), 0);
    for (int32_t i = std::max({c.s, 1, lo + 1}); i <= std::min(g.X1 - 2, hi - 2); ++i)
        for (int32_t j = 1; j <= std::min(plan.J, g.X2 - 2); ++j)
            plan.row_walled[static_cast<std::size_t>(i) * g.X2 + j] =
                any(i, j) | any(i - 1, j) | any(i + 1, j) | any(i, j - 1) | any(i, j + 1);

    plan.drive.clear();
    const float rd2 = c.Rd * c.Rd;
    for (int32_t j = 1; j <= plan.J; ++j) {
        int32_t k0 = -1, k1 = -1;
        for (int32_t k = 1; k <= g.X3 - 2; ++k) {
            const int32_t dj = j - c.x2, dk = k - c.x3;
            if (static_cast<float>(dj * dj + dk * dk) < rd2) {
                if (k0 < 0) k0 = k;
                k1 = k;
            }
        }
        if (k0 >= 0) plan.drive.push_back({j, k0, k1});
    }
}

namespace {

// Planes 1 .. X1 - 2 split into contiguous ranges, one per thread, of about
// equal estimated work: each thread keeps its planes in its own cache from step
// to step. The first and last threads also finish the two end faces.
std::vector<int32_t> PlaneRanges(const RunPlan& plan, int threads) {
    const Grid& g = plan.g;
    std::vector<double> cost(static_cast<std::size_t>(g.X1), 0.0);
    for (int32_t i = 1; i <= g.X1 - 2; ++i) {
        double c = static_cast<double>(plan.J) * g.X3 + 4.0 * (g.X2 + g.X3);
        for (int32_t j = 1; j <= plan.J; ++j)
            c += plan.row_walled[static_cast<std::size_t>(i) * g.X2 + j] ? 2.0 * g.X3 : 0.0;
        if (i == plan.c.x1 - 1 || i == plan.c.x1 + 1)
            for (const DriveSpan& sp : plan.drive) c += 2.0 * (sp.k1 - sp.k0 + 1);
        cost[static_cast<std::size_t>(i)] = c;
    }
    const double end_faces = 3.0 * g.X2 * g.X3;
    double total = 0;
    for (double c : cost) total += c;
    total += threads > 1 ? 2 * end_faces : 0;
    const double share = total / threads;
    std::vector<int32_t> bounds(static_cast<std::size_t>(threads) + 1, g.X1 - 1);
    bounds[0] = 1;
    int t = 0;
    double acc = threads > 1 ? end_faces : 0;
    for (int32_t i = 1; i <= g.X1 - 2 && t + 1 < threads; ++i) {
        acc += cost[static_cast<std::size_t>(i)];
        if (acc >= share * (t + 1)) bounds[static_cast<std::size_t>(++t)] = i + 1;
    }
    for (int n = t + 1; n < threads; ++n) bounds[static_cast<std::size_t>(n)] = std::max(bounds[static_cast<std::size_t>(n)], bounds[static_cast<std::size_t>(t)]);
    return bounds;
}

// Every step over the whole grid, one barrier per step: the loop for the
// plans the wavefront does not take (messages of every step, thin grids).
int64_t RunPlainLoop(const RunPlan& plan, LoopFields f, LoopDriver& drv, Reporter& reporter) {
    const RunConstants& c = plan.c;
    const Grid& g = plan.g;
    const int32_t progress_step = std::max(c.progress_step, 1);
    const float divisor = static_cast<float>(c.symmetry ? c.As : c.A);
    bool done = false;
    int64_t last_step = 0; // the step the loop ended before

    // One barrier per step. Every thread runs the driver step and the disc
    // pressures itself (a few hundred cells, and the same float operations give
    // the same bits everywhere), so no thread waits for another before the air
    // update. The owner of plane 1 (and of plane X1 - 2) finishes the end face
    // right after its own planes. Only PROGRESS steps wait once more, for the
    // stop answer.
    //
    // A thread the system takes off its core stalls every barrier of the team.
    // So the threads time their waiting, and a team that waits more than it
    // works goes on with one thread: the results are the same bits either way.
    constexpr int64_t kCheckEvery = 64;
    int team = c.threads > 0 ? c.threads : omp_get_max_threads();
    int64_t resume = 0; // first step of the current team
    while (!done) {
        bool shrink = false;
        std::vector<double> waited(static_cast<std::size_t>(team), 0.0);
        double window_start = omp_get_wtime();
#pragma omp parallel num_threads(team) default(shared)
        {
            const int tid = omp_get_thread_num();
            const int nt = omp_get_num_threads();
            const std::vector<int32_t> bounds = PlaneRanges(plan, nt);
            auto owns = [&](int32_t i) { return bounds[tid] <= i && i < bounds[tid + 1]; };
            const bool low_end = owns(1), high_end = owns(g.X1 - 2);
            const bool talks = tid == 0; // messages go out on the calling thread
            char text[TARVO_TEXT_SIZE];
            std::vector<float> kept(2 * static_cast<std::size_t>(g.X2));
            DriverState state = drv.state;
            ImpedanceSums sums = *drv.sums;
            float drive_cos = *drv.drive_cos, drive_sin = *drv.drive_sin;
            BroadbandRun* const bb = f.broadband;
            std::vector<float> twiddles(bb != nullptr ? 2 * std::size_t(bb->Count()) : 0);
            Step st = RunStep(plan, f);

            for (int64_t m = resume;; ++m) {
                if (m > resume) { // the end of step m - 1
                    const bool first_of_pair = (m - 1) % 2 == 0;
                    if (talks && !c.symmetry && c.trace && first_of_pair)
                        reporter.send(TARVO_MSG_TRACE, 0, text, "p_right_left called");
                    PressureRightLeft(g, st.Q, c.x1, c.x2, c.x3, c.R, divisor, state.p_left,
                                      state.p_right);
                    if (talks && st.save && c.trace && first_of_pair)
                        reporter.send(TARVO_MSG_TRACE, 0, text, "SaveFieldCosSin called");
                    if (!first_of_pair && (m - 2) % progress_step == 0) {
                        if (talks) {
                            auto percent = static_cast<int32_t>((m - 2) * 100 / c.Nsteps);
                            if (bb != nullptr) percent = std::max(percent, bb->DecayPercent());
                            reporter.send(TARVO_MSG_PROGRESS, percent, text, "progress = %i",
                                          percent);
                            if (reporter.stopRequested()) {
                                done = true;
                                last_step = m;
                            }
                        }
#pragma omp barrier
                        if (done) break;
                    }
                    if (nt > 1 && (m - resume) % kCheckEvery == 0 && m < c.Nsteps) {
                        if (talks) shrink = TeamShouldShrink(waited, window_start, c, m);
#pragma omp barrier
                        if (shrink) {
                            if (talks) resume = m;
                            break;
                        }
                    }
                }
                // A broadband run ends once its response has died away.
                if (bb != nullptr && m > resume && bb->IsSample(m - 1)) {
                    if (talks && bb->Decayed(static_cast<float>(m - 1) * c.dt, state.i)) {
                        done = true;
                        last_step = m;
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

                StartTeamStep(st, plan, f, m, tid, twiddles.data(), state, sums, drive_cos,
                              drive_sin, talks, reporter, text);
                for (int32_t i = bounds[tid]; i < bounds[tid + 1]; ++i)
                    ProcessPlane(st, i, kept.data());
                if (low_end) FinishEnd(st, true);
                if (high_end) FinishEnd(st, false);
                const double before = omp_get_wtime();
#pragma omp barrier
                waited[static_cast<std::size_t>(tid)] += omp_get_wtime() - before;
            }
            if (talks) {
                drv.state = state;
                *drv.sums = sums;
                *drv.drive_cos = drive_cos;
                *drv.drive_sin = drive_sin;
            }
        }
        if (shrink) team = 1;
        else done = true;
    }
    return last_step;
}

} // namespace

int64_t RunTimeLoop(const RunPlan& plan, LoopFields f, LoopDriver& drv, Reporter& reporter) {
    const int32_t depth = WavefrontDepth(plan);
    if (depth >= 2) return RunWavefrontLoop(plan, depth, f, drv, reporter);
    return RunPlainLoop(plan, f, drv, reporter);
}

} // namespace tarvo
