// What a run hands back: the pressure, SPL and phase outputs and their layouts,
// progress and stop, the arc readings and the picture of the walls.
#include "results.h"
#include "small_room.h"
#include "walls_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace tarvo::testing {
namespace {

using ResultsTest = SolverTest;

// --- Face extrapolation ------------------------------------------------------

struct Box {
    // Extents along the three axes of a flat array in which k varies fastest. at() gives the flat
    // index: in Box{5, 4, 6}, cell (1, 2, 3) is at (1 * 4 + 2) * 6 + 3 = 27.
    int64_t A, B, C;
    [[nodiscard]] std::size_t at(int64_t i, int64_t j, int64_t k) const {
        return static_cast<std::size_t>((i * B + j) * C + k);
    }
    // True only for cells off every face. With A = 5, only i = 1, 2 and 3 pass, so an axis needs
    // at least 3 cells to have any inner cell.
    [[nodiscard]] bool inner(int64_t i, int64_t j, int64_t k) const {
        return i > 0 && i < A - 1 && j > 0 && j < B - 1 && k > 0 && k < C - 1;
    }
};

// Interior cells hold an affine field and every face cell holds the junk value 1e6. Taking twice
// the layer inside minus the next is exact for an affine field, so every cell, edges and corners
// included, must come back to the affine value. Along j at i = 1, k = 1: j = 1 holds 5 and j = 2
// holds 2, so j = 0 gets 2 * 5 - 2 = 8, which is affine(1, 0, 1).
TEST(ExtrapolateFacesTest, RestoresAnAffineFieldFromItsInterior) {
    const Box b{5, 4, 6};
    std::vector<float> f(static_cast<std::size_t>(b.A * b.B * b.C));
    // The values are small integers, so 2a - b is exact in float, and the test can compare with
    // EXPECT_EQ instead of a tolerance.
    auto affine = [](int64_t i, int64_t j, int64_t k) {
        return static_cast<float>(1 + 2 * i - 3 * j + 5 * k);
    };
    for (int64_t i = 0; i < b.A; ++i)
        for (int64_t j = 0; j < b.B; ++j)
            for (int64_t k = 0; k < b.C; ++k)
                f[b.at(i, j, k)] = b.inner(i, j, k) ? affine(i, j, k) : 1e6f;
    // Works in place on the flat array, in the same i, j, k layout as Box::at.
    ExtrapolateFaces(f.data(), b.A, b.B, b.C);
    for (int64_t i = 0; i < b.A; ++i)
        for (int64_t j = 0; j < b.B; ++j)
            for (int64_t k = 0; k < b.C; ++k)
                EXPECT_EQ(f[b.at(i, j, k)], affine(i, j, k)) << i << ' ' << j << ' ' << k;
}

// Each face is twice the layer inside it minus the next; the faces along x2
// come last and hold everywhere, the others where no later pass overwrote them.
void ExpectExtrapolatedFaces(const float* f, const Box& b) {
    // Reads a cell through the Box layout, so the checks below index the same array that
    // ExtrapolateFaces wrote.
    auto v = [&](int64_t i, int64_t j, int64_t k) { return f[b.at(i, j, k)]; };
    // The j faces are checked over the full i and k ranges, edges and corners included. The loops
    // below narrow their ranges so that cells a later pass rewrites are not checked against an
    // earlier formula.
    for (int64_t i = 0; i < b.A; ++i)
        for (int64_t k = 0; k < b.C; ++k) {
            EXPECT_EQ(v(i, 0, k), 2.0f * v(i, 1, k) - v(i, 2, k));
            // Reading B - 3 needs at least 3 cells along j; each test that calls this uses extents
            // of 4 or more.
            EXPECT_EQ(v(i, b.B - 1, k), 2.0f * v(i, b.B - 2, k) - v(i, b.B - 3, k));
        }
    // k faces skip the rows j = 0 and j = B - 1, because the j pass rewrites those cells.
    for (int64_t i = 0; i < b.A; ++i)
        for (int64_t j = 1; j < b.B - 1; ++j) {
            EXPECT_EQ(v(i, j, 0), 2.0f * v(i, j, 1) - v(i, j, 2));
            EXPECT_EQ(v(i, j, b.C - 1), 2.0f * v(i, j, b.C - 2) - v(i, j, b.C - 3));
        }
    // x1 faces skip both the j and the k edges, so each face is checked only where the pass that
    // wrote it was the last one to touch it.
    for (int64_t j = 1; j < b.B - 1; ++j)
        for (int64_t k = 1; k < b.C - 1; ++k) {
            EXPECT_EQ(v(0, j, k), 2.0f * v(1, j, k) - v(2, j, k));
            EXPECT_EQ(v(b.A - 1, j, k), 2.0f * v(b.A - 2, j, k) - v(b.A - 3, j, k));
        }
}

// (n * n) % 97 gives integers from 0 to 96 that follow no affine pattern. The face formula must
// still hold exactly, and every interior cell must keep its value.
TEST(ExtrapolateFacesTest, KeepsTheInteriorAndExtrapolatesEveryFace) {
    const Box b{4, 5, 6};
    std::vector<float> f(static_cast<std::size_t>(b.A * b.B * b.C));
    // The values are integers below 97, so twice one minus another stays exact in float and
    // EXPECT_EQ can be used.
    for (std::size_t n = 0; n < f.size(); ++n) f[n] = static_cast<float>((n * n) % 97);
    const std::vector<float> before = f;
    ExtrapolateFaces(f.data(), b.A, b.B, b.C);
    for (int64_t i = 1; i < b.A - 1; ++i)
        for (int64_t j = 1; j < b.B - 1; ++j)
            for (int64_t k = 1; k < b.C - 1; ++k)
                EXPECT_EQ(f[b.at(i, j, k)], before[b.at(i, j, k)]);
    ExpectExtrapolatedFaces(f.data(), b);
}

// With only two planes along x1 there is no layer to extrapolate from. Only the cells with j and k
// in 1 and 2 are checked, so the j and k faces are left free to change.
TEST(ExtrapolateFacesTest, AxisOfTwoCellsIsLeftAlone) {
    const Box b{2, 4, 4};
    std::vector<float> f(static_cast<std::size_t>(b.A * b.B * b.C));
    for (std::size_t n = 0; n < f.size(); ++n) f[n] = static_cast<float>(n % 5);
    const std::vector<float> before = f;
    ExtrapolateFaces(f.data(), b.A, b.B, b.C);
    // Both planes i = 0 and i = 1 keep their inner cells.
    for (int64_t i = 0; i < 2; ++i)
        for (int64_t j = 1; j < 3; ++j)
            for (int64_t k = 1; k < 3; ++k) EXPECT_EQ(f[b.at(i, j, k)], before[b.at(i, j, k)]);
}

// --- Outputs of a run --------------------------------------------------------

// A hollow cube of walls, away from the driver: the air inside never moves.
std::vector<uint8_t> WallsWithSealedBox(const SmallRoom& r) {
    // Starts from the room's baffle walls and adds a closed shell on top of them.
    std::vector<uint8_t> w = BaffleWalls(r);
    // A cell is wall when any of its coordinates is 2 or 6. That leaves a 3 x 3 x 3 pocket of air,
    // cells 3 to 5 on each axis, with no opening.
    for (int32_t i = 2; i <= 6; ++i)
        for (int32_t j = 2; j <= 6; ++j)
            for (int32_t k = 2; k <= 6; ++k)
                if (i == 2 || i == 6 || j == 2 || j == 6 || k == 2 || k == 6) w[r.at(i, j, k)] = 1;
    return w;
}

// Inside the pocket the SPL must equal 20 * log10(1.41), about 2.98 dB, and the pressure must be
// exactly 0. Near the driver the SPL must exceed 40 dB, which shows that the run did produce
// sound.
TEST_F(ResultsTest, SealedOffAirGetsTheFloorLevel) {
    SmallRoom room;
    ASSERT_NO_FATAL_FAILURE(Configure(solver, room, WallsWithSealedBox(room)));
    Outputs out = OutputsFor(room);
    ASSERT_EQ(Simulate(solver, out), 0);
    // Half cell (2, 2, 2) is full cell (4, 4, 4), inside the box.
    EXPECT_NEAR(out.spl[room.half(2, 2, 2)], 20.0 * std::log10(1.41), 1e-4);
    // The pressure is full resolution, so it is indexed with room.at, while the SPL uses
    // room.half.
    EXPECT_EQ(out.pressure[room.at(4, 4, 4)], 0.0f);
    // Two cells in front of the diaphragm the driver is well heard.
    EXPECT_GT(out.spl[room.half(4, 4, 4)], 40.0f);
}

// Without compensation every phase lies in [90, 450). With compensation it lies in [-180, 180].
// The SPL must stay bit for bit the same in both runs.
TEST_F(ResultsTest, PhaseRangeWithAndWithoutCompensation) {
    SmallRoom room;
    ASSERT_NO_FATAL_FAILURE(Configure(solver, room));
    Outputs plain = OutputsFor(room), compensated = OutputsFor(room);
    ASSERT_EQ(Simulate(solver, plain), 0);
    for (float p : plain.phase) {
        EXPECT_GE(p, 90.0f);
        EXPECT_LT(p, 450.0f);
    }

    // ResetSolver, then SetTask, must follow the change so that the second run picks up the new
    // switches.
    room.switches |= 0xFF; // compensate_phase
    ASSERT_EQ(solver.ResetSolver(), 0);
    SetTask(solver, room);
    ASSERT_EQ(Simulate(solver, compensated), 0);
    for (float p : compensated.phase) {
        EXPECT_GE(p, -180.0f);
        EXPECT_LE(p, 180.0f);
    }
    // The level does not depend on the phase switch.
    EXPECT_EQ(plain.spl, compensated.spl);
}

// Passing nullptr for the SPL skips that output without an error, while the pressure and the phase
// still come out equal to a full run. Passing nullptr for both the SPL and the phase leaves the
// pressure unchanged as well.
TEST_F(ResultsTest, HalfResolutionOutputsMayBeSkipped) {
    SmallRoom room;
    ASSERT_NO_FATAL_FAILURE(Configure(solver, room));
    Outputs reference = OutputsFor(room);
    ASSERT_EQ(Simulate(solver, reference), 0);

    // Filling with -1 makes any cell the run fails to write differ from the reference.
    std::vector<float> pressure(room.cells(), -1.0f), phase(room.half_cells(), -1.0f);
    ASSERT_EQ(solver.ResetSolver(), 0);
    // Calls StartSimulation directly, because Simulate takes a whole Outputs and would not let the
    // SPL pointer be null.
    EXPECT_EQ(solver.StartSimulation(pressure.data(), nullptr, phase.data()), 0);
    EXPECT_EQ(pressure, reference.pressure);
    EXPECT_EQ(phase, reference.phase);

    ASSERT_EQ(solver.ResetSolver(), 0);
    EXPECT_EQ(solver.StartSimulation(pressure.data(), nullptr, nullptr), 0);
    EXPECT_EQ(pressure, reference.pressure);
    // A skipped output must not be reported as an error.
    EXPECT_TRUE(TheRecorder().OfKind(TARVO_MSG_ERROR).empty());
}

// With switches at 0 the SPL and the phase are full resolution. Full cell (i, j, k) must repeat
// half cell (i / 2, j / 2, k / 2); for example, full (5, 3, 4) reads half (2, 1, 2). The pressure
// is the same in both modes.
TEST_F(ResultsTest, FullResolutionOutputsRepeatEachHalfCell) {
    SmallRoom room;
    ASSERT_NO_FATAL_FAILURE(Configure(solver, room));
    Outputs half = OutputsFor(room);
    ASSERT_EQ(Simulate(solver, half), 0);

    // Clearing every switch also makes OutputsFor size the SPL for every full cell, as the next
    // assertion checks before the run.
    room.switches = 0;
    ASSERT_EQ(solver.ResetSolver(), 0);
    SetTask(solver, room);
    Outputs full = OutputsFor(room);
    ASSERT_EQ(full.spl.size(), room.cells());
    ASSERT_EQ(Simulate(solver, full), 0);

    EXPECT_EQ(full.pressure, half.pressure);
    for (int32_t i = 0; i < room.X1; ++i)
        for (int32_t j = 0; j < room.X2; ++j)
            for (int32_t k = 0; k < room.X3; ++k) {
                const std::size_t c = room.at(i, j, k), h = room.half(i / 2, j / 2, k / 2);
                ASSERT_EQ(full.spl[c], half.spl[h]) << i << ' ' << j << ' ' << k;
                ASSERT_EQ(full.phase[c], half.phase[h]) << i << ' ' << j << ' ' << k;
            }
}

// At least one nonzero pressure is required, because an all-zero field would meet the face formula
// trivially.
TEST_F(ResultsTest, PressureFacesAreExtrapolatedFromInside) {
    SmallRoom room;
    ASSERT_NO_FATAL_FAILURE(Configure(solver, room));
    Outputs out = OutputsFor(room);
    ASSERT_EQ(Simulate(solver, out), 0);
    ASSERT_TRUE(
        std::any_of(out.pressure.begin(), out.pressure.end(), [](float p) { return p != 0.0f; }));
    ExpectExtrapolatedFaces(out.pressure.data(), Box{room.X1, room.X2, room.X3});
}

// 3e-5 s is less than two 16.1 us steps (32.2 us). The run must then send no progress message,
// leave the pressure at exactly 0 and report an impedance magnitude of NaN.
TEST_F(ResultsTest, TooShortARunTakesNoStep) {
    SmallRoom room;
    room.time_start = 0;
    room.time_stop = 3e-5f; // under two time steps of 16.1 us
    ASSERT_NO_FATAL_FAILURE(Configure(solver, room));
    Outputs out = OutputsFor(room);
    // Prefilling with -1 proves that the run still wrote the zeros.
    std::fill(out.pressure.begin(), out.pressure.end(), -1.0f);
    ASSERT_EQ(Simulate(solver, out), 0);
    EXPECT_TRUE(TheRecorder().OfKind(TARVO_MSG_PROGRESS).empty());
    EXPECT_TRUE(
        std::all_of(out.pressure.begin(), out.pressure.end(), [](float p) { return p == 0.0f; }));
    float z = 0, phase = 0;
    solver.GetImpedance(&z, &phase);
    EXPECT_TRUE(std::isnan(z));
}

// 2 ms of 16.1 us steps: 124 steps, reported as pairs n = 0, 2, 4, ...
constexpr int32_t kSteps = 124;

// every is in units of the step index n, so progress_step 3 reports at the even n that are
// multiples of 3, that is 0, 6, 12 and so on.
struct ProgressCase {
    int32_t progress_step;
    int32_t every; // pairs n that report are the multiples of this
};
// Gives gtest a readable label for each parameter in failure output.
void PrintTo(const ProgressCase& c, std::ostream* os) {
    *os << "progress_step " << c.progress_step;
}

class ProgressTest : public SolverTest, public ::testing::WithParamInterface<ProgressCase> {};

// Builds the expected percentages from the even step indices. With every = 100, n = 0 and n = 100
// report 0 and 100 * 100 / 124 = 80. With every = 3, n = 6 reports 600 / 124 = 4.
TEST_P(ProgressTest, ReportsEveryStepsWithPercentDone) {
    SmallRoom room;
    room.progress_step = GetParam().progress_step;
    ASSERT_NO_FATAL_FAILURE(Configure(solver, room));
    // Clearing after Configure keeps setup messages out of the progress list.
    ClearMessages();
    Outputs out = OutputsFor(room);
    ASSERT_EQ(Simulate(solver, out), 0);

    std::vector<int32_t> expected;
    for (int32_t n = 0; n < kSteps; n += 2)
        if (n % GetParam().every == 0) expected.push_back(n * 100 / kSteps);
    std::vector<int32_t> values;
    for (const Message& m : TheRecorder().OfKind(TARVO_MSG_PROGRESS)) {
        values.push_back(m.value);
        // Each progress message's text must spell its own value.
        EXPECT_EQ(m.text, "progress = " + std::to_string(m.value));
    }
    EXPECT_EQ(values, expected);
}

// A step of 62 reports n = 0 and 62, that is 0 and 50. Steps of 0 and -7 behave like a step of 1,
// so every pair reports.
INSTANTIATE_TEST_SUITE_P(Steps, ProgressTest,
                         ::testing::Values(ProgressCase{100, 100}, ProgressCase{3, 3},
                                           ProgressCase{1, 1}, ProgressCase{62, 62},
                                           ProgressCase{0, 1}, ProgressCase{-7, 1}));

// Stopping at the first progress report leaves only the report with value 0. The pressure and the
// impedance must then match a run whose stop time allows exactly two steps: 35 us covers 32.2 us
// but not 48.3 us.
TEST_F(ResultsTest, StopAtTheFirstReportEndsAfterTwoSteps) {
    SmallRoom room;
    ASSERT_NO_FATAL_FAILURE(Configure(solver, room));
    // Makes the message recorder ask the solver to stop at its first progress message.
    TheRecorder().stop_at_progress = 1;
    Outputs stopped = OutputsFor(room);
    ASSERT_EQ(Simulate(solver, stopped), 0);
    const std::vector<Message> progress = TheRecorder().OfKind(TARVO_MSG_PROGRESS);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].value, 0);
    float z_stopped = 0, phase_stopped = 0;
    solver.GetImpedance(&z_stopped, &phase_stopped);

    // A run of exactly two steps ends in the same state.
    TheRecorder().stop_at_progress = 0;
    room.time_start = 0; // the window plays no part in the pressure or the impedance
    room.time_stop = 3.5e-5f;
    ASSERT_EQ(solver.ResetSolver(), 0);
    SetTask(solver, room);
    Outputs two = OutputsFor(room);
    ASSERT_EQ(Simulate(solver, two), 0);
    float z_two = 0, phase_two = 0;
    solver.GetImpedance(&z_two, &phase_two);
    EXPECT_EQ(stopped.pressure, two.pressure);
    EXPECT_EQ(z_stopped, z_two);
    EXPECT_EQ(phase_stopped, phase_two);
}

// --- Levels along an arc -----------------------------------------------------

class CircleTest : public SolverTest {
protected:
    // Keeps the baffle walls in a member so that tests can edit them and pass them again through
    // SetWalls. Clearing messages lets ExpectFailure count only the call under test.
    void SetUp() override {
        SolverTest::SetUp();
        walls = BaffleWalls(room);
        Configure(solver, room, walls);
        ClearMessages();
    }
    // The arcs read the SPL of the last run; tests plant known levels there.
    float& Level(int32_t i, int32_t j, int32_t k) {
        // spl_half exposes the solver's half-resolution SPL as const. Writing through const_cast
        // plants levels in the very buffer that the arc readers read.
        return const_cast<float*>(solver.spl_half())[room.half(i, j, k)];
    }
    void PlantEverywhere(float v) {
        std::fill_n(const_cast<float*>(solver.spl_half()), room.half_cells(), v);
    }
    // Requires exactly one message. It must be an error, its text must be the given one, and the
    // solver's error text must agree with it.
    void ExpectFailure(const char* message) {
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0].kind, TARVO_MSG_ERROR);
        EXPECT_EQ(Messages()[0].text, message);
        EXPECT_EQ(ErrorText(), message);
    }

    SmallRoom room; // driver at (10, 8, 8), 5 x 5 baffle in the plane 10
    std::vector<uint8_t> walls;
};

// An angle of 0 or below returns 0 without touching the output and without sending any message.
TEST_F(CircleTest, NoAngleTakesNoSample) {
    for (float angle : {0.0f, -30.0f}) {
        float level = 123.0f;
        EXPECT_EQ(solver.VerticalCircleEmissionXZ(&level, 4, angle), 0);
        EXPECT_EQ(solver.VerticalCircleEmissionXY(&level, 4, angle), 0);
        EXPECT_EQ(level, 123.0f);
    }
    EXPECT_TRUE(Messages().empty());
}

// Each case must return -1, set the level to 0 and send the exact error text. Radius 9 from a
// driver at x1 = 10 reaches below plane 2. Radius 7 at 90 degrees reaches past the side limit on
// either plane.
TEST_F(CircleTest, ArcLeavingTheUsableRoomIsRefused) {
    struct Case {
        bool xz;
        float radius, angle;
    };
    // Beyond plane 2 along x1; beyond X3 - 3 and X2 - 3 to the side.
    const Case cases[] = {{true, 9, 30}, {false, 9, 30}, {true, 7, 90}, {false, 7, 90}};
    for (const Case& c : cases) {
        // Labels each failure with the plane of its arc and its radius.
        SCOPED_TRACE(::testing::Message() << (c.xz ? "XZ " : "XY ") << c.radius);
        ClearMessages();
        float level = 123.0f;
        const int32_t result = c.xz ? solver.VerticalCircleEmissionXZ(&level, c.radius, c.angle)
                                    : solver.VerticalCircleEmissionXY(&level, c.radius, c.angle);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(level, 0.0f);
        ExpectFailure("Error: VerticalCircleEmission: Circle radius two large");
    }
}

TEST_F(CircleTest, ArcThroughAWallIsRefused) {
    // (6, 8, 8) lies 4 cells before the driver at x1 = 10, on its axis. Both arcs start there, so
    // either one meets the new wall. SetWalls must be called again for the change to reach the
    // solver.
    walls[room.at(6, 8, 8)] = 1; // where both arcs of radius 4 cross the axis
    solver.SetWalls(walls.data());
    for (bool xz : {true, false}) {
        ClearMessages();
        float level = 123.0f;
        EXPECT_EQ(xz ? solver.VerticalCircleEmissionXZ(&level, 4, 30)
                     : solver.VerticalCircleEmissionXY(&level, 4, 30),
                  -1);
        EXPECT_EQ(level, 0.0f);
        ExpectFailure("Error: VerticalCircleEmission: Circle intersects with enclosure");
    }
}

// A 1 degree arc of radius 4 takes one sample, half cell (3, 4, 4), which is full cell (6, 8, 8).
// Both planes then return exactly that cell's level, not the 20 dB background.
TEST_F(CircleTest, OneSampleGivesItsOwnLevel) {
    PlantEverywhere(20.0f);
    Level(3, 4, 4) = 47.0f; // the cell 4 before the diaphragm, on its axis
    float xz = 0, xy = 0;
    EXPECT_EQ(solver.VerticalCircleEmissionXZ(&xz, 4, 1), 0);
    EXPECT_EQ(solver.VerticalCircleEmissionXY(&xy, 4, 1), 0);
    EXPECT_NEAR(xz, 47.0f, 1e-4f);
    EXPECT_NEAR(xy, 47.0f, 1e-4f);
}

// Levels combine as 10 * log10 of the mean of 10^(L / 10). On the x1-x3 arc, 40 dB and 30 dB give
// 10 * log10(5500) ≈ 37.40. On the x1-x2 arc, 40 dB and 10 dB give 10 * log10(5005) ≈ 36.99.
TEST_F(CircleTest, SamplesCombineAsTheMeanOfTheirPowers) {
    // Radius 6 over +-5 degrees: two samples, full cells (4, 8, 7) and (4, 8, 8)
    // on the x1-x3 arc, (4, 7, 8) and (4, 8, 8) on the x1-x2 arc.
    PlantEverywhere(20.0f);
    // Full cells (4, 8, 8), (4, 8, 7) and (4, 7, 8) are half cells (2, 4, 4), (2, 4, 3) and (2, 3,
    // 4).
    Level(2, 4, 4) = 40.0f;
    Level(2, 4, 3) = 30.0f;
    Level(2, 3, 4) = 10.0f;
    float xz = 0, xy = 0;
    EXPECT_EQ(solver.VerticalCircleEmissionXZ(&xz, 6, 5), 0);
    EXPECT_EQ(solver.VerticalCircleEmissionXY(&xy, 6, 5), 0);
    EXPECT_NEAR(xz, 10.0 * std::log10((1e3 + 1e4) / 2), 1e-3);
    EXPECT_NEAR(xy, 10.0 * std::log10((1e1 + 1e4) / 2), 1e-3);
}

TEST_F(CircleTest, AnglesBeyondAFullTurnReadTheFullTurn) {
    float* spl = const_cast<float*>(solver.spl_half());
    // Levels of 0 to 50 dB in a repeating pattern, so that a wrong sample set would be likely to
    // change the mean.
    for (std::size_t h = 0; h < room.half_cells(); ++h) spl[h] = static_cast<float>(h % 11) * 5;
    float full = 0, huge = 0;
    ASSERT_EQ(solver.VerticalCircleEmissionXZ(&full, 4, 360), 0);
    ASSERT_EQ(solver.VerticalCircleEmissionXZ(&huge, 4, 1e9f), 0);
    // 1e9 degrees must read the same level as 360, and the result must be finite.
    EXPECT_EQ(huge, full);
    EXPECT_TRUE(std::isfinite(full));
}

// Without planting, the arc reads the SPL that the last Simulate wrote, which is the level at half
// cell (3, 4, 4).
TEST_F(CircleTest, ReadsTheLevelsOfTheLastRun) {
    Outputs out = OutputsFor(room);
    ASSERT_EQ(Simulate(solver, out), 0);
    float level = 0;
    EXPECT_EQ(solver.VerticalCircleEmissionXZ(&level, 4, 1), 0);
    EXPECT_NEAR(level, out.spl[room.half(3, 4, 4)], 1e-4f);
}

// --- Picture of the walls ----------------------------------------------------

uint32_t Read32(const std::vector<uint8_t>& b, std::size_t at) {
    // Little-endian read: bytes 0x36, 0x04, 0, 0 give 0x436 = 1078.
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
}
uint16_t Read16(const std::vector<uint8_t>& b, std::size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Cuts the grid at x2 = 2 into an 8-bit BMP with X1 pixels across and X3 rows. The 14-byte file
// header, the 40-byte info header and 256 palette entries of 4 bytes put the pixels at 54 + 1024 =
// 1078. Walls are 0, air is 127 and the centre is 255.
TEST(WallsPictureTest, SliceThroughTheDriverAsGreyBitmap) {
    Grid g;
    g.X1 = 6, g.X2 = 4, g.X3 = 5;
    g.N = 6 * 4 * 5;
    std::vector<uint8_t> walls(static_cast<std::size_t>(g.N), 0);
    auto wall = [&](int32_t i, int32_t j, int32_t k) {
        walls[static_cast<std::size_t>(g.at(i, j, k))] = 1;
    };
    const int32_t x1 = 2, x2 = 2, x3 = 3;
    // Both of these lie in slice x2 = 2, at pixel (1, row 0) and at pixel (5, row 4).
    wall(1, 2, 0);
    wall(5, 2, 4);
    wall(2, 2, 3); // the centre shows as the centre even on a wall
    wall(4, 1, 3); // another slice: not shown
    const std::vector<uint8_t> b = WallsPicture(g, walls.data(), x1, x2, x3);

    const uint32_t row = 8; // 6 pixels padded to 4 bytes
    // 8 bytes times 5 rows plus 1078 gives 1118 bytes in all.
    ASSERT_EQ(b.size(), row * 5 + 1078);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(Read32(b, 2), row * 5 + 1078);
    EXPECT_EQ(Read32(b, 6), 0u);
    EXPECT_EQ(Read32(b, 10), 1078u);
    // 40 is the size of the info header. Width 6 and height 5 follow X1 and X3, with 1 plane and 8
    // bits per pixel.
    EXPECT_EQ(Read32(b, 14), 40u);
    EXPECT_EQ(Read32(b, 18), 6u);
    EXPECT_EQ(Read32(b, 22), 5u);
    EXPECT_EQ(Read16(b, 26), 1);
    EXPECT_EQ(Read16(b, 28), 8);
    // Every remaining info-header field, bytes 30 to 53, is 0.
    for (std::size_t n = 30; n < 54; ++n) EXPECT_EQ(b[n], 0) << n;
    // Grey palette: entry n holds blue, green and red equal to n and a 0 reserved byte.
    for (std::size_t n = 0; n < 256; ++n) {
        EXPECT_EQ(b[54 + 4 * n], n);
        EXPECT_EQ(b[55 + 4 * n], n);
        EXPECT_EQ(b[56 + 4 * n], n);
        EXPECT_EQ(b[57 + 4 * n], 0);
    }
    // Rows from k = 0 at the bottom; padding bytes stay 0.
    const char* rows[] = {".#....", "......", "......", "..C...", ".....#"};
    for (std::size_t k = 0; k < 5; ++k)
        for (std::size_t i = 0; i < row; ++i) {
            const uint8_t pixel = b[1078 + k * row + i];
            const char want = i < 6 ? rows[k][i] : 'p';
            // 'p' marks a padding byte, which must be 0.
            const uint8_t expected = want == '#' ? 0 : want == '.' ? 127 : want == 'C' ? 255 : 0;
            EXPECT_EQ(pixel, expected) << "i " << i << " k " << k;
        }
}

TEST_F(ResultsTest, RunWritesThePictureOfItsWalls) {
    // The run writes its picture to the file named by TARVO_WALLS_BMP. The old value is restored
    // right after Simulate, before any assertion can return from the test.
    const std::string path = ::testing::TempDir() + "tarvo_results_walls.bmp";
    const char* old = std::getenv("TARVO_WALLS_BMP");
    const std::string saved = old ? old : "";
    // Removing the file first makes sure that what is read back came from this run.
    std::remove(path.c_str());
    ::setenv("TARVO_WALLS_BMP", path.c_str(), 1);

    SmallRoom room;
    ASSERT_NO_FATAL_FAILURE(Configure(solver, room));
    Outputs out = OutputsFor(room);
    const int32_t result = Simulate(solver, out);
    ::setenv("TARVO_WALLS_BMP", saved.c_str(), 1);
    ASSERT_EQ(result, 0);

    // Reads up to 2000 bytes and keeps only the count that was actually read. The picture of this
    // room is 1078 + 20 * 16 = 1398 bytes.
    std::vector<uint8_t> b(2000);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    b.resize(std::fread(b.data(), 1, b.size(), file));
    std::fclose(file);
    std::remove(path.c_str());

    const std::size_t row = 20;
    ASSERT_EQ(b.size(), 1078 + row * 16);
    auto pixel = [&](std::size_t i, std::size_t k) { return b[1078 + k * row + i]; };
    // The driver sits at (10, 8, 8), so its centre is pixel 10 in row 8. The 5 x 5 baffle covers
    // x3 = 6 to 10 in plane 10, so row 6 is wall and row 11 is air. Plane 9 is air in front of the
    // driver.
    EXPECT_EQ(pixel(10, 8), 255); // the diaphragm centre
    EXPECT_EQ(pixel(10, 6), 0);   // the baffle, two cells to the side
    EXPECT_EQ(pixel(10, 11), 127);
    EXPECT_EQ(pixel(9, 8), 127);
}

} // namespace
} // namespace tarvo::testing
