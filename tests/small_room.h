// A small room for quick runs and the fixture the solver tests share: a solver
// object whose messages go to the process-wide recorder.
#pragma once

#include "driver_model.h"
#include "solver_fixture.h"
#include "tarvo.h"
#include "vorda.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tarvo::testing {

// A driver small enough for a 16 cell room: Sd 5 cm^2 gives a radius of
// 1.26 cm, a disc of one cell radius at 1 cm cells. Derived values filled in.
inline DriverParameters SmallDriver() {
    DriverParameters d{6.0f, 0.0005f, 100.0f, 1.0f, 0.5f, 3.0f, 0.0f, 10, 8, 8, 0, 0, 0, 0, 0};
    uint8_t stop = 0;
    Reporter quiet(nullptr, &stop);
    DeriveFromTS(d, quiet);
    return d;
}

// 20 x 16 x 16 cells of 1 cm; the driver sits on a square baffle in the plane x1.
// Its 124 time steps take well under a millisecond.
struct SmallRoom {
    int32_t X1 = 20, X2 = 16, X3 = 16;
    float cell = 0.01f;
    DriverParameters driver = SmallDriver();
    int32_t baffle = 5; // side of the square plate of walls around the driver
    float time_start = 0.0005f, time_stop = 0.002f, frequency = 1000.0f, Eo = 2.83f, Rg = 0.0f;
    uint32_t trace_word = 0;
    int32_t progress_step = 100;
    uint32_t switches = 0x010100; // SPL and phase at half resolution, no compensation

    [[nodiscard]] std::size_t cells() const {
        return static_cast<std::size_t>(X1) * static_cast<std::size_t>(X2) *
               static_cast<std::size_t>(X3);
    }
    [[nodiscard]] std::size_t half_cells() const {
        return static_cast<std::size_t>(X1 / 2) * static_cast<std::size_t>(X2 / 2) *
               static_cast<std::size_t>(X3 / 2);
    }
    [[nodiscard]] std::size_t at(int32_t i, int32_t j, int32_t k) const {
        return (static_cast<std::size_t>(i) * static_cast<std::size_t>(X2) +
                static_cast<std::size_t>(j)) *
                   static_cast<std::size_t>(X3) +
               static_cast<std::size_t>(k);
    }
    [[nodiscard]] std::size_t half(int32_t i, int32_t j, int32_t k) const {
        return (static_cast<std::size_t>(i) * static_cast<std::size_t>(X2 / 2) +
                static_cast<std::size_t>(j)) *
                   static_cast<std::size_t>(X3 / 2) +
               static_cast<std::size_t>(k);
    }
};

// The baffle: a square plate of walls in the plane x1, centred on the driver.
inline std::vector<uint8_t> BaffleWalls(const SmallRoom& r) {
    std::vector<uint8_t> w(r.cells(), 0);
    const int32_t half = r.baffle / 2;
    for (int32_t j = r.driver.x2 - half; j <= r.driver.x2 + half; ++j)
        for (int32_t k = r.driver.x3 - half; k <= r.driver.x3 + half; ++k)
            if (j >= 0 && j < r.X2 && k >= 0 && k < r.X3 && r.driver.x1 >= 0 && r.driver.x1 < r.X1)
                w[r.at(r.driver.x1, j, k)] = 1;
    return w;
}

inline void SetDriver(iVorda& v, const DriverParameters& d) {
    v.SetDriverParameters(d.Re, d.Sd, d.Fs, d.Vas, d.Qes, d.Qms, d.Le, d.x1, d.x2, d.x3, d.Mms,
                          d.Cms, d.Rms, d.BL, d.Radius);
}

inline void SetTask(iVorda& v, const SmallRoom& r) {
    v.SetTask(r.time_start, r.time_stop, r.frequency, r.Eo, r.Rg, r.trace_word, r.progress_step,
              r.switches);
}

// Grid, walls, driver, faces, symmetry and task, as the program sets them up.
inline void Configure(iVorda& v, const SmallRoom& r, const std::vector<uint8_t>& walls) {
    SetDriver(v, r.driver);
    ASSERT_EQ(v.Init(r.X1, r.X2, r.X3, r.cell, 0), 0);
    v.SetWalls(walls.data());
    v.SetSideWallReflection(0, 0, 0, 0, 0, 0);
    v.SetSymmetry(0);
    ASSERT_EQ(v.ResetSolver(), 0);
    SetTask(v, r);
}
inline void Configure(iVorda& v, const SmallRoom& r) {
    Configure(v, r, BaffleWalls(r));
}

struct Outputs {
    std::vector<float> pressure, spl, phase;
};

// Buffers sized as the task's down-sample switches ask.
inline Outputs OutputsFor(const SmallRoom& r) {
    const bool spl_half = ((r.switches >> 8) & 0xFF) != 0;
    const bool phase_half = ((r.switches >> 16) & 0xFF) != 0;
    // At least one element, so that even an empty grid gets real pointers.
    auto buffer = [](std::size_t n) { return std::vector<float>(n == 0 ? 1 : n); };
    return {buffer(r.cells()), buffer(spl_half ? r.half_cells() : r.cells()),
            buffer(phase_half ? r.half_cells() : r.cells())};
}

inline int32_t Simulate(iVorda& v, Outputs& out) {
    return v.StartSimulation(out.pressure.data(), out.spl.data(), out.phase.data());
}

// A fresh solver per test, its messages recorded from the start.
class SolverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Runs write a picture of the walls; keep it out of the home folder when
        // the binary is started by hand.
        if (std::getenv("TARVO_WALLS_BMP") == nullptr) {
            const std::string path = ::testing::TempDir() + "tarvo_walls.bmp";
            ::setenv("TARVO_WALLS_BMP", path.c_str(), 1);
        }
    }
    void SetUp() override {
        Recorder& r = TheRecorder();
        r.Clear();
        r.stop_at_progress = 0;
        solver.SetOnChangeState(RecordingCallback);
    }

    [[nodiscard]] std::string ErrorText() {
        char text[TARVO_TEXT_SIZE];
        solver.GetErrorText(text);
        return text;
    }
    [[nodiscard]] static const std::vector<Message>& Messages() { return TheRecorder().messages; }
    static void ClearMessages() { TheRecorder().Clear(); }

    Vorda solver;
};

} // namespace tarvo::testing
