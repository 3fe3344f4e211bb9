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

// Sums over every time step of a run, for the impedance.
struct ImpedanceSums {
    float i_cos = 0, i_sin = 0, v_cos = 0, v_sin = 0;
};

// Driver state of one run; all zero at its start.
struct DriverState {
    float x = 0, x_prev = 0, i = 0;
    float p_left = 0, p_right = 0;
};

// Constants of the driver for one run.
struct DriverConstants {
    float Re, Rg, Le, BL, Mms, Cms, Rms, Sd, area, dx, dt;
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

} // namespace tarvo
