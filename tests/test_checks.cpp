// Checks of the driver record, the walls and the set-up that every run begins with.
#include "small_room.h"
#include "vorda.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tarvo::testing {
namespace {

using ChecksTest = SolverTest;

// --- Driver record ---------------------------------------------------------

struct DriverCase {
    // Shown as the case's printed name and used as its test name, so it must be unique within an
    // instantiation.
    const char* name;
    // Applied to SmallDriver() before the record is handed to the solver.
    std::function<void(DriverParameters&)> change;
    // A message kind, or -1 when the record must pass without any message.
    int32_t kind; // -1: no message
    // The exact text expected from the first finding. For errors it is also the expected error
    // text.
    const char* message;
};
// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const DriverCase& c, std::ostream* os) {
    *os << c.name;
}

// Combines the solver fixture with a DriverCase parameter; the three instantiations below supply
// the cases.
class DriverCheckTest : public SolverTest, public ::testing::WithParamInterface<DriverCase> {};

// SetDriver produces at most one message. The record is stored in full whatever is found, and only
// errors change the error text.
TEST_P(DriverCheckTest, ReportsOnlyTheFirstFindingAndStoresTheValues) {
    const DriverCase& c = GetParam();
    ASSERT_EQ(solver.Init(10, 10, 10, 0.01f, 0), 0);
    DriverParameters d = SmallDriver();
    c.change(d);
    SetDriver(solver, d);

    if (c.kind < 0) {
        EXPECT_TRUE(Messages().empty());
    } else {
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0].kind, c.kind);
        EXPECT_EQ(Messages()[0].text, c.message);
    }
    // Only errors become the error text; warnings leave it alone.
    EXPECT_EQ(ErrorText(), c.kind == TARVO_MSG_ERROR ? c.message : "No errors");

    // All 15 values are stored whatever the check found.
    DriverParameters back{};
    // Read back after a refused record too, to show the refusal stores the values anyway.
    solver.GetDriverParameters(&back);
    EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0);
}

// Gives each generated test a readable name such as Errors/DriverCheckTest.BL/BL.
std::string DriverCaseName(const ::testing::TestParamInfo<DriverCase>& info) {
    return info.param.name;
}

// Each case breaks its own value and the value checked next, and only the first is reported.
// Together the cases give the error order: BL, Re, Mms, Vas, Rms, Cms, Qes, Qms, Le. The last case
// pairs an implausible Re = 150 with an error in Le, and the error is the one reported, so every
// error check comes before the plausibility checks.
INSTANTIATE_TEST_SUITE_P(
    Errors, DriverCheckTest,
    ::testing::Values(
        // Each case also breaks the value tested next, which must go unreported.
        DriverCase{"BL", [](DriverParameters& d) { d.BL = 0, d.Re = 0; }, TARVO_MSG_ERROR,
                   "Error: driver.BL=0.0000"},
        DriverCase{"Re", [](DriverParameters& d) { d.Re = -1, d.Mms = 0; }, TARVO_MSG_ERROR,
                   "Error: driver.Re=-1.0000"},
        DriverCase{"Mms", [](DriverParameters& d) { d.Mms = 0, d.Vas = 0; }, TARVO_MSG_ERROR,
                   "Error: driver.Mms=0.0000"},
        DriverCase{"Vas", [](DriverParameters& d) { d.Vas = 0, d.Rms = 0; }, TARVO_MSG_ERROR,
                   "Error: driver.Vas=0.0000"},
        DriverCase{"Rms", [](DriverParameters& d) { d.Rms = -0.5f, d.Cms = 0; }, TARVO_MSG_ERROR,
                   "Error: driver.Rms=-0.5000"},
        DriverCase{"Cms", [](DriverParameters& d) { d.Cms = 0, d.Qes = 0; }, TARVO_MSG_ERROR,
                   "Error: driver.Cms=0.0000"},
        DriverCase{"Qes", [](DriverParameters& d) { d.Qes = 0, d.Qms = 0; }, TARVO_MSG_ERROR,
                   "Error: driver.Qes=0.0000"},
        DriverCase{"Qms", [](DriverParameters& d) { d.Qms = 0, d.Le = -1; }, TARVO_MSG_ERROR,
                   "Error: driver.Qms=0.0000"},
        DriverCase{"Le", [](DriverParameters& d) { d.Le = -0.001f; }, TARVO_MSG_ERROR,
                   "Error: driver.Le=-0.0010"},
        // An error outranks any implausible value.
        DriverCase{"ErrorBeforeStrange", [](DriverParameters& d) { d.Re = 150, d.Le = -1; },
                   TARVO_MSG_ERROR, "Error: driver.Le=-1.0000"}),
    DriverCaseName);

// The same pairing gives the order of the plausibility checks: Re, BL, Mms, Vas, Rms, Cms, Qms,
// Qes, Le. Each value lies just past the bound the Quiet case accepts; for example Re = 150 is
// above 100. These findings are warnings, so the error text stays "No errors".
INSTANTIATE_TEST_SUITE_P(
    Strange, DriverCheckTest,
    ::testing::Values(DriverCase{"Re", [](DriverParameters& d) { d.Re = 150, d.Vas = 3000; },
                                 TARVO_MSG_STRANGE, "Strange driver.Re=150.0000"},
                      DriverCase{"BL", [](DriverParameters& d) { d.BL = 60, d.Mms = 2000; },
                                 TARVO_MSG_STRANGE, "Strange driver.BL=60.0000"},
                      DriverCase{"Mms", [](DriverParameters& d) { d.Mms = 1001, d.Vas = 2001; },
                                 TARVO_MSG_STRANGE, "Strange driver.Mms=1001.0000"},
                      DriverCase{"Vas", [](DriverParameters& d) { d.Vas = 2500, d.Rms = 21; },
                                 TARVO_MSG_STRANGE, "Strange driver.Vas=2500.0000"},
                      DriverCase{"Rms", [](DriverParameters& d) { d.Rms = 25, d.Cms = 30; },
                                 TARVO_MSG_STRANGE, "Strange driver.Rms=25.0000"},
                      DriverCase{"Cms", [](DriverParameters& d) { d.Cms = 21, d.Qms = 51; },
                                 TARVO_MSG_STRANGE, "Strange driver.Cms=21.0000"},
                      DriverCase{"Qms", [](DriverParameters& d) { d.Qms = 60, d.Qes = 60; },
                                 TARVO_MSG_STRANGE, "Strange driver.Qms=60.0000"},
                      DriverCase{"Qes", [](DriverParameters& d) { d.Qes = 51, d.Le = 11; },
                                 TARVO_MSG_STRANGE, "Strange driver.Qes=51.0000"},
                      DriverCase{"Le", [](DriverParameters& d) { d.Le = 11; }, TARVO_MSG_STRANGE,
                                 "Strange driver.Le=11.0000"}),
    DriverCaseName);

// The bounds that pass with no message are Re 100, BL 50, Mms 1000, Vas 2000, Rms 20, Cms 20, Qms
// 50, Qes 50 and Le 10. So each check fires only above its bound, never at it.
INSTANTIATE_TEST_SUITE_P(Quiet, DriverCheckTest,
                         ::testing::Values(
                             // The limits themselves are plausible; Le = 0 is a valid driver.
                             DriverCase{"AtTheLimits",
                                        [](DriverParameters& d) {
                                            // Every value sits exactly at its plausibility bound.
                                            d.Re = 100, d.BL = 50, d.Mms = 1000, d.Vas = 2000,
                                            d.Rms = 20, d.Cms = 20;
                                            d.Qms = 50, d.Qes = 50, d.Le = 10;
                                        },
                                        -1, ""},
                             DriverCase{"LeZero", [](DriverParameters& d) { d.Le = 0; }, -1, ""},
                             // Values this check does not look at.
                             DriverCase{"Unexamined",
                                        [](DriverParameters& d) {
                                            // Negative, zero and out-of-grid values in fields that
                                            // SetDriver does not check produce no message.
                                            d.Sd = -1, d.Fs = 0, d.x1 = -5, d.x2 = 1000, d.x3 = -1,
                                            d.Radius = -3;
                                        },
                                        -1, ""}),
                         DriverCaseName);

// --- Walls -----------------------------------------------------------------

TEST_F(ChecksTest, WallsOtherThanZeroOrOneAreRefusedAndTheOldOnesKept) {
    // A 10 x 10 x 10 grid has 1000 wall bytes. A valid array with only index 17 set is stored
    // first as the reference.
    ASSERT_EQ(solver.Init(10, 10, 10, 0.01f, 0), 0);
    std::vector<uint8_t> kept(1000, 0);
    kept[17] = 1;
    solver.SetWalls(kept.data());
    ASSERT_TRUE(Messages().empty());

    // Bad bytes at the first index, a middle index and the last index, each with a different value
    // above 1.
    const std::pair<int32_t, uint8_t> bad[] = {{5, 2}, {0, 7}, {999, 255}};
    for (const auto& [index, value] : bad) {
        ClearMessages();
        std::vector<uint8_t> walls(1000, 1);
        walls[static_cast<std::size_t>(index)] = value;
        if (index < 999) walls[999] = 3; // a later bad byte goes unreported
        solver.SetWalls(walls.data());

        // The text has no space after "=", for example "walls is not 0 or 1 at index =5".
        const std::string message = "walls is not 0 or 1 at index =" + std::to_string(index);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0].kind, TARVO_MSG_ERROR);
        EXPECT_EQ(Messages()[0].text, message);
        EXPECT_EQ(ErrorText(), message);
        // The 9 fill shows whether GetWalls wrote every byte.
        std::vector<uint8_t> back(1000, 9);
        solver.GetWalls(back.data());
        // After each refusal the stored walls are still the earlier array with only index 17 set.
        EXPECT_EQ(back, kept);
    }
}

// --- Checks at the start of a run -----------------------------------------

struct RunCase {
    // Also the printed name and test name of the case.
    const char* name;
    // Applied to a default SmallRoom before Configure.
    std::function<void(SmallRoom&)> change;
    const char* message; // "" when the run must go ahead
};
void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

// Combines the solver fixture with a RunCase parameter for the Ranges and Passing instantiations.
class SimulationCheckTest : public SolverTest, public ::testing::WithParamInterface<RunCase> {};

std::string RunCaseName(const ::testing::TestParamInfo<RunCase>& p) {
    return p.param.name;
}

// A passing case must run to completion and report progress. A failing case must return -1 with
// exactly one error and no progress, which shows the start-of-run checks all finish before the
// first progress message.
TEST_P(SimulationCheckTest, FailsWithItsMessageOrRuns) {
    const RunCase& c = GetParam();
    SmallRoom room;
    c.change(room);
    // If Configure asserts internally, the test ends here instead of running a half-configured
    // solver.
    ASSERT_NO_FATAL_FAILURE(Configure(solver, room));
    Outputs out = OutputsFor(room);
    // Clears the set-up messages, so only the run's own messages are counted.
    ClearMessages();

    const int32_t result = Simulate(solver, out);
    const std::vector<Message> errors = TheRecorder().OfKind(TARVO_MSG_ERROR);
    if (*c.message == '\0') {
        EXPECT_EQ(result, 0);
        // The streamed text is evaluated only when the expectation fails, which means errors is
        // non-empty, so errors[0] exists.
        EXPECT_TRUE(errors.empty()) << errors[0].text;
        EXPECT_FALSE(TheRecorder().OfKind(TARVO_MSG_PROGRESS).empty());
    } else {
        EXPECT_EQ(result, -1);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, c.message);
        EXPECT_EQ(ErrorText(), c.message);
        EXPECT_TRUE(TheRecorder().OfKind(TARVO_MSG_PROGRESS).empty());
    }
}

// Driver at (10, 8, 8) in 20 x 16 x 16 cells; a radius of 2 cm is a disc of 2 cells.
INSTANTIATE_TEST_SUITE_P(
    Ranges, SimulationCheckTest,
    ::testing::Values(
        RunCase{"DriverRecord", [](SmallRoom& r) { r.driver.BL = 0, r.driver.x1 = 0; },
                "Error: driver.BL=0.0000"},
        RunCase{"EmptyGrid", [](SmallRoom& r) { r.X1 = 0; }, "Grid error:  idx=0 idy=16 idz=16"},
        RunCase{"OutsideLow", [](SmallRoom& r) { r.driver.x1 = 0; },
                "Driver is outside of the room:  driver.x1=0 driver.x2=8 driver.x3=8"},
        RunCase{"OutsideHigh", [](SmallRoom& r) { r.driver.x3 = 15; },
                "Driver is outside of the room:  driver.x1=10 driver.x2=8 driver.x3=15"},
        RunCase{"OutsideBeforeX1", [](SmallRoom& r) { r.driver.x2 = 15, r.driver.x1 = 2; },
                "Driver is outside of the room:  driver.x1=2 driver.x2=15 driver.x3=8"},
        RunCase{"X1Below3", [](SmallRoom& r) { r.driver.x1 = 2, r.Eo = 0; },
                "driver.x1<3: driver.x1 = 2 "},
        RunCase{"X2MinusR",
                [](SmallRoom& r) { r.driver.x2 = 1, r.driver.Radius = 2, r.driver.x1 = 18; },
                "driver.x2-R<0: driver.x2 = 1 R=2 "},
        RunCase{"X3MinusR", [](SmallRoom& r) { r.driver.x3 = 1, r.driver.Radius = 2; },
                "driver.x3-R<0: driver.x3 = 1 R=2 "},
        RunCase{"X1AboveLimit", [](SmallRoom& r) { r.driver.x1 = 18; },
                "driver.x1>idimX-3: driver.x1 = 18 idimX=20 "},
        RunCase{"X2PlusR", [](SmallRoom& r) { r.driver.x2 = 14, r.driver.Radius = 2; },
                "driver.x2+R>idimY-1: driver.x2 = 14 idimY=16 "},
        RunCase{"X3PlusR", [](SmallRoom& r) { r.driver.x3 = 14, r.driver.Radius = 2; },
                "driver.x3+R>idimZ-1: driver.x3 = 14 idimZ=16 "},
        // A negative cell size rounds the disc to 0 cells and reaches its own test.
        RunCase{"CellSize", [](SmallRoom& r) { r.cell = -0.01f; },
                "num_grid_size error:  num_grid_size=-0.0100 "},
        RunCase{"ZeroCellSize", [](SmallRoom& r) { r.cell = 0; },
                "num_grid_size error:  num_grid_size=0.0000 "},
        RunCase{"NoVoltage", [](SmallRoom& r) { r.Eo = 0, r.time_start = -1; },
                "Error, no input voltage: job.Eo=0"},
        RunCase{"StopBeforeStart",
                [](SmallRoom& r) { r.time_start = 0.002f, r.time_stop = 0.001f; },
                "job.time_stop<job.time_start:  time_stop=0.0010 time_start=0.0020 "},
        RunCase{"NegativeStart", [](SmallRoom& r) { r.time_start = -0.001f; },
                "job.time_start<0:  time_start=-0.0010 "},
        // NaN passes every comparison; a huge window would overflow the steps.
        RunCase{"NaNStop", [](SmallRoom& r) { r.time_stop = std::nanf(""); },
                "Error: job.time_stop=nan is not a finite number"},
        RunCase{"NaNVoltage", [](SmallRoom& r) { r.Eo = std::nanf(""); },
                "Error: job.Eo=nan is not a finite number"},
        RunCase{"InfiniteResistance",
                [](SmallRoom& r) { r.driver.Re = std::numeric_limits<float>::infinity(); },
                "Error: driver.Re=inf is not a finite number"},
        RunCase{"HugeWindow", [](SmallRoom& r) { r.time_stop = 1e30f; },
                "Error: job.time_stop=1e+30 needs more than 1e+15 steps"}),
    RunCaseName);

// Zero is the only voltage refused, and time_start == time_stop is accepted. On the boundaries, x1
// = 17 = 20 - 3 passes and x1 = 18 fails; x2 - R = 0 and x3 + R = 15 = idimZ - 1 also pass, so
// each range check uses a strict comparison.
INSTANTIATE_TEST_SUITE_P(
    Passing, SimulationCheckTest,
    ::testing::Values(RunCase{"NegativeVoltage", [](SmallRoom& r) { r.Eo = -1; }, ""},
                      RunCase{"EmptyWindow", [](SmallRoom& r) { r.time_start = r.time_stop; }, ""},
                      RunCase{"StrangeDriver", [](SmallRoom& r) { r.driver.Re = 150; }, ""},
                      // The nearest cells the range checks allow.
                      RunCase{"AtTheRangeLimits",
                              [](SmallRoom& r) {
                                  // The nearest cells the range checks allow: x2 - R = 2 - 2 = 0
                                  // and x3 + R = 13 + 2 = 15.
                                  r.driver.x1 = 3, r.driver.x2 = 2, r.driver.x3 = 13,
                                  r.driver.Radius = 2;
                              },
                              ""},
                      RunCase{"AtTheUpperX1Limit", [](SmallRoom& r) { r.driver.x1 = 17; }, ""}),
    RunCaseName);

// Only the start of the message is checked, because the printed R comes from a radius too large to
// fit in an int.
TEST_F(ChecksTest, RadiusBeyondAnyGridFailsTheFirstDiscCheck) {
    SmallRoom room;
    room.driver.Radius = 1e12f; // more cells than an int holds
    ASSERT_NO_FATAL_FAILURE(Configure(solver, room));
    Outputs out = OutputsFor(room);
    EXPECT_EQ(Simulate(solver, out), -1);
    EXPECT_EQ(ErrorText().rfind("driver.x2-R<0: driver.x2 = 8 R=", 0), 0u) << ErrorText();
}

// An implausible Re = 150 is reported as a STRANGE message, yet the run returns 0 and the error
// text stays "No errors".
TEST_F(ChecksTest, StrangeDriverIsReportedOnceAsAWarning) {
    SmallRoom room;
    room.driver.Re = 150;
    ASSERT_NO_FATAL_FAILURE(Configure(solver, room));
    ClearMessages();
    Outputs out = OutputsFor(room);
    ASSERT_EQ(Simulate(solver, out), 0);
    const std::vector<Message> strange = TheRecorder().OfKind(TARVO_MSG_STRANGE);
    ASSERT_FALSE(strange.empty());
    EXPECT_EQ(strange[0].text, "Strange driver.Re=150.0000");
    EXPECT_EQ(ErrorText(), "No errors");
}

// A driver the warnings let through but whose motion grows without bound (a
// 3000 l Vas on a 5 cm2 cone: Mms of 3e-8 kg): the run says so rather than
// handing over NaN fields as a result.
TEST_F(ChecksTest, ARunThatGrowsWithoutBoundEndsInAnError) {
    // Re = 150 and Vas = 3000 each pass with only a warning, yet together the run fails with the
    // instability text.
    SmallRoom room;
    room.driver.Re = 150;
    room.driver.Vas = 3000;
    ASSERT_NO_FATAL_FAILURE(Configure(solver, room));
    ClearMessages();
    Outputs out = OutputsFor(room);
    EXPECT_EQ(Simulate(solver, out), -1);
    EXPECT_FALSE(TheRecorder().OfKind(TARVO_MSG_STRANGE).empty());
    EXPECT_EQ(ErrorText(), tarvo::kUnstable);
}

// --- Diaphragm and walls around it -------------------------------------

class DiaphragmTest : public SolverTest {
protected:
    // Disc of 3 cells radius on a 9 x 9 baffle.
    DiaphragmTest() {
        // A 3-cell radius on a 9 x 9 baffle. BaffleWalls builds the wall array from these room
        // settings, and the tests then edit single cells of it.
        room.driver.Radius = 3.0f;
        room.baffle = 9;
        walls = BaffleWalls(room);
    }
    // Configures the room with the given walls, clears the set-up messages and returns the run's
    // result, 0 or -1.
    int32_t RunWith(const std::vector<uint8_t>& w) {
        Configure(solver, room, w);
        ClearMessages();
        Outputs out = OutputsFor(room);
        return Simulate(solver, out);
    }
    // Offsets are taken from the driver's centre cell. The returned reference edits `walls` in
    // place, so the change reaches the next RunWith(walls).
    uint8_t& Wall(int32_t di, int32_t dj, int32_t dk) {
        return walls[room.at(room.driver.x1 + di, room.driver.x2 + dj, room.driver.x3 + dk)];
    }
    // Requires exactly one error, with the same text as the error text.
    void ExpectFailure(const char* message) {
        const std::vector<Message> errors = TheRecorder().OfKind(TARVO_MSG_ERROR);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, message);
        EXPECT_EQ(ErrorText(), message);
    }

    SmallRoom room;
    std::vector<uint8_t> walls;
};

TEST_F(DiaphragmTest, MissingDiscCellIsNamedByItsOffset) {
    // (-3, 0) lies on the edge of a radius-3 disc. The message names the cell by its offset from
    // the centre, not by its grid position.
    Wall(0, -3, 0) = 0;
    EXPECT_EQ(RunWith(walls), -1);
    ExpectFailure("Enclosure error: wall must be drawn inside driver radius: j=-3 k=0");
}

TEST_F(DiaphragmTest, FirstMissingCellRowByRowIsReported) {
    // Rows along x2 are scanned first, cells along x3 within a row.
    Wall(0, 1, -2) = 0;
    // Two disc cells are missing, one in row j = 1 and one in row j = -1. Row j = -1 is scanned
    // first, so its cell is the one named.
    Wall(0, -1, 2) = 0;
    EXPECT_EQ(RunWith(walls), -1);
    ExpectFailure("Enclosure error: wall must be drawn inside driver radius: j=-1 k=2");
}

TEST_F(DiaphragmTest, CellsOutsideTheDiscAreNotPartOfIt) {
    // (2, 3) lies outside a disc of radius 3: no wall needed there, and a wall
    // beside it in the neighbouring planes is allowed.
    Wall(0, 2, 3) = 0;
    // (2, 3) lies outside the disc, since 2² + 3² = 13 > 9. Walls next to it in plane x1 - 1, and
    // at (-3, -2) in plane x1 + 1, are therefore allowed.
    Wall(-1, 2, 3) = 1;
    Wall(1, -3, -2) = 1;
    EXPECT_EQ(RunWith(walls), 0);
    EXPECT_TRUE(TheRecorder().OfKind(TARVO_MSG_ERROR).empty());
}

TEST_F(DiaphragmTest, WallsNextToTheDiscAreRefusedLeftFirst) {
    // A wall in plane x1 + 1 behind disc cell (3, 0) fails the run as "right".
    std::vector<uint8_t> right = walls;
    right[room.at(room.driver.x1 + 1, room.driver.x2 + 3, room.driver.x3)] = 1;
    EXPECT_EQ(RunWith(right), -1);
    ExpectFailure("Enclosure error: there is a wall right to driver");

    // Walls on both sides of the disc: the left one is reported, so the left plane is checked
    // before the right.
    Wall(-1, 0, -3) = 1;
    Wall(1, 0, 0) = 1;
    EXPECT_EQ(RunWith(walls), -1);
    ExpectFailure("Enclosure error: there is a wall left to driver");
}

// A radius of 0.3 cells rounds to a disc of the centre cell alone. The run passes with no client
// walls, and afterwards GetWalls shows that the solver itself set the centre (10, 8, 8) to 1.
TEST_F(ChecksTest, SingleCellDiscNeedsNoWallFromTheClient) {
    SmallRoom room;
    room.driver.Radius = 0.3f; // rounds to a disc of the centre cell alone
    const std::vector<uint8_t> none(room.cells(), 0);
    ASSERT_NO_FATAL_FAILURE(Configure(solver, room, none));
    Outputs out = OutputsFor(room);
    EXPECT_EQ(Simulate(solver, out), 0);

    std::vector<uint8_t> back(room.cells(), 9);
    solver.GetWalls(back.data());
    std::vector<uint8_t> expected = none;
    expected[room.at(10, 8, 8)] = 1;
    EXPECT_EQ(back, expected);
}

// The centre wall is written before the left-wall check fails, and it stays set after the failed
// run.
TEST_F(ChecksTest, CentreIsSetEvenWhenALaterCheckFails) {
    SmallRoom room;
    room.driver.Radius = 0.3f;
    std::vector<uint8_t> walls(room.cells(), 0);
    walls[room.at(9, 8, 8)] = 1; // left of the centre
    ASSERT_NO_FATAL_FAILURE(Configure(solver, room, walls));
    Outputs out = OutputsFor(room);
    EXPECT_EQ(Simulate(solver, out), -1);
    EXPECT_EQ(ErrorText(), "Enclosure error: there is a wall left to driver");

    std::vector<uint8_t> back(room.cells(), 9);
    solver.GetWalls(back.data());
    EXPECT_EQ(back[room.at(10, 8, 8)], 1);
}

// --- Trace of the checks and the wall picture ----------------------------

TEST_F(ChecksTest, TraceListsTheSetUpBeforeTheRangeChecks) {
    // Eo = 0 makes the run fail right after the trace list. The run produces 22 trace messages
    // followed by one error, 23 in all.
    SmallRoom room;
    room.trace_word = 0xFF;
    room.Eo = 0; // stops the run right after the list
    ASSERT_NO_FATAL_FAILURE(Configure(solver, room));
    ClearMessages();
    Outputs out = OutputsFor(room);
    ASSERT_EQ(Simulate(solver, out), -1);

    const char* expected[] = {"Grid:  idx=20 idy=16 idz=16",
                              "Driver pos:  driver.x1=10 driver.x2=8 driver.x3=8",
                              "driver.Mms=",
                              "driver.Cms=",
                              "driver.Rms=",
                              "driver.Vas=1.0000",
                              "driver.Fs=100.0000",
                              "driver.Re=6.0000",
                              "driver.Sd=0.0005",
                              "driver.Le=0.000000",
                              "driver.Radius=1.2616",
                              "driver.BL=",
                              "job.time_start=0.0005",
                              "job.time_stop=0.0020",
                              "job.down_sample_phase=1",
                              "job.down_sample_SPL=1",
                              "job.compensate_phase=0",
                              "job.Eo=0.0000",
                              "SymmetryCondition=0",
                              "job.Rg=0.0000",
                              "job.frequency=1000.0000",
                              "num_grid_size=0.0100"};
    // Messages() is held by reference; the assertions below only read it.
    const std::vector<Message>& m = Messages();
    ASSERT_EQ(m.size(), 23u);
    for (std::size_t n = 0; n < 22; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(m[n].kind, TARVO_MSG_TRACE);
        const std::string want = expected[n];
        // A label ending in "=" marks a derived value. Only its prefix and the count of decimals
        // are checked.
        if (want.back() == '=') {
            // Derived values: only the label and the digits after the point.
            ASSERT_EQ(m[n].text.rfind(want, 0), 0u) << m[n].text;
            // Counts the characters after the last dot: "driver.Mms=0.0012" has 4. Le's line is
            // compared whole, with its six decimals.
            EXPECT_EQ(m[n].text.size() - m[n].text.rfind('.') - 1, 4u) << m[n].text;
        } else {
            EXPECT_EQ(m[n].text, want);
        }
    }
    // The last message is the voltage error, which ends the run after the trace.
    EXPECT_EQ(m[22].kind, TARVO_MSG_ERROR);
}

// With Qms = 0, the driver error is the only message, even though tracing is enabled. So the
// driver record is checked before any trace line is written.
TEST_F(ChecksTest, DriverErrorComesBeforeTheTrace) {
    SmallRoom room;
    room.trace_word = 0x01;
    room.driver.Qms = 0;
    ASSERT_NO_FATAL_FAILURE(Configure(solver, room));
    ClearMessages();
    Outputs out = OutputsFor(room);
    ASSERT_EQ(Simulate(solver, out), -1);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, "Error: driver.Qms=0.0000");
}

// Points TARVO_WALLS_BMP at a file in the temporary directory named after the current test, so
// tests do not share a picture. The earlier value of the variable is saved and set back
// afterwards.
class WallsPictureFileTest : public SolverTest {
protected:
    void SetUp() override {
        SolverTest::SetUp();
        const char* old = std::getenv("TARVO_WALLS_BMP");
        saved_ = old ? old : "";
        path_ = ::testing::TempDir() + "tarvo_checks_walls_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bmp";
        // Removes any file left from an earlier run, so PictureExists reflects only this test.
        std::remove(path_.c_str());
        ::setenv("TARVO_WALLS_BMP", path_.c_str(), 1);
    }
    void TearDown() override {
        ::setenv("TARVO_WALLS_BMP", saved_.c_str(), 1);
        std::remove(path_.c_str());
    }
    // True when the file can be opened for reading.
    [[nodiscard]] bool PictureExists() const {
        std::FILE* f = std::fopen(path_.c_str(), "rb");
        if (f) std::fclose(f);
        return f != nullptr;
    }
    std::string path_, saved_;
};

// A negative time_start fails a range check before any picture is written.
TEST_F(WallsPictureFileTest, WrittenOnlyOnceTheRangeChecksPass) {
    SmallRoom room;
    room.time_start = -1;
    ASSERT_NO_FATAL_FAILURE(Configure(solver, room));
    Outputs out = OutputsFor(room);
    ASSERT_EQ(Simulate(solver, out), -1);
    EXPECT_FALSE(PictureExists());

    // A missing disc cell fails after the picture.
    room.time_start = 0;
    // All-zero walls leave the default disc without its cells, so the run passes the range checks
    // but fails afterwards.
    std::vector<uint8_t> walls(room.cells(), 0);
    ASSERT_NO_FATAL_FAILURE(Configure(solver, room, walls));
    // `out` is reused: the room's dimensions are unchanged, so its array sizes still fit.
    ASSERT_EQ(Simulate(solver, out), -1);
    EXPECT_TRUE(PictureExists());
}

} // namespace
} // namespace tarvo::testing
