// The time loop of one run. See README.md in this folder for the layout of a
// step and the threading contract.
#pragma once

#include "broadband.h"
#include "driver_model.h"
#include "grid.h"
#include "messages.h"
#include "tarvo.h"

#include <cstdint>
#include <vector>

namespace tarvo {

// Constants of one run, fixed before the first step.
struct RunConstants {
    float dx = 0, dt = 0, C2 = 0, S = 0, omega = 0, amplitude = 0, time_start = 0;
    int64_t Nsteps = 0;
    int32_t M = 0;
    int32_t w = 0, s = 0; // first wall plane, first plane updated with wall tests
    int32_t R = 0;        // disc radius in cells (rounded)
    float Rd = 0;         // disc radius in cells (not rounded), for the drive cells
    int32_t A = 0, As = 0;
    int32_t x1 = 0, x2 = 0, x3 = 0;
    bool symmetry = false;
    bool trace = false;
    int32_t progress_step = 1;
    float reflection[6] = {};
    // Faces (x1 low, x1 high, x2 low, ...) that are walls: every cell of such a
    // face, not only its edges, takes the first-order rule with its
    // reflection[] weight (1: the inner neighbour's value, a rigid wall).
    bool face_wall[6] = {};
    DriverConstants driver{};
    // From this step on (checked every 64 steps) the run goes on with one
    // thread, as it does by itself when its team waits more than it works.
    // Negative: only then. For tests of that switch.
    int64_t single_thread_from = -1;
    // Threads of the loop; 0: the OpenMP default (OMP_NUM_THREADS, else all cores).
    int32_t threads = 0;
    // Steps per wavefront of the blocked loop; 0: chosen from the grid, 1: the
    // plain loop (one barrier per step).
    int32_t block_steps = 0;
};

// Cells of one row of the planes x1 - 1 and x1 + 1 that feel the diaphragm.
struct DriveSpan {
    int32_t j, k0, k1; // inclusive, clipped to the updated cells
};

// Read-only data of a run, prepared once from the walls.
struct RunPlan {
    Grid g;
    RunConstants c;
    int32_t J = 0; // last updated row: X2 - 2, or x2 with the symmetry plane
    // Per row (i, j): 1 when its update must consult the walls (a wall among the
    // neighbours of any of its cells in a plane i >= s), else 0.
    std::vector<uint8_t> row_walled;
    std::vector<DriveSpan> drive;
};

// The weight w of the wall rule of a face,
//     p_b' = (1 - w) (p_b + S (p_i - p_b)) + w p_i'
// (p_i the inner neighbour, ' the new level), that reflects a plane wave at
// normal incidence with the factor R at low frequency: the rule reflects
// w / (w + 2 S (1 - w)), solved for w. 0 and 1 map to themselves.
float FaceWallWeight(float R, float S);

// Lowest plane of lo .. hi - 1 (hi < 0: the last plane) holding a wall cell;
// 3 when there is none. walls is indexed as the whole grid.
int32_t FirstWallPlane(const Grid& g, const uint8_t* walls, int32_t lo = 0, int32_t hi = -1);

// Fills the plan's row table and drive spans from the constants and walls.
// Only the planes lo .. hi - 1 of walls are read (hi < 0: the last plane): a
// slab of the grid holds no others, and its rows need no others.
void PrepareRunPlan(RunPlan& plan, const uint8_t* walls, int32_t lo = 0, int32_t hi = -1);

// Arrays the loop works on (owned by the solver object).
struct LoopFields {
    float* pressure_a;
    float* pressure_b;
    float* cos_h;
    float* sin_h;
    const uint8_t* walls;
    // A broadband run: drive pulse and sums instead of sine and quadrature.
    BroadbandRun* broadband = nullptr;
};

// Driver-side state that outlives the loop.
struct LoopDriver {
    DriverState state;
    ImpedanceSums* sums;
    float* drive_cos;
    float* drive_sin;
};

// Runs the steps 0 .. Nsteps-1 (or up to a stop request, or a broadband run's
// decay) and returns the number of steps run. Threads: OpenMP, as many as the
// caller's OpenMP setting; the output does not depend on them.
int64_t RunTimeLoop(const RunPlan& plan, LoopFields f, LoopDriver& drv, Reporter& reporter);

// The planes first .. end - 1 of the grid, run by one solver object while
// others run the rest; each step's boundary planes go to the neighbours
// through the caller's link (see TarvoSlabLink in tarvo.h).
struct Slab {
    int32_t first = 0, end = 0;
    int32_t halo = 1; // planes held of each neighbour
    const TarvoSlabLink* link = nullptr;
    bool stopped = false; // out: the slabs agreed to stop (this one asked or another)
};

// The time loop of a slab, step for step the same arithmetic as RunTimeLoop's.
// The arrays of f are indexed as the whole grid's (only the slab's planes and
// its halo planes are touched). Returns the number of steps run, or -1 when
// the link failed (the run is then no result).
int64_t RunSlabLoop(const RunPlan& plan, LoopFields f, LoopDriver& drv, Reporter& reporter,
                    Slab& slab);

} // namespace tarvo
