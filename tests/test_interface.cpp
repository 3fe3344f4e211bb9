// The solver object's lifecycle and the plain set/get operations of its interface.
#include "small_room.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace tarvo::testing {
namespace {

using InterfaceTest = SolverTest;

// No message reaches the recorder after the refused null, so the -1 still replaces the callback
// installed just before. Only the error text records the failing Init.
TEST_F(InterfaceTest, NullCallbackIsRefusedAndSilencesTheSolver) {
    EXPECT_EQ(solver.SetOnChangeState(RecordingCallback), 0);
    EXPECT_EQ(solver.SetOnChangeState(nullptr), -1);

    // A failing Init would send an ERROR; with no callback it only keeps the text.
    EXPECT_EQ(solver.Init(10, 20, 31, 0.01f, 0), -1);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(ErrorText(),
              " Error: Grid dimensions must be divisible on 2:  X1=10  X2=20  X3=31  ");
}

// A new object reports an empty text. Only a successful Init writes "No errors", and each later
// successful Init writes it again.
TEST_F(InterfaceTest, ErrorTextIsEmptyUntilWrittenAndNoErrorsAfterInit) {
    EXPECT_EQ(ErrorText(), "");
    ASSERT_EQ(solver.Init(10, 10, 10, 0.01f, 0), 0);
    EXPECT_EQ(ErrorText(), "No errors");

    // A failure replaces it, the next good Init restores it.
    EXPECT_EQ(solver.Init(11, 10, 10, 0.01f, 0), -1);
    EXPECT_NE(ErrorText(), "No errors");
    ASSERT_EQ(solver.Init(10, 10, 10, 0.01f, 0), 0);
    EXPECT_EQ(ErrorText(), "No errors");
}

// A grid that Init must refuse, with the exact text it must both send and keep.
struct BadGrid {
    int32_t X1, X2, X3;
    const char* message;
};
// Lets gtest name each parameter by its dimensions in failure output instead of dumping its bytes.
void PrintTo(const BadGrid& c, std::ostream* os) {
    *os << c.X1 << " x " << c.X2 << " x " << c.X3;
}

class InitFailureTest : public SolverTest, public ::testing::WithParamInterface<BadGrid> {};

// Trace is off on a new object, so the single message must be the ERROR, and its text equals the
// kept error text.
TEST_P(InitFailureTest, FailsKeepsTheTextAndReportsOnce) {
    const BadGrid& c = GetParam();
    EXPECT_EQ(solver.Init(c.X1, c.X2, c.X3, 0.01f, 0), -1);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].kind, TARVO_MSG_ERROR);
    EXPECT_EQ(Messages()[0].text, c.message);
    EXPECT_EQ(ErrorText(), c.message);
}

// Each odd dimension is tried in turn, and -3 counts as odd. The even cases pass the parity check
// and fail at allocation: 2000 cubed is 8e9 cells, beyond 2147483647, and -2 gives a negative
// count.
INSTANTIATE_TEST_SUITE_P(
    Grids, InitFailureTest,
    ::testing::Values(
        BadGrid{10, 20, 31,
                " Error: Grid dimensions must be divisible on 2:  X1=10  X2=20  X3=31  "},
        BadGrid{11, 20, 30,
                " Error: Grid dimensions must be divisible on 2:  X1=11  X2=20  X3=30  "},
        BadGrid{10, 21, 30,
                " Error: Grid dimensions must be divisible on 2:  X1=10  X2=21  X3=30  "},
        BadGrid{-3, 4, 4, " Error: Grid dimensions must be divisible on 2:  X1=-3  X2=4  X3=4  "},
        // Even but too many cells for the 32-bit cell count, or negative.
        BadGrid{2000, 2000, 2000, "Init memory allocation error"},
        BadGrid{-2, 4, 4, "Init memory allocation error"}));

// A parity failure happens before anything is freed: the 20 x 16 x 16 grid and its walls survive.
// back is filled with 7, so any entry GetWalls did not write would differ.
TEST_F(InterfaceTest, OddDimensionsKeepThePreviousGridAndArrays) {
    ASSERT_EQ(solver.Init(20, 16, 16, 0.01f, 0), 0);
    std::vector<uint8_t> walls(20 * 16 * 16, 0);
    walls[123] = 1;
    solver.SetWalls(walls.data());

    EXPECT_EQ(solver.Init(10, 20, 31, 0.01f, 0), -1);
    int32_t X1 = 0, X2 = 0, X3 = 0;
    solver.GetDimentions(&X1, &X2, &X3);
    EXPECT_EQ(X1, 20);
    EXPECT_EQ(X2, 16);
    EXPECT_EQ(X3, 16);
    std::vector<uint8_t> back(walls.size(), 7);
    solver.GetWalls(back.data());
    EXPECT_EQ(back, walls);
}

// Unlike the parity failure, an allocation failure leaves the earlier 10 x 10 x 10 arrays gone,
// and ResetSolver then reports a missing Init.
TEST_F(InterfaceTest, FailedAllocationLeavesNoArrays) {
    ASSERT_EQ(solver.Init(10, 10, 10, 0.01f, 0), 0);
    EXPECT_EQ(solver.Init(2000, 2000, 2000, 0.01f, 0), -1);
    ClearMessages();
    EXPECT_EQ(solver.ResetSolver(), -1);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, "Error: ResetSolver called before a successful Init");
}

// Growing from 1000 to 5760 cells must reallocate. Setting the last wall byte (index 5759) checks
// that SetWalls and GetWalls cover the whole new array.
TEST_F(InterfaceTest, InitWithOtherDimensionsReallocates) {
    ASSERT_EQ(solver.Init(10, 10, 10, 0.01f, 0), 0);
    ASSERT_EQ(solver.Init(20, 16, 18, 0.01f, 0), 0);
    int32_t X1 = 0, X2 = 0, X3 = 0;
    solver.GetDimentions(&X1, &X2, &X3);
    EXPECT_EQ(X1, 20);
    EXPECT_EQ(X2, 16);
    EXPECT_EQ(X3, 18);
    // The whole larger wall array must fit (a sanitizer build sees an overrun).
    std::vector<uint8_t> walls(20 * 16 * 18, 0);
    walls.back() = 1;
    solver.SetWalls(walls.data());
    std::vector<uint8_t> back(walls.size(), 9);
    solver.GetWalls(back.data());
    EXPECT_EQ(back, walls);
    EXPECT_EQ(ErrorText(), "No errors");
}

// Operations that need the arrays, called on an object without them.
struct ArrayOperation {
    const char* name;
    std::function<int32_t(iVorda&)> call; // result, 0 for operations without one
    // The value call must return.
    int32_t result;
    // The exact text of the single ERROR message, which is also the kept error text.
    const char* message;
};

// The buffers are static so the capture-less lambdas can name them and they outlive this call.
std::vector<ArrayOperation> ArrayOperations() {
    static float out[8];
    static uint8_t walls[8];
    static float level;
    return {
        {"ResetSolver", [](iVorda& v) { return v.ResetSolver(); }, -1,
         "Error: ResetSolver called before a successful Init"},
        {"SetWalls",
         [](iVorda& v) {
             v.SetWalls(walls);
             return 0;
         },
         0, "Error: SetWalls called before a successful Init"},
        {"GetWalls",
         [](iVorda& v) {
             v.GetWalls(walls);
             return 0;
         },
         0, "Error: GetWalls called before a successful Init"},
        {"StartSimulation", [](iVorda& v) { return v.StartSimulation(out, out, out); }, -1,
         "Error: StartSimulation called before a successful Init"},
        {"VerticalCircleEmissionXZ",
         [](iVorda& v) { return v.VerticalCircleEmissionXZ(&level, 3, 30); }, -1,
         "Error: VerticalCircleEmission called before a successful Init"},
        {"VerticalCircleEmissionXY",
         [](iVorda& v) { return v.VerticalCircleEmissionXY(&level, 3, 30); }, -1,
         "Error: VerticalCircleEmission called before a successful Init"},
    };
}

// Round 0 runs on a new object, round 1 after Init and deInit. The same messages in both rounds
// show that deInit leaves the object without arrays, as before Init.
TEST_F(InterfaceTest, OperationsNeedingArraysFailBeforeInitAndAfterDeInit) {
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            ASSERT_EQ(solver.Init(10, 10, 10, 0.01f, 0), 0);
            EXPECT_EQ(solver.deInit(), 0);
        }
        for (const ArrayOperation& op : ArrayOperations()) {
            SCOPED_TRACE(std::string(op.name) + (round == 0 ? " before Init" : " after deInit"));
            // Each operation must send exactly one message, so earlier ones are cleared first.
            ClearMessages();
            EXPECT_EQ(op.call(solver), op.result);
            ASSERT_EQ(Messages().size(), 1u);
            EXPECT_EQ(Messages()[0].kind, TARVO_MSG_ERROR);
            EXPECT_EQ(Messages()[0].text, op.message);
            EXPECT_EQ(ErrorText(), op.message);
        }
    }
}

// Before Init, GetWalls sends its error and leaves the caller's bytes at 5.
TEST_F(InterfaceTest, GetWallsBeforeInitLeavesTheBufferAlone) {
    uint8_t walls[4] = {5, 5, 5, 5};
    solver.GetWalls(walls);
    for (uint8_t w : walls) EXPECT_EQ(w, 5);
}

// SetSymmetry keeps bits 0 to 7 only, so 0x12345678 is stored as 0x78 and 0x100 as 0.
TEST_F(InterfaceTest, SymmetryKeepsTheLowByteOfTheWord) {
    const std::pair<uint32_t, uint8_t> cases[] = {
        {0xFFFFFFFFu, 0xFF}, {0x100u, 0}, {1u, 1}, {0x12345678u, 0x78}, {0u, 0}};
    for (const auto& [word, stored] : cases) {
        solver.SetSymmetry(word);
        // 0xAA differs from every expected value, so a GetSymmetry that wrote nothing would fail.
        uint8_t back = 0xAA;
        solver.GetSymmetry(&back);
        EXPECT_EQ(back, stored) << std::hex << word;
    }
}

// Six different factors show that GetSideWallReflection returns each one in the argument position
// it was set from.
TEST_F(InterfaceTest, SideWallReflectionKeepsTheFaceOrder) {
    solver.SetSideWallReflection(0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f);
    float r[6] = {};
    solver.GetSideWallReflection(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5]);
    EXPECT_EQ(r[0], 0.1f);
    EXPECT_EQ(r[1], 0.2f);
    EXPECT_EQ(r[2], 0.3f);
    EXPECT_EQ(r[3], 0.4f);
    EXPECT_EQ(r[4], 0.5f);
    EXPECT_EQ(r[5], 0.6f);
}

// Only the low byte of the trace word is kept (0xABCDEF01 gives 0x01). The switch word is split
// byte by byte: 0x11 to compensate_phase, 0x22 to down_sample_SPL, 0x33 to down_sample_phase, and
// 0x44 is dropped.
TEST_F(InterfaceTest, TaskWordsMapToTheRecordAndPaddingStaysUntouched) {
    solver.SetTask(0.01f, 0.06f, 200.0f, 2.83f, 0.5f, 0xABCDEF01u, 7, 0x44332211u);
    Task t;
    // Filling with 0x5A shows which bytes GetTask writes: padding bytes 21 to 23 and 31 must keep
    // it, so fields are copied one by one, not the whole record.
    std::memset(&t, 0x5A, sizeof t);
    solver.GetTask(&t);
    EXPECT_EQ(t.time_start, 0.01f);
    EXPECT_EQ(t.time_stop, 0.06f);
    EXPECT_EQ(t.frequency, 200.0f);
    EXPECT_EQ(t.Eo, 2.83f);
    EXPECT_EQ(t.Rg, 0.5f);
    EXPECT_EQ(t.trace, 0x01);
    EXPECT_EQ(t.progress_step, 7);
    EXPECT_EQ(t.compensate_phase, 0x11);
    EXPECT_EQ(t.down_sample_SPL, 0x22);
    EXPECT_EQ(t.down_sample_phase, 0x33);

    unsigned char bytes[sizeof(Task)];
    std::memcpy(bytes, &t, sizeof t);
    for (std::size_t padding : {21u, 22u, 23u, 31u}) EXPECT_EQ(bytes[padding], 0x5A) << padding;
}

// 0x00FFFFFF sets all three switch bytes to 0xFF. Init then clears only compensate_phase and
// leaves the down-sampling bytes and progress_step as set.
TEST_F(InterfaceTest, NewObjectTaskDefaultsAndInitClearsCompensation) {
    Task t{};
    solver.GetTask(&t);
    EXPECT_EQ(t.trace, 0);
    EXPECT_EQ(t.progress_step, 100);
    EXPECT_EQ(t.compensate_phase, 0);
    EXPECT_EQ(t.down_sample_SPL, 1);
    EXPECT_EQ(t.down_sample_phase, 1);

    solver.SetTask(0, 0.01f, 100, 1, 0, 0, 5, 0x00FFFFFFu);
    ASSERT_EQ(solver.Init(10, 10, 10, 0.01f, 0), 0);
    solver.GetTask(&t);
    EXPECT_EQ(t.compensate_phase, 0);
    EXPECT_EQ(t.down_sample_SPL, 0xFF);
    EXPECT_EQ(t.down_sample_phase, 0xFF);
    EXPECT_EQ(t.progress_step, 5);
}

// With trace off, a successful Init sends nothing. Trace word 0xFF turns on two TRACE messages:
// the call with its dimensions, then the success message.
TEST_F(InterfaceTest, InitTracesItsCallAndSuccessOnlyWithTraceOn) {
    ASSERT_EQ(solver.Init(10, 12, 14, 0.01f, 0), 0);
    EXPECT_TRUE(Messages().empty());

    solver.SetTask(0, 0.01f, 100, 1, 0, 0xFFu, 100, 0x010100u);
    ASSERT_EQ(solver.Init(10, 12, 14, 0.01f, 0), 0);
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[0].kind, TARVO_MSG_TRACE);
    EXPECT_EQ(Messages()[0].text, "Init called with X1=10  X2=12  X3=14  ");
    EXPECT_EQ(Messages()[1].kind, TARVO_MSG_TRACE);
    EXPECT_EQ(Messages()[1].text, "Init: \xCE\xCA");

    // A failing Init traces its call, then the error, and no success.
    ClearMessages();
    // X3 = 15 is odd: the call is traced, the ERROR follows, and no success trace comes after it.
    EXPECT_EQ(solver.Init(10, 12, 15, 0.01f, 0), -1);
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[0].text, "Init called with X1=10  X2=12  X3=15  ");
    EXPECT_EQ(Messages()[1].kind, TARVO_MSG_ERROR);
}

// The vectors and impedances are compared for exact equality, so after ResetSolver a second run
// must repeat the first one bit for bit.
TEST_F(InterfaceTest, ResetSolverMakesARunRepeatable) {
    SmallRoom room;
    ASSERT_NO_FATAL_FAILURE(Configure(solver, room));
    Outputs first = OutputsFor(room), second = OutputsFor(room), third = OutputsFor(room);
    float z1 = 0, p1 = 0, z2 = 0, p2 = 0, z3 = 0, p3 = 0;

    ASSERT_EQ(Simulate(solver, first), 0);
    solver.GetImpedance(&z1, &p1);
    ASSERT_EQ(solver.ResetSolver(), 0);
    ASSERT_EQ(Simulate(solver, second), 0);
    solver.GetImpedance(&z2, &p2);
    EXPECT_EQ(first.pressure, second.pressure);
    EXPECT_EQ(first.spl, second.spl);
    EXPECT_EQ(first.phase, second.phase);
    EXPECT_EQ(z1, z2);
    EXPECT_EQ(p1, p2);

    // Without the reset the run goes on from the last fields and sums.
    ASSERT_EQ(Simulate(solver, third), 0);
    solver.GetImpedance(&z3, &p3);
    EXPECT_NE(first.pressure, third.pressure);
    EXPECT_NE(z1, z3);
}

// A finite, positive impedance after a run shows that the later NaN comes from the reset, not from
// a run that never produced one.
TEST_F(InterfaceTest, ImpedanceIsNotANumberAfterReset) {
    SmallRoom room;
    ASSERT_NO_FATAL_FAILURE(Configure(solver, room));
    Outputs out = OutputsFor(room);
    ASSERT_EQ(Simulate(solver, out), 0);
    float z = 0, phase = 0;
    solver.GetImpedance(&z, &phase);
    EXPECT_TRUE(std::isfinite(z));
    EXPECT_GT(z, 0.0f);

    ASSERT_EQ(solver.ResetSolver(), 0);
    solver.GetImpedance(&z, &phase);
    EXPECT_TRUE(std::isnan(z));
}

TEST_F(InterfaceTest, MissingOutputBufferIsRefusedBeforeTheRun) {
    SmallRoom room;
    // Switch word 0 asks for full-resolution SPL and phase, so neither of those buffers can be
    // omitted.
    room.switches = 0; // SPL and phase at full resolution: both buffers required
    ASSERT_NO_FATAL_FAILURE(Configure(solver, room));
    Outputs out = OutputsFor(room);
    const char* message = "Error: StartSimulation called without an output buffer";
    struct Case {
        float *pressure, *spl, *phase;
    };
    // Each case leaves out exactly one of the three buffers. Every case must be refused before the
    // run starts, with the same single ERROR.
    const Case cases[] = {{nullptr, out.spl.data(), out.phase.data()},
                          {out.pressure.data(), nullptr, out.phase.data()},
                          {out.pressure.data(), out.spl.data(), nullptr}};
    for (const Case& c : cases) {
        ClearMessages();
        EXPECT_EQ(solver.StartSimulation(c.pressure, c.spl, c.phase), -1);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0].kind, TARVO_MSG_ERROR);
        EXPECT_EQ(Messages()[0].text, message);
        EXPECT_EQ(ErrorText(), message);
    }
}

} // namespace
} // namespace tarvo::testing
