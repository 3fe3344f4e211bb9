// Walls on the grid's faces against physics: the modes of a rigid box where
// Rayleigh puts them (less the scheme's dispersion), and a partly reflecting
// face reflecting what it was set to.
#include "engine.h"
#include "loop_plan.h"
#include "sample_room.h"
#include "vorda.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace tarvo {
namespace {

constexpr double kSound = 340.0; // m/s, the solver's speed of sound
constexpr double kPi = 3.14159265358979323846;

TEST(FaceWalls, SettingTakesSixFactorsFromZeroToOne) {
    Vorda v;
    const float rigid[6] = {1, 1, 0.5f, 0.25f, 0, 1};
    float got[6] = {};
    EXPECT_EQ(v.SetFaceWalls(rigid), 0);
    EXPECT_EQ(v.GetFaceWalls(got), 0);
    EXPECT_EQ(std::memcmp(got, rigid, sizeof got), 0);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float refused[][6] = {
        {-0.01f, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1.01f}, {0, 0, nan, 0, 0, 0}};
    for (const auto& r : refused) {
        EXPECT_EQ(v.SetFaceWalls(r), -1);
        EXPECT_EQ(v.GetFaceWalls(got), 0);
        EXPECT_EQ(std::memcmp(got, rigid, sizeof got), 0); // unchanged
    }
    EXPECT_EQ(v.SetFaceWalls(nullptr), -1);
    EXPECT_EQ(v.GetFaceWalls(nullptr), -1);
}

// The frequency of mode (nx, ny, nz) of a box of n[] cells of dx: Rayleigh's,
// and the one of the standard 7-point scheme at Courant number S, whose
// discrete wave numbers satisfy sin(w dt / 2) = S sqrt(sum sin^2(k dx / 2)).
struct ModeFrequencies {
    double rayleigh, scheme;
};
ModeFrequencies Mode(const int (&m)[3], const int (&n)[3], double dx, double S) {
    double sum_k2 = 0, sum_sin2 = 0;
    for (int a = 0; a < 3; ++a) {
        const double k = kPi * m[a] / (n[a] * dx);
        sum_k2 += k * k;
        sum_sin2 += std::pow(std::sin(k * dx / 2), 2);
    }
    const double dt = S * dx / kSound;
    return {kSound * std::sqrt(sum_k2) / (2 * kPi),
            2 * std::asin(S * std::sqrt(sum_sin2)) / dt / (2 * kPi)};
}

// Rigid faces all round: a closed box of (X - 2) x (Y - 2) x (Z - 2) cells (the
// face cells copy their inner neighbours, so the walls lie half a cell inside
// the faces). A broadband run; the level at a cell near a corner, where every
// mode has an antinode, peaks at the modes.
//
// The diaphragm pushes along x1 and pulls behind: a dipole, which leaves the
// modes without a variation along x1 (nx = 0) silent. Each box lists every
// mode it drives within its sweep, so that a peak is looked for only nearer
// its own mode than any other.
struct Box {
    int32_t X1, X2, X3;
    float lowest, highest; // sweep, Hz
    std::vector<std::array<int, 3>> modes;
};

void CheckModes(const Box& box) {
    aurivo::sample::Room r = aurivo::sample::Scaled(box.X1, box.X2, box.X3);
    r.cell = 0.02f;
    r.driver.Sd = 0.002f; // a 2.5 cm radius: a small disc on a small baffle
    r.baffle = 3;
    r.driver.x1 = 8;
    r.driver.x2 = 7;
    r.driver.x3 = 6;
    Vorda v;
    ASSERT_TRUE(aurivo::sample::Configure(&v, r));
    const float rigid[6] = {1, 1, 1, 1, 1, 1};
    ASSERT_EQ(v.SetFaceWalls(rigid), 0);
    ASSERT_EQ(v.ResetSolver(), 0);
    v.SetTask(0, 0.01f, 300, r.Eo, r.Rg, 0, 100000, aurivo::sample::Switches(false, true, true));

    std::vector<float> plan;
    for (float f = box.lowest; f <= box.highest; f += 1) plan.push_back(f);
    struct Probe {
        std::size_t cell;
        std::vector<double> level;
    } probe{static_cast<std::size_t>((1 * (box.X2 / 2) + 1) * (box.X3 / 2) + 1), {}};
    probe.level.resize(plan.size());
    const auto deliver = [](void* user, int32_t n, float, const float*, const float* spl,
                            const float*, float, float) -> int32_t {
        auto& p = *static_cast<Probe*>(user);
        p.level[static_cast<std::size_t>(n)] = spl[p.cell];
        return 0;
    };
    int32_t ended = 0;
    float seconds = 0;
    ASSERT_EQ(v.StartBroadband(plan.data(), int32_t(plan.size()), 0.3f, deliver, &probe, &ended,
                               &seconds),
              0);
    // A lossless box never decays: the run ends at its time cap, with finite levels.
    EXPECT_EQ(ended, 2);
    for (double l : probe.level) ASSERT_TRUE(std::isfinite(l));

    const int cells[3] = {r.X1 - 2, r.X2 - 2, r.X3 - 2};
    const double S = std::sqrt(0.3); // the solver's Courant number
    for (const auto& m : box.modes) {
        const int mode[3] = {m[0], m[1], m[2]};
        const ModeFrequencies expected = Mode(mode, cells, r.cell, S);
        double reach = 0.04; // relative: up to 4 %, less than half way to another mode
        for (const auto& o : box.modes) {
            const int other[3] = {o[0], o[1], o[2]};
            const double f = Mode(other, cells, r.cell, S).rayleigh;
            if (o != m) reach = std::min(reach, 0.45 * std::fabs(f / expected.rayleigh - 1));
        }
        // The highest level within reach of Rayleigh's frequency, refined by a
        // parabola through its neighbours.
        std::size_t best = 0;
        for (std::size_t n = 1; n + 1 < plan.size(); ++n)
            if (std::fabs(plan[n] / expected.rayleigh - 1) < reach &&
                (best == 0 || probe.level[n] > probe.level[best]))
                best = n;
        ASSERT_GT(best, 0u);
        const double a = probe.level[best - 1], b = probe.level[best], c = probe.level[best + 1];
        const double found = plan[best] + 0.5 * (a - c) / (a - 2 * b + c);
        SCOPED_TRACE(::testing::Message()
                     << "mode " << m[0] << m[1] << m[2] << " at " << found << " Hz, Rayleigh "
                     << expected.rayleigh << " Hz, scheme " << expected.scheme << " Hz");
        std::printf("box %dx%dx%d mode %d%d%d: %.2f Hz, Rayleigh %.2f Hz, scheme %.2f Hz\n",
                    cells[0], cells[1], cells[2], m[0], m[1], m[2], found, expected.rayleigh,
                    expected.scheme);
        EXPECT_LT(std::fabs(found / expected.rayleigh - 1), 0.02);
        // What is left is the scheme's dispersion, within the frequency step.
        EXPECT_LT(std::fabs(found - expected.scheme), 1.0);
        // A resonance, not a ripple: well above the levels 10 Hz either side.
        const std::size_t lo = best > 10 ? best - 10 : 0, hi = std::min(best + 10, plan.size() - 1);
        EXPECT_GT(b - std::min(probe.level[lo], probe.level[hi]), 6.0);
    }
}

TEST(FaceWalls, RigidBoxHasTheModesOfRayleigh) {
    // The lowest axial and tangential modes of a small box, then a longer
    // box whose driven modes up to the third axial one lie apart.
    const Box boxes[] = {
        {30, 24, 18, 270, 530, {{1, 0, 0}, {1, 1, 0}}},
        {40,
         26,
         20,
         200,
         690,
         {{1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {1, 0, 1}, {2, 1, 0}, {1, 1, 1}, {2, 0, 1}, {3, 0, 0}}},
    };
    for (const Box& box : boxes) {
        SCOPED_TRACE(box.X1);
        CheckModes(box);
    }
}

// A duct along x1 with rigid sides: a plane pulse travels to the low x1 face
// and comes back. The ratio of the returning peak to the incoming one at a
// probe is the face's reflection factor at normal incidence.
double MeasuredReflection(float R) {
    RunPlan plan = tarvo::testing::LoopPlan(260, 6, 6);
    Grid& g = plan.g;
    RunConstants& c = plan.c;
    c.Nsteps = 2; // two steps a call, so the probe is read as the loop goes
    c.time_start = 1e9f;
    c.threads = 1;
    // A silent driver far beyond the pulse's reach.
    c.x1 = g.X1 - 6;
    c.x2 = 3;
    c.x3 = 3;
    c.R = 1;
    c.Rd = 1.0f;
    c.A = AreaInt(c.R);
    c.As = AreaIntSym(c.R);
    c.progress_step = 1 << 30;
    c.driver = DriverConstants{6, 0, 0, 1, 0.001f, 0.001f, 0.1f, 0.0003f, 0.0003f, c.dx, c.dt};
    c.reflection[0] = FaceWallWeight(R, c.S);
    c.face_wall[0] = R > 0;
    for (int f = 2; f < 6; ++f) {
        c.reflection[f] = 1;
        c.face_wall[f] = true;
    }
    std::vector<uint8_t> walls(static_cast<std::size_t>(g.N), 0);
    c.w = FirstWallPlane(g, walls.data());
    c.s = std::max(c.w - 3, 2);
    PrepareRunPlan(plan, walls.data());

    // A Gaussian moving towards x1 = 0: level 0 in a, level -1 in b.
    const double centre = 140, width = 8;
    std::vector<float> a(static_cast<std::size_t>(g.N)), b(a.size());
    for (int32_t i = 0; i < g.X1; ++i)
        for (int32_t j = 0; j < g.X2; ++j)
            for (int32_t k = 0; k < g.X3; ++k) {
                const auto pulse = [&](double x) { return std::exp(-std::pow(x / width, 2)); };
                a[g.at(i, j, k)] = float(pulse(i - centre));
                b[g.at(i, j, k)] = float(pulse(i - double(c.S) - centre));
            }
    std::vector<float> cos_h(static_cast<std::size_t>(g.Nh)), sin_h(cos_h.size());
    ImpedanceSums sums{};
    float drive_cos = 0, drive_sin = 0;
    LoopDriver drv{DriverState{}, &sums, &drive_cos, &drive_sin};
    uint8_t stop = 0;
    Reporter quiet(nullptr, &stop);
    // The incoming peak passes the probe after 80 cells of travel, the
    // reflected one after 200.
    const std::size_t probe = g.at(60, 3, 3);
    double incoming = 0, reflected = 0;
    const double S = c.S;
    for (int step = 0; step * S < 240; step += 2) {
        RunTimeLoop(plan, LoopFields{a.data(), b.data(), cos_h.data(), sin_h.data(), walls.data()},
                    drv, quiet);
        const double p = a[probe];
        if (step * S < 140)
            incoming = std::max(incoming, std::fabs(p));
        else
            reflected = std::max(reflected, std::fabs(p));
    }
    return reflected / incoming;
}

TEST(FaceWalls, PartlyReflectingFaceReflectsItsSetting) {
    for (float R : {0.25f, 0.5f, 0.9f, 1.0f}) {
        SCOPED_TRACE(R);
        const double measured = MeasuredReflection(R);
        std::printf("R %.2f: measured %.4f\n", double(R), measured);
        EXPECT_NEAR(measured, R, 0.01);
    }
}

// The room in which the absorbing faces go unstable (the baffle a cell or two
// from the faces) stays stable with wall faces, rigid or nearly absorbing.
TEST(FaceWalls, BaffleBesideWallFacesStaysStable) {
    const aurivo::sample::Room r = aurivo::sample::Scaled(40, 34, 30);
    for (float R : {0.05f, 1.0f}) {
        SCOPED_TRACE(R);
        Vorda v;
        ASSERT_TRUE(aurivo::sample::Configure(&v, r));
        const float faces[6] = {R, R, R, R, R, R};
        ASSERT_EQ(v.SetFaceWalls(faces), 0);
        ASSERT_EQ(v.ResetSolver(), 0);
        v.SetTask(0.0f, 0.05f, 100.0f, r.Eo, r.Rg, 0, 100000,
                  aurivo::sample::Switches(true, true, true));
        std::vector<float> pressure(static_cast<std::size_t>(r.cells()));
        std::vector<float> spl(static_cast<std::size_t>(r.half_cells())), phase(spl.size());
        EXPECT_EQ(v.StartSimulation(pressure.data(), spl.data(), phase.data()), 0);
        float z = 0, z_phase = 0;
        v.GetImpedance(&z, &z_phase);
        EXPECT_TRUE(std::isfinite(z) && z > 0);
    }
}

} // namespace
} // namespace tarvo
