// A run plan for tests that drive the time loop directly: an X1 x X2 x X3
// grid of 1 cm cells at the solver's time step (Courant number squared 0.3,
// c = 340 m/s). The rest of the constants is the test's.
#pragma once

#include "engine.h"

#include <cmath>
#include <cstdint>

namespace tarvo::testing {

inline RunPlan LoopPlan(int32_t X1, int32_t X2, int32_t X3) {
    RunPlan plan;
    plan.g = Grid::Of(X1, X2, X3);
    RunConstants& c = plan.c;
    c.dx = 0.01f;
    c.dt = std::sqrt(c.dx * 0.3f * c.dx / 115600.0f);
    c.C2 = (c.dt * 340.0f) * (c.dt * 340.0f) / (c.dx * c.dx);
    c.S = std::sqrt(c.C2);
    return plan;
}

} // namespace tarvo::testing
