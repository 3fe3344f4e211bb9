// The fast time loop against a plain, literal implementation of the same
// rules: every cell in index order, every face in its order over all its cells,
// nothing fused, one thread. They must agree bit for bit.
#include "engine.h"
#include "loop_plan.h"
#include "sample_room.h"
#include "vorda.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace tarvo {
namespace {

// Holds two time levels, a and b, used in turn as previous and next. It also holds the half-grid
// accumulators, the impedance sums and the drive's cos and sin at the last step taken. The
// reference and RunLoop both fill this layout, so each part can be compared bit for bit.
struct Fields {
    std::vector<float> a, b, cos_h, sin_h;
    ImpedanceSums sums;
    float drive_cos = 0, drive_sin = 0;
};

// One step of the air, literally.
void ReferenceUpdate(const RunPlan& plan, const float* P, float* Q, const uint8_t* W, float d) {
    const Grid& g = plan.g;
    const RunConstants& c = plan.c;
    // With symmetry only the rows up to the axis row x2 are computed; the rest follows from the
    // mirror step at the end.
    const int32_t J = c.symmetry ? c.x2 : g.X2 - 2;
    for (int32_t i = 1; i <= g.X1 - 2; ++i)
        for (int32_t j = 1; j <= J; ++j)
            for (int32_t k = 1; k <= g.X3 - 2; ++k) {
                const auto cell = g.at(i, j, k);
                const float pc = P[cell];
                const int32_t di = j - c.x2, dk = k - c.x3;
                // A cell is driven when its squared offset from the axis is strictly below Rd².
                // With Rd = 3.4 from MakePlan that is 11.56, so an offset like (3, 1), at 10, is
                // driven even though AreaInt(3) counts only offsets up to 9.
                const bool driven = static_cast<float>(di * di + dk * dk) < c.Rd * c.Rd;
                auto contribution = [&](int32_t ni, int32_t nj, int32_t nk) {
                    // A driven cell next to the diaphragm plane uses its own value shifted by d,
                    // plus on the low side and minus on the high side, in place of the cell at x1.
                    // From plane x1 ± 1, only the neighbour along i can lie in plane x1.
                    if (driven && ni == c.x1 && (i == c.x1 - 1 || i == c.x1 + 1))
                        return i == c.x1 - 1 ? pc + d : pc - d;
                    const auto n = g.at(ni, nj, nk);
                    // A wall neighbour is replaced by the cell's own value, so its term in the
                    // Laplacian vanishes. Planes below s skip this test, so walls there act as
                    // air.
                    if (i >= c.s && W[n] != 0) return pc;
                    return P[n];
                };
                float sum = contribution(i - 1, j, k);
                sum += contribution(i + 1, j, k);
                sum += contribution(i, j - 1, k);
                sum += contribution(i, j + 1, k);
                sum += contribution(i, j, k - 1);
                sum += contribution(i, j, k + 1);
                // The sum is built in a fixed order: low i, high i, low j, high j, low k, high k.
                // Float addition in another order may give other bits.
                Q[cell] = 2.0f * P[cell] - Q[cell] + c.C2 * (sum - 6.0f * P[cell]);
            }
    // Row x2 + 1 copies row x2 − 1, so that row x2 sees a mirrored neighbour at the next step.
    if (c.symmetry)
        for (int32_t i = 1; i <= g.X1 - 2; ++i)
            for (int32_t k = 1; k <= g.X3 - 2; ++k)
                Q[g.at(i, c.x2 + 1, k)] = Q[g.at(i, c.x2 - 1, k)];
}

// The six faces in their order, each over all its cells. A wall face takes
// the edge rule everywhere.
void ReferenceFaces(const RunPlan& plan, const float* P, float* Q) {
    const Grid& g = plan.g;
    const float S = plan.c.S;
    const float S2h = S * S / 2.0f, inv = 1.0f / (1.0f + S);
    const int32_t n[3] = {g.X1, g.X2, g.X3};
    for (int face = 0; face < 6; ++face) {
        // Faces go low then high along axis 0, then axis 1, then axis 2; u and v are the other two
        // axes in increasing order.
        const int axis = face / 2;
        const bool high = face % 2 == 1;
        const float r = plan.c.reflection[face];
        const int u_axis = axis == 0 ? 1 : 0, v_axis = axis == 2 ? 1 : 2;
        for (int32_t u = 0; u < n[u_axis]; ++u)
            for (int32_t v = 0; v < n[v_axis]; ++v) {
                int32_t idx[3];
                idx[axis] = high ? n[axis] - 1 : 0;
                idx[u_axis] = u;
                idx[v_axis] = v;
                auto at = [&](const int32_t (&x)[3]) { return g.at(x[0], x[1], x[2]); };
                const auto b = at(idx);
                int32_t in[3] = {idx[0], idx[1], idx[2]};
                in[axis] += high ? -1 : 1;
                const auto I = at(in);
                // Edge cells lack four in-plane neighbours, so they take the same rule as a wall
                // face.
                const bool interior = u > 0 && u < n[u_axis] - 1 && v > 0 && v < n[v_axis] - 1;
                if (interior && !plan.c.face_wall[face]) {
                    float sum4 = 0;
                    int32_t x[3];
                    std::memcpy(x, idx, sizeof x);
                    x[u_axis] = u - 1;
                    sum4 += P[at(x)];
                    x[u_axis] = u + 1;
                    sum4 += P[at(x)];
                    x[u_axis] = u;
                    x[v_axis] = v - 1;
                    sum4 += P[at(x)];
                    x[v_axis] = v + 1;
                    sum4 += P[at(x)];
                    // The interior rule adds the in-plane Laplacian, weighted by S²/2, to the
                    // leapfrog terms, plus a one-sided term S·(P[b] + Q[I] − P[I]). The result is
                    // divided by 1 + S; the reflection value r plays no part on these cells.
                    const float bracket =
                        S2h * (sum4 - 4.0f * P[b]) + 2.0f * P[b] - Q[b] + S * (P[b] + Q[I] - P[I]);
                    Q[b] = inv * bracket;
                } else {
                    // Mixes a one-sided update, with weight 1 − r, with a copy of the new inner
                    // value, with weight r. With r = 1 the face equals its inner neighbour; with r
                    // = 0 only the one-sided update is left.
                    Q[b] = (1.0f - r) * (P[b] + S * (P[I] - P[b])) + r * Q[I];
                }
            }
    }
}

// Each step computes the drive at t = m·dt, then the driver step using the pressures from the
// previous step, then the air, then the faces. Last come the new pressures beside the diaphragm,
// which feed the next driver step; the first step sees a default DriverState.
void ReferenceLoop(const RunPlan& plan, Fields& f, const uint8_t* W) {
    const Grid& g = plan.g;
    const RunConstants& c = plan.c;
    DriverState drv;
    // Symmetric runs divide the disc sums by As instead of A.
    const float divisor = static_cast<float>(c.symmetry ? c.As : c.A);
    for (int64_t m = 0; m < c.Nsteps; ++m) {
        // Even steps read a and write b, and odd steps do the reverse, so after 60 steps the last
        // field written is a.
        const bool even = m % 2 == 0;
        float* P = even ? f.a.data() : f.b.data();
        float* Q = even ? f.b.data() : f.a.data();
        const float t = static_cast<float>(m) * c.dt;
        const float theta = t * c.omega;
        f.drive_cos = std::cos(theta);
        f.drive_sin = std::sin(theta);
        const float E = f.drive_sin * c.amplitude;
        const float d = DriverDynamics(c.driver, E, f.drive_cos, f.drive_sin, drv, f.sums);
        ReferenceUpdate(plan, P, Q, W, d);
        ReferenceFaces(plan, P, Q);
        PressureRightLeft(g, Q, c.x1, c.x2, c.x3, c.R, divisor, drv.p_left, drv.p_right);
        // Averaging starts only once t is strictly past time_start. It samples the full grid at
        // every other cell in each direction, at indices 2i, 2j, 2k.
        if (c.time_start < t)
            for (int32_t i = 0; i < g.H1; ++i)
                for (int32_t j = 0; j < g.H2; ++j)
                    for (int32_t k = 0; k < g.H3; ++k) {
                        const float q = Q[g.at(2 * i, 2 * j, 2 * k)];
                        f.cos_h[g.half(i, j, k)] += q * f.drive_cos;
                        f.sin_h[g.half(i, j, k)] += q * f.drive_sin;
                    }
    }
}

// One room setup for the tests that compare the engine against the reference loop.
struct Case {
    const char* name;
    int32_t X1, X2, X3;
    bool symmetry;
    bool obstacles;      // scattered wall blocks besides the baffle
    float reflection[6];
    float time_start_steps; // averaging starts after this many steps
    bool face_wall[6] = {};
    int32_t x1 = 0; // plane of the diaphragm; 0: just past the middle
};

// Builds the plan on LoopPlan's grid and fixes the drive at 1500 Hz for 60 steps. It then places
// the disc with R = 3, derives the driver from a Thiele-Small set and lays out the walls.
// FirstWallPlane and s come only after every wall is placed, and PrepareRunPlan comes last, once
// the constants and walls are final.
RunPlan MakePlan(const Case& cs, std::vector<uint8_t>& walls) {
    RunPlan plan = tarvo::testing::LoopPlan(cs.X1, cs.X2, cs.X3);
    Grid& g = plan.g;
    RunConstants& c = plan.c;
    c.omega = 1500.0f * 6.283185f;
    c.amplitude = 2.83f * 1.41f;
    c.Nsteps = 60;
    c.time_start = cs.time_start_steps * c.dt;
    // With X1 = 24, x1 defaults to 13.
    c.x1 = cs.x1 > 0 ? cs.x1 : cs.X1 / 2 + 1;
    c.x2 = cs.X2 / 2;
    c.x3 = cs.X3 / 2 - 1;
    c.R = 3;
    c.Rd = 3.4f;
    c.A = AreaInt(c.R);
    c.As = AreaIntSym(c.R);
    c.symmetry = cs.symmetry;
    c.progress_step = 1000;
    std::memcpy(c.reflection, cs.reflection, sizeof c.reflection);
    std::memcpy(c.face_wall, cs.face_wall, sizeof c.face_wall);
    DriverParameters d{4.5f, 0.049f, 23.0f, 235.0f, 0.5f, 5.1f, 0.0005f, c.x1, c.x2, c.x3,
                       0,    0,      0,     0,      0};
    uint8_t stop = 0;
    Reporter quiet(nullptr, &stop);
    DeriveFromTS(d, quiet);
    // Rg is 0.5 here, and the area is the disc's A cells times dx².
    c.driver = DriverConstants{d.Re, 0.5f, d.Le, d.BL, d.Mms, d.Cms, d.Rms, d.Sd,
                               static_cast<float>(c.A) * c.dx * c.dx, c.dx, c.dt};

    walls.assign(static_cast<std::size_t>(g.N), 0);
    // An 11 by 11 baffle in the diaphragm plane, centred on the axis.
    for (int32_t j = c.x2 - 5; j <= c.x2 + 5; ++j)
        for (int32_t k = c.x3 - 5; k <= c.x3 + 5; ++k) walls[g.at(c.x1, j, k)] = 1;
    if (cs.obstacles) {
        // The fixed seed gives the same twelve draws in every run, so the reference and the engine
        // see the same walls.
        std::mt19937 rng(7);
        for (int n = 0; n < 12; ++n) {
            const auto i = static_cast<int32_t>(rng() % static_cast<uint32_t>(cs.X1));
            const auto j = static_cast<int32_t>(rng() % static_cast<uint32_t>(cs.X2));
            const auto k = static_cast<int32_t>(rng() % static_cast<uint32_t>(cs.X3));
            // Draws in the diaphragm plane or next to it are skipped, so no obstacle lands on the
            // cells the drive acts on. Up to twelve blocks are placed.
            if (std::abs(i - c.x1) <= 1) continue;
            walls[g.at(i, j, k)] = 1;
        }
        walls[g.at(0, 3, 3)] = 1; // a wall in the first planes, which are updated without wall tests
    }
    c.w = FirstWallPlane(g, walls.data());
    // Wall tests start three planes before the first wall plane, but never below plane 2.
    c.s = std::max(c.w - 3, 2);
    PrepareRunPlan(plan, walls.data());
    return plan;
}

Fields NoisyStart(const Grid& g) {
    // Start from noise so that every face and every neighbour rule matters.
    Fields f;
    // Seed 11 gives the reference and every engine run the same starting bits.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    f.a.resize(static_cast<std::size_t>(g.N));
    f.b.resize(static_cast<std::size_t>(g.N));
    for (auto& v : f.a) v = u(rng);
    for (auto& v : f.b) v = u(rng);
    f.cos_h.assign(static_cast<std::size_t>(g.Nh), 0.0f);
    f.sin_h.assign(static_cast<std::size_t>(g.Nh), 0.0f);
    return f;
}

// Uses memcmp rather than ==, so -0 against 0, or differing NaN bits, count as differences.
bool SameBits(const std::vector<float>& x, const std::vector<float>& y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0;
}

// What a run through RunTimeLoop leaves behind.
struct Outcome {
    Fields f;
    DriverState state;
    int64_t steps = 0;
    std::vector<int32_t> progress; // the percentages reported
};

// Listen gets no user pointer, so RunLoop points this at the Outcome being filled before each run.
std::vector<int32_t>* g_progress = nullptr;
int32_t g_stop_after = 0; // progress messages before the stop request; 0: none

// Records only progress messages. Once the count reaches g_stop_after, it sets the stop flag.
void TARVO_CALL Listen(int32_t* value, int32_t* kind, const char*, uint8_t* stop) {
    if (*kind != TARVO_MSG_PROGRESS) return;
    g_progress->push_back(*value);
    if (g_stop_after > 0 && static_cast<int32_t>(g_progress->size()) >= g_stop_after) *stop = 1;
}

// Each run starts from NoisyStart, so every run begins from the same bits. LoopDriver points at
// the Outcome's own sums and drive values, so the engine writes them where ExpectSameOutcome reads
// them. The thread count is set for the run and then reset to the number of processors.
Outcome RunLoop(const RunPlan& plan, const uint8_t* walls, int threads,
                BroadbandRun* bb = nullptr) {
    omp_set_num_threads(threads);
    Outcome out;
    out.f = NoisyStart(plan.g);
    LoopDriver drv{DriverState{}, &out.f.sums, &out.f.drive_cos, &out.f.drive_sin};
    uint8_t stop = 0;
    g_progress = &out.progress;
    Reporter reporter(Listen, &stop);
    out.steps = RunTimeLoop(plan,
                            LoopFields{out.f.a.data(), out.f.b.data(), out.f.cos_h.data(),
                                       out.f.sin_h.data(), walls, bb},
                            drv, reporter);
    out.state = drv.state;
    omp_set_num_threads(omp_get_num_procs());
    return out;
}

class EngineAgainstReference : public ::testing::TestWithParam<Case> {};

// The reference is computed once. Every thread count and depth then runs the engine from the same
// noisy start and must match it in both fields, both accumulators and the sums.
TEST_P(EngineAgainstReference, BitIdenticalForAnyThreadCount) {
    const Case& cs = GetParam();
    std::vector<uint8_t> walls;
    const RunPlan plan = MakePlan(cs, walls);

    Fields expected = NoisyStart(plan.g);
    ReferenceLoop(plan, expected, walls.data());

    // Steps per wavefront: the grid's own choice, the plain loop, depths that
    // do not divide the steps or the planes.
    for (int threads : {1, 2, 3, 8})
        for (int32_t depth : {0, 1, 2, 3, 7}) {
            // A fresh copy for each pass, so a depth never carries into the next pass.
            RunPlan blocked = plan;
            blocked.c.block_steps = depth;
            const Fields got = RunLoop(blocked, walls.data(), threads).f;
            SCOPED_TRACE(::testing::Message() << threads << " threads, depth " << depth);
            EXPECT_TRUE(SameBits(got.a, expected.a));
            EXPECT_TRUE(SameBits(got.b, expected.b));
            EXPECT_TRUE(SameBits(got.cos_h, expected.cos_h));
            EXPECT_TRUE(SameBits(got.sin_h, expected.sin_h));
            EXPECT_EQ(std::memcmp(&got.sums, &expected.sums, sizeof got.sums), 0);
        }
}

// Only the last four cases set face_wall or x1; the others leave face_wall all false and x1 at its
// default.
INSTANTIATE_TEST_SUITE_P(
    Rooms, EngineAgainstReference,
    ::testing::Values(Case{"open", 24, 20, 18, false, false, {0, 0, 0, 0, 0, 0}, 10},
                      Case{"reflecting", 24, 20, 18, false, true, {1, 0.3f, 0.5f, 1, 0.2f, 0.7f}, 0},
                      Case{"symmetric", 26, 22, 20, true, true, {0.1f, 0, 1, 0.4f, 0, 0.9f}, 5},
                      Case{"narrow", 12, 10, 10, false, false, {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f}, 0},
                      // Wall faces beside absorbing ones, rigid and partial.
                      Case{"walls", 24, 20, 18, false, true, {1, 0.4f, 0.3f, 1, 0.6f, 0}, 4,
                           {true, true, false, true, true, false}},
                      Case{"walls_symmetric", 26, 22, 20, true, true, {0.5f, 1, 1, 0, 0.2f, 1}, 5,
                           {false, true, true, false, true, true}},
                      // The diaphragm next to the end planes: its planes and theirs
                      // take their steps together or right after each other.
                      Case{"driver_low", 24, 20, 18, false, true, {0.3f, 0, 1, 0.5f, 0, 0.8f}, 2,
                           {}, 3},
                      Case{"driver_high", 24, 22, 18, true, true, {0.6f, 0.2f, 0, 1, 0.4f, 0}, 0,
                           {false, true, false, false, false, true}, 21}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A run whose team drops to one thread part way (as it does when the system
// takes a thread off its core) gives the same bits.
TEST(EngineTeamSwitch, GoingOnWithOneThreadChangesNoBit) {
    const Case cs{"switch", 24, 20, 18, false, true, {0.5f, 0, 1, 0.2f, 0, 0.7f}, 3};
    std::vector<uint8_t> walls;
    RunPlan plan = MakePlan(cs, walls);
    plan.c.Nsteps = 200;
    Fields expected = NoisyStart(plan.g);
    ReferenceLoop(plan, expected, walls.data());
    // single_thread_from is set to 64 while RunLoop starts two threads; the 200 steps take the run
    // well past that step.
    plan.c.single_thread_from = 64;
    for (int32_t depth : {0, 1, 5}) { // the wavefront's depth; 1: the plain loop
        SCOPED_TRACE(depth);
        plan.c.block_steps = depth;
        const Fields got = RunLoop(plan, walls.data(), 2).f;
        EXPECT_TRUE(SameBits(got.a, expected.a));
        EXPECT_TRUE(SameBits(got.b, expected.b));
        EXPECT_TRUE(SameBits(got.cos_h, expected.cos_h));
        EXPECT_EQ(std::memcmp(&got.sums, &expected.sums, sizeof got.sums), 0);
    }
}

// Also compares the step count, the progress list, the driver state and the last drive cos and
// sin, which show at which step a run ended.
void ExpectSameOutcome(const Outcome& got, const Outcome& expected) {
    EXPECT_EQ(got.steps, expected.steps);
    EXPECT_EQ(got.progress, expected.progress);
    EXPECT_TRUE(SameBits(got.f.a, expected.f.a));
    EXPECT_TRUE(SameBits(got.f.b, expected.f.b));
    EXPECT_TRUE(SameBits(got.f.cos_h, expected.f.cos_h));
    EXPECT_TRUE(SameBits(got.f.sin_h, expected.f.sin_h));
    EXPECT_EQ(std::memcmp(&got.f.sums, &expected.f.sums, sizeof got.f.sums), 0);
    EXPECT_EQ(std::memcmp(&got.state, &expected.state, sizeof got.state), 0);
    EXPECT_EQ(got.f.drive_cos, expected.f.drive_cos);
    EXPECT_EQ(got.f.drive_sin, expected.f.drive_sin);
}

// A stop request ends the wavefronts at the step boundary where the plain
// loop ends, with its fields, driver state and sums; the progress messages
// are the same.
TEST(EngineWavefront, StopsWhereThePlainLoopStops) {
    const Case cs{"stop", 24, 20, 18, false, true, {0.5f, 0, 1, 0.2f, 0, 0.7f}, 3};
    std::vector<uint8_t> walls;
    RunPlan plan = MakePlan(cs, walls);
    plan.c.Nsteps = 120;
    plan.c.progress_step = 7; // no multiple of the depths below
    // A value of 0 runs all 120 steps; a value of 3 stops after the third progress message.
    for (int32_t stop_after : {0, 3}) {
        g_stop_after = stop_after;
        plan.c.block_steps = 1;
        // The baseline is the engine itself at depth 1 on one thread, since ReferenceLoop has no
        // reporter and no stop flag.
        const Outcome expected = RunLoop(plan, walls.data(), 1);
        // Reports at the ends of steps 1, 15 and 29 (an odd step, 7 pairs apart).
        ASSERT_EQ(expected.steps, stop_after > 0 ? 30 : 120);
        for (int threads : {1, 2, 3})
            for (int32_t depth : {2, 5}) {
                SCOPED_TRACE(::testing::Message() << "stop after " << stop_after << ", " << threads
                                                  << " threads, depth " << depth);
                plan.c.block_steps = depth;
                ExpectSameOutcome(RunLoop(plan, walls.data(), threads), expected);
            }
    }
    // Reset so that later tests are never stopped.
    g_stop_after = 0;
}

// A broadband run: its sums (taken every few steps, not a multiple of the
// depth) and the drive's come out the same as in the plain loop.
TEST(EngineWavefront, BroadbandSumsAsInThePlainLoop) {
    const Case cs{"broadband", 24, 20, 18, false, true, {0.5f, 0, 1, 0.2f, 0, 0.7f}, 0};
    std::vector<uint8_t> walls;
    RunPlan plan = MakePlan(cs, walls);
    plan.c.Nsteps = 90;
    const float frequencies[] = {400.0f, 1500.0f, 2500.0f};
    // Captures plan by reference and changes its block_steps, so each call sets the depth it
    // needs.
    auto run = [&](int32_t depth, int threads, std::vector<float>& spectra) {
        BroadbandRun bb;
        EXPECT_TRUE(bb.Prepare(plan.g, frequencies, 3, plan.c.dt,
                               PulseForPlan(2500.0f, plan.c.amplitude), 8));
        EXPECT_GT(bb.Every(), 2);
        plan.c.block_steps = depth;
        Outcome out = RunLoop(plan, walls.data(), threads, &bb);
        std::vector<float> c(static_cast<std::size_t>(plan.g.Nh)), s(c.size());
        for (int32_t n = 0; n < 3; ++n) {
            ImpedanceSums z{};
            bb.SteadyState(n, 1.0f, c.data(), s.data(), z);
            spectra.insert(spectra.end(), c.begin(), c.end());
            spectra.insert(spectra.end(), s.begin(), s.end());
            // The impedance sums are appended as raw floats, sizeof z / sizeof(float) of them.
            spectra.insert(spectra.end(), reinterpret_cast<const float*>(&z),
                           reinterpret_cast<const float*>(&z) + sizeof z / sizeof(float));
        }
        return out;
    };
    std::vector<float> expected_spectra;
    // The baseline is depth 1 on one thread.
    const Outcome expected = run(1, 1, expected_spectra);
    for (int threads : {1, 2, 3})
        for (int32_t depth : {2, 4}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, depth " << depth);
            std::vector<float> spectra;
            ExpectSameOutcome(run(depth, threads, spectra), expected);
            EXPECT_TRUE(SameBits(spectra, expected_spectra));
        }
}

// A whole run of the sample room gives the same bits on 1 and 2 threads and
// twice in a row.
TEST(EngineReproducibility, SampleRoomRunIsBitIdentical) {
    aurivo::sample::Room room;
    // The run's time window is narrowed to 0.002 to 0.004 for this test.
    room.time_start = 0.002f;
    room.time_stop = 0.004f;
    std::vector<std::vector<float>> outputs;
    // Runs on 1, 2 and 2 threads: the first pair checks the effect of the thread count, the second
    // pair a repeat on the same count.
    for (int threads : {1, 2, 2}) {
        omp_set_num_threads(threads);
        // A new solver for each run, so nothing carries over from the one before.
        Vorda v;
        ASSERT_TRUE(aurivo::sample::Configure(&v, room));
        std::vector<float> pressure(static_cast<std::size_t>(room.cells()));
        std::vector<float> spl(static_cast<std::size_t>(room.cells()));
        std::vector<float> phase(static_cast<std::size_t>(room.half_cells()));
        v.ResetSolver();
        v.SetTask(room.time_start, room.time_stop, 300.0f, room.Eo, room.Rg, 0, 100,
                  aurivo::sample::Switches(true, false, true));
        ASSERT_EQ(v.StartSimulation(pressure.data(), spl.data(), phase.data()), 0);
        float z = 0, zp = 0;
        v.GetImpedance(&z, &zp);
        // The impedance, SPL and phase are appended to the pressure, so one SameBits call covers
        // every output.
        pressure.push_back(z);
        pressure.push_back(zp);
        pressure.insert(pressure.end(), spl.begin(), spl.end());
        pressure.insert(pressure.end(), phase.begin(), phase.end());
        outputs.push_back(std::move(pressure));
    }
    // Resets the thread count that the loop changed.
    omp_set_num_threads(omp_get_num_procs());
    EXPECT_TRUE(SameBits(outputs[0], outputs[1]));
    EXPECT_TRUE(SameBits(outputs[1], outputs[2]));
}

} // namespace
} // namespace tarvo
