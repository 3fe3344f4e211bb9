// The bundled sample: a 70 x 60 x 50 room of 1 cm cells with a 12 inch class
// woofer on a 29 x 29 cell baffle. Used by the demo, the tests and the benchmarks.
#pragma once

#include "tarvo.h"

#include <cstdint>
#include <vector>

namespace aurivo::sample {

struct Room {
    int32_t X1 = 70, X2 = 60, X3 = 50;
    float cell = 0.01f;
    DriverParameters driver{4.5f, 0.049f, 23.0f, 235.0f, 0.5f, 5.1f, 0.0f, 46, 30, 25,
                            0,    0,      0,     0,      0};
    int32_t baffle = 29;          // square plate of walls in the plane x1, centred on the driver
    float time_start = 0.01f;     // s
    float time_stop = 0.06f;      // s
    float Eo = 2.83f, Rg = 0.0f;  // V, ohm

    [[nodiscard]] int64_t cells() const { return int64_t{X1} * X2 * X3; }
    [[nodiscard]] int64_t half_cells() const { return int64_t{X1 / 2} * (X2 / 2) * (X3 / 2); }
};

// A room of the given size with the driver in the same relative place.
inline Room Scaled(int32_t X1, int32_t X2, int32_t X3) {
    Room r;
    r.X1 = X1;
    r.X2 = X2;
    r.X3 = X3;
    r.driver.x1 = X1 * 46 / 70;
    r.driver.x2 = X2 / 2;
    r.driver.x3 = X3 / 2;
    return r;
}

inline std::vector<uint8_t> Walls(const Room& r) {
    std::vector<uint8_t> w(static_cast<std::size_t>(r.cells()), 0);
    const int32_t half = r.baffle / 2;
    for (int32_t j = r.driver.x2 - half; j <= r.driver.x2 + half; ++j)
        for (int32_t k = r.driver.x3 - half; k <= r.driver.x3 + half; ++k)
            if (j >= 0 && j < r.X2 && k >= 0 && k < r.X3)
                w[(static_cast<std::size_t>(r.driver.x1) * r.X2 + j) * r.X3 + k] = 1;
    return w;
}

// Task words as SetTask takes them.
inline uint32_t Switches(bool compensate_phase, bool down_sample_SPL, bool down_sample_phase) {
    return (compensate_phase ? 0xFFu : 0u) | (down_sample_SPL ? 0xFF00u : 0u) |
           (down_sample_phase ? 0xFF0000u : 0u);
}

// Creates the grid, walls and driver on a solver object; returns false on failure.
inline bool Configure(iVorda* v, const Room& r, DriverParameters* completed = nullptr) {
    DriverParameters d = r.driver;
    v->GetDriverDataFromTS(&d);
    v->SetDriverParameters(d.Re, d.Sd, d.Fs, d.Vas, d.Qes, d.Qms, d.Le, d.x1, d.x2, d.x3, d.Mms,
                           d.Cms, d.Rms, d.BL, d.Radius);
    if (completed) *completed = d;
    if (v->Init(r.X1, r.X2, r.X3, r.cell, 0) != 0) return false;
    const std::vector<uint8_t> w = Walls(r);
    v->SetWalls(w.data());
    v->SetSideWallReflection(0, 0, 0, 0, 0, 0);
    v->SetSymmetry(0);
    return true;
}

} // namespace aurivo::sample
