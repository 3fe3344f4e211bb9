// The time loop in wavefronts: a block of T steps sweeps the planes once, and
// at each position of the sweep takes the unit of planes u one step, u - 1 the
// next step, ..., u - T + 1 the last. Unit u's step m + 1 needs the level m + 1
// of u - 1, u, u + 1 and overwrites its own level m, which only those three
// read: both are done by then. So the two levels in memory suffice, and a block
// touches each plane once per T steps while its T + 2 planes stay in cache.
//
// Threads take the blocks in turn and follow each other through the grid, the
// next block T + 1 units behind the one before it (it waits on that block's
// progress counter, not on a team barrier). The per-cell float operations are
// those of the plain loop, in the same order for every cell, so the bits are
// the same whatever the depth or the number of threads.
#include "engine_wavefront.h"
#include "engine_kernels.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace tarvo {
namespace {

// Planes 1 .. X1 - 2 in units whose step runs as one piece: a plane alone, or
// the three planes around the diaphragm (the driver step of step m needs the
// level m of planes x1 - 1 and x1 + 1, and both planes need its result). The
// end planes 0 and X1 - 1 go with the units of planes 1 and X1 - 2.
struct Units {
    std::vector<int32_t> first; // first plane of each unit, then X1 - 1
    int32_t driver = -1;        // the unit around the diaphragm
    [[nodiscard]] int32_t count() const { return static_cast<int32_t>(first.size()) - 1; }
};

Units MakeUnits(const RunPlan& plan) {
    const int32_t X1 = plan.g.X1, x1 = plan.c.x1;
    Units u;
    for (int32_t i = 1; i <= X1 - 2; ++i) {
        if (i == x1 || i == x1 + 1) continue;
        if (i == x1 - 1) u.driver = u.count() + 1;
        u.first.push_back(i);
    }
    u.first.push_back(X1 - 1);
    return u;
}

// The driver's state, carried from step to step by whichever thread runs the
// unit of the diaphragm: the waits order those steps.
struct Driving {
    DriverState state;
    ImpedanceSums sums;
    float drive_cos, drive_sin;
};

// Positions of its current block a thread has finished, as block * stride +
// positions: it only grows, so a reader needs one comparison.
struct alignas(64) Progress {
    std::atomic<int64_t> done{-1};
};

// Waits until *p reaches v; returns the seconds waited. A waiting thread gives
// its core away after a short spin: the machine may have fewer cores than the
// team has threads.
double WaitFor(const std::atomic<int64_t>& p, int64_t v) {
    if (p.load(std::memory_order_acquire) >= v) return 0;
    const double start = omp_get_wtime();
    for (int spins = 0; p.load(std::memory_order_acquire) < v; ++spins) {
        if (spins > 64) std::this_thread::yield();
    }
    return omp_get_wtime() - start;
}

// One step of a block: the kernels' inputs and the drive values.
struct BlockStep {
    Step st;
    float E, drive_cos, drive_sin;
};

class Wavefront {
public:
    Wavefront(const RunPlan& plan, LoopFields f, Driving& drv)
        : plan_(plan), c_(plan.c), g_(plan.g), f_(f), drv_(drv), units_(MakeUnits(plan)),
          divisor_(static_cast<float>(plan.c.symmetry ? plan.c.As : plan.c.A)) {}

    [[nodiscard]] int32_t UnitCount() const { return units_.count(); }

    // The inputs of step m for thread tid (twiddles: 2 * Count() floats).
    void SetUpStep(BlockStep& bs, int64_t m, int tid, float* twiddles) const {
        Step& st = bs.st;
        st = RunStep(plan_, f_);
        BroadbandRun* const bb = f_.broadband;
        double* energy =
            bb != nullptr ? &bb->EnergyParts()[static_cast<std::size_t>(tid)] : nullptr;
        const StepDrive drive = PrepareStep(st, plan_, f_, m, twiddles, energy);
        bs.drive_cos = drive.cos;
        bs.drive_sin = drive.sin;
        bs.E = drive.E;
    }

    // One step of unit u. The unit of the diaphragm runs the driver step first
    // and leaves the disc pressures of the new level for the next one.
    void RunUnit(int32_t u, BlockStep& bs, float* kept) const {
        Step& st = bs.st;
        const bool driver = u == units_.driver;
        if (driver) {
            drv_.drive_cos = bs.drive_cos;
            drv_.drive_sin = bs.drive_sin;
            st.d =
                DriverDynamics(c_.driver, bs.E, bs.drive_cos, bs.drive_sin, drv_.state, drv_.sums);
            if (st.bb != nullptr) {
                const float i = drv_.state.i;
                st.bb->AddDrive(bs.E, bs.E - c_.driver.Rg * i, i, st.cw, st.sw);
            }
        }
        const int32_t i0 = units_.first[static_cast<std::size_t>(u)];
        const int32_t i1 = units_.first[static_cast<std::size_t>(u) + 1];
        for (int32_t i = i0; i < i1; ++i) ProcessPlane(st, i, kept);
        if (i0 == 1) FinishEnd(st, true);
        if (i1 == g_.X1 - 1) FinishEnd(st, false);
        if (driver)
            PressureRightLeft(g_, st.Q, c_.x1, c_.x2, c_.x3, c_.R, divisor_, drv_.state.p_left,
                              drv_.state.p_right);
    }

private:
    const RunPlan& plan_;
    const RunConstants& c_;
    const Grid& g_;
    LoopFields f_;
    Driving& drv_;
    Units units_;
    float divisor_;
};

// The progress message the plain loop sends at the end of step m - 1.
void SendProgress(Reporter& reporter, char* text, int64_t m, const RunConstants& c,
                  const BroadbandRun* bb) {
    auto percent = static_cast<int32_t>((m - 2) * 100 / c.Nsteps);
    if (bb != nullptr) percent = std::max(percent, bb->DecayPercent());
    reporter.send(TARVO_MSG_PROGRESS, percent, text, "progress = %i", percent);
}

} // namespace

int32_t WavefrontDepth(const RunPlan& plan) {
    const RunConstants& c = plan.c;
    const Grid& g = plan.g;
    // Messages of every step come from the calling thread in step order: the
    // plain loop keeps them so.
    if (c.block_steps == 1 || c.trace) return 1;
    if (c.x1 - 1 < 1 || c.x1 + 1 > g.X1 - 2 || g.X1 < 6) return 1;
    if (c.block_steps >= 2) return c.block_steps;
    // Measured on a 2-core Xeon (docs/performance.md): 16 steps where both
    // levels fit in about one core's cache (the blocks of two threads take
    // the planes from one core to the other once a block: deeper blocks move
    // them less often, while a block's planes stay small); 8 where they fit
    // in the caches of a core or two, where the update, not the memory, sets
    // the pace; deeper beyond, where each sweep of the grid costs a pass
    // through memory.
    const double level_bytes = 8.0 * static_cast<double>(g.N);
    if (level_bytes <= 4.0 * 1024 * 1024) return 16;
    return level_bytes <= 32.0 * 1024 * 1024 ? 8 : 24;
}

int64_t RunWavefrontLoop(const RunPlan& plan, int32_t depth, LoopFields f, LoopDriver& drv,
                         Reporter& reporter) {
    const RunConstants& c = plan.c;
    const Grid& g = plan.g;
    const int32_t progress_step = std::max(c.progress_step, 1);
    BroadbandRun* const bb = f.broadband;
    Driving driving{drv.state, *drv.sums, *drv.drive_cos, *drv.drive_sin};
    const Wavefront wave(plan, f, driving);
    const int32_t U = wave.UnitCount();
    const int64_t T = depth;
    const int64_t stride = U + T; // more than the positions of a block

    bool done = false;
    int64_t last_step = 0;

    // The checks between steps (progress and stop, the team's waiting, a
    // broadband run's decay, the end) need every plane at the same step: the
    // loop runs in segments of steps between them, each ended by a barrier.
    // A stop thus leaves the state of the plain loop.
    auto progress_at = [&](int64_t m) { return (m - 1) % 2 != 0 && (m - 2) % progress_step == 0; };
    int team = c.threads > 0 ? c.threads : omp_get_max_threads();
    std::unique_ptr<Progress[]> counters(new Progress[static_cast<std::size_t>(team)]);
    // At a point that is only a progress message the team does not meet: the
    // calling thread sends it and asks about a stop when it starts the next
    // segment's first block, and publishes its answer here as 2 m (go on) or
    // 2 m + 1 (stop) in one value: it may answer the next point before a
    // slow thread has read this one, and only goes on past a "go on". The
    // others wait for the answer before their first block of the segment. A
    // stop still leaves every plane at that step.
    Progress answered;
    int64_t resume = 0;
    if (resume >= c.Nsteps) return 0;
    while (!done) {
        bool shrink = false;
        std::vector<double> waited(static_cast<std::size_t>(team), 0.0);
        double window_start = omp_get_wtime();
        for (int n = 0; n < team; ++n) counters[n].done.store(-1, std::memory_order_relaxed);
        answered.done.store(-1, std::memory_order_relaxed);
#pragma omp parallel num_threads(team) default(shared)
        {
            const int tid = omp_get_thread_num();
            const int nt = omp_get_num_threads();
            const bool talks = tid == 0; // messages go out on the calling thread
            char text[TARVO_TEXT_SIZE];
            std::vector<float> kept(2 * static_cast<std::size_t>(g.X2));
            const std::size_t tw = bb != nullptr ? 2 * static_cast<std::size_t>(bb->Count()) : 0;
            std::vector<float> twiddles(tw * static_cast<std::size_t>(T));
            std::vector<BlockStep> steps(static_cast<std::size_t>(T));
            double& my_wait = waited[static_cast<std::size_t>(tid)];
            // The team's check comes every 64 steps or more, after whole rounds
            // of blocks (no thread left without a block before it), and on
            // small grids after some 50 million cell updates (a few hundredths
            // of a second): each check drains the pipeline of blocks.
            // A test's forced switch (single_thread_from) keeps the 64 steps.
            const int64_t least =
                c.single_thread_from >= 0
                    ? 64
                    : std::max<int64_t>(64, 50'000'000 / std::max<int64_t>(g.N, 1));
            const int64_t round = nt * T;
            const int64_t check_every = (least + round - 1) / round * round;
            int64_t seq = 0; // blocks of this region before the current segment
            // Points where the team meets: every plane must be at the step.
            auto is_meeting = [&](int64_t m) {
                return m >= c.Nsteps || (nt > 1 && (m - resume) % check_every == 0) ||
                       (bb != nullptr && bb->IsSample(m - 1));
            };
            auto is_sync = [&](int64_t m) { return progress_at(m) || is_meeting(m); };
            // After a point passed without meeting: the blocks of the segment
            // before it and the length of its last block.
            int64_t blocks_before = 0, last_len_before = 0;

            for (int64_t m = resume;;) {
                if (blocks_before > 0) {
                    bool stop = false;
                    if (talks) {
                        SendProgress(reporter, text, m, c, bb);
                        stop = reporter.stopRequested();
                        answered.done.store(2 * m + (stop ? 1 : 0), std::memory_order_release);
                    } else {
                        my_wait += WaitFor(answered.done, 2 * m);
                        stop = answered.done.load(std::memory_order_acquire) == 2 * m + 1;
                    }
                    if (stop) {
                        // The blocks before the step end before the team meets.
#pragma omp barrier
                        // Only now: a thread just past the last meeting may
                        // still be reading `done` there.
                        if (talks) {
                            done = true;
                            last_step = m;
                        }
                        break;
                    }
                }
                int64_t end = m + 1;
                while (!is_sync(end)) ++end;
                // A segment in a whole number of rounds of blocks of nearly
                // equal depth (at most T), so that the threads share it evenly:
                // a segment of 10 steps (progress every 10) runs as 5 + 5 on
                // two threads, not 8 + 2.
                const int64_t length = end - m;
                const int64_t rounds = (length + nt * T - 1) / (nt * T);
                const int64_t blocks = std::min(length, rounds * nt);
                auto block_start = [&](int64_t k) { return m + k * length / blocks; };
                for (int64_t k = tid; k < blocks; k += nt) {
                    const int64_t start = block_start(k);
                    const int64_t len = block_start(k + 1) - start;
                    const int64_t len_before = k > 0 ? start - block_start(k - 1) : last_len_before;
                    for (int64_t s = 0; s < len; ++s)
                        wave.SetUpStep(steps[static_cast<std::size_t>(s)], start + s, tid,
                                       twiddles.data() + tw * static_cast<std::size_t>(s));
                    // The block before: this segment's, or the last one of the
                    // segment before when the team did not meet in between.
                    const bool follows = k > 0 || blocks_before > 0;
                    const int before_thread =
                        follows ? static_cast<int>(k > 0 ? k - 1 : blocks_before - 1) % nt : 0;
                    const std::atomic<int64_t>& before = counters[before_thread].done;
                    std::atomic<int64_t>& mine = counters[tid].done;
                    const int64_t positions = U + len - 1;
                    for (int64_t p = 0; p < positions; ++p) {
                        // Unit p's first step needs units up to p + 1 at the
                        // previous block's last step, len_before positions
                        // later in it.
                        if (follows)
                            my_wait += WaitFor(
                                before, (seq + k - 1) * stride +
                                            std::min(p + len_before + 1, U + len_before - 1));
                        for (int64_t s = 0; s < len && p - s >= 0; ++s)
                            if (p - s < U)
                                wave.RunUnit(static_cast<int32_t>(p - s),
                                             steps[static_cast<std::size_t>(s)], kept.data());
                        mine.store((seq + k) * stride + p + 1, std::memory_order_release);
                    }
                }
                seq += blocks;
                last_len_before = end - block_start(blocks - 1);
                m = end;
                if (!is_meeting(m)) {
                    blocks_before = blocks;
                    continue;
                }
                blocks_before = 0;
                const double arrived = omp_get_wtime();
#pragma omp barrier
                my_wait += omp_get_wtime() - arrived;
                if (talks) {
                    // The plain loop's checks at the end of step m - 1, in its order.
                    if (progress_at(m)) {
                        SendProgress(reporter, text, m, c, bb);
                        if (reporter.stopRequested()) {
                            done = true;
                            last_step = m;
                        }
                    }
                    if (!done && nt > 1 && (m - resume) % check_every == 0 && m < c.Nsteps) {
                        shrink = TeamShouldShrink(waited, window_start, c, m);
                        if (shrink) resume = m;
                    }
                    if (!done && !shrink && bb != nullptr && bb->IsSample(m - 1) &&
                        bb->Decayed(static_cast<float>(m - 1) * c.dt, driving.state.i)) {
                        done = true;
                        last_step = m;
                    }
                    if (!done && !shrink && m >= c.Nsteps) {
                        done = true;
                        last_step = m;
                    }
                }
#pragma omp barrier
                if (done || shrink) break;
            }
        }
        if (shrink) team = 1;
    }
    drv.state = driving.state;
    *drv.sums = driving.sums;
    *drv.drive_cos = driving.drive_cos;
    *drv.drive_sin = driving.drive_sin;
    return last_step;
}

} // namespace tarvo
