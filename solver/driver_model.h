// Lumped electro-mechanical model of the driver and its coupling to the air:
// derived mechanical values, the diaphragm disc, one time step of the driver
// and the impedance from the run's sums. All single precision on purpose: the
// results are defined by float rounding.
#pragma once

#include "grid.h"
#include "messages.h"
#include "tarvo.h"

#include <cstdint>

namespace tarvo {

inline constexpr float kPi = 3.1415925f;           // one ulp below float(pi), as the model uses it
inline constexpr float kRhoC2Litre = 145656000.0f; // 1000 * rho * c^2

// Derives Mms, Cms, Rms, BL and Radius from the Thiele-Small values in place.
// Invalid values send an ERROR and leave the record unchanged.
void DeriveFromTS(DriverParameters& d, Reporter& reporter);

// Disc radius in whole cells: the radius in cm converted and rounded half up.
int32_t DiscRadiusCells(float radius_cm, float num_grid_size);
// Cells of the disc (dj^2 + dk^2 <= R^2), and those with dj >= -1.
int32_t AreaInt(int32_t R);
int32_t AreaIntSym(int32_t R);

// Sums over every time step of a run, for the impedance; beside them the
// same sums over the run's second-last and last period alone (`tail`), which
// tell whether the impedance still changed at the end.
struct ImpedanceSums {
    float i_cos = 0, i_sin = 0, v_cos = 0, v_sin = 0;
    int64_t steps = 0;     // driver steps taken
    float tail[2][4] = {}; // i_cos, i_sin, v_cos, v_sin of each of the two periods
};

// Driver state of one run; all zero at its start.
struct DriverState {
    float x = 0, x_prev = 0, i = 0;
    float p_left = 0, p_right = 0;
};

// Constants of the driver for one run. The tail sums take steps tail_from to
// tail_split - 1 (the second-last period) and tail_split on (the last).
struct DriverConstants {
    float Re, Rg, Le, BL, Mms, Cms, Rms, Sd, area, dx, dt;
    int64_t tail_from = INT64_MAX, tail_split = INT64_MAX;
};

// One time step of the driver at generator voltage E; returns the pressure jump
// across the diaphragm and adds to the impedance sums.
float DriverDynamics(const DriverConstants& k, float E, float drive_cos, float drive_sin,
                     DriverState& s, ImpedanceSums& sums);

// Mean pressure over the disc in the planes x1 - 1 (left) and x1 + 1 (right).
void PressureRightLeft(const Grid& g, const float* field, int32_t x1, int32_t x2, int32_t x3,
                       int32_t R, float divisor, float& p_left, float& p_right);

// Impedance magnitude (ohm) and phase (degrees) from the sums.
void ImpedanceFromSums(const ImpedanceSums& s, float& magnitude, float& phase);

// How far the run's impedance is from settled, relative to the complex
// impedance of its last period Z_last: the larger of |Z_last - Z_before|
// (Z_before: the period before) and |Z_run - Z_last| (Z_run: the whole run's,
// which StartSimulation gives), over |Z_last|.
float ImpedanceTailChange(const ImpedanceSums& s);

} // namespace tarvo
