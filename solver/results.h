// Turning the quadrature sums of a run into SPL and phase fields, and the
// outputs handed to the caller.
#pragma once

#include "grid.h"

#include <cstdint>

namespace tarvo {

// Outer faces of an A x B x C array become linear extrapolations of the two
// layers inside them: faces along the first axis, then the third, then the
// second. An axis shorter than 3 cells has nothing to extrapolate from.
// Only the layers i0 .. i1 - 1 of the first axis are written (a slab of the
// array: f is still indexed as the whole), and read with the two beyond an end.
void ExtrapolateFaces(float* f, int64_t A, int64_t B, int64_t C, int64_t i0 = 0,
                      int64_t i1 = -1);

struct ResultInputs {
    int32_t M = 0;     // half the number of steps of the averaging window
    float dx = 0;      // cell edge
    float omega = 0;   // angular drive frequency
    int32_t x1 = 0, x2 = 0, x3 = 0;
    bool compensate_phase = false;
};

// cos_h, sin_h: the sums of the run (overwritten by their means); p_rms_h
// receives the SPL in dB and phase_h the phase in degrees. Only the half
// planes h0 .. h1 - 1 (h1 < 0: all), the arrays indexed as the whole.
void ComputeSplAndPhase(const Grid& g, const ResultInputs& in, float* cos_h, float* sin_h,
                        float* p_rms_h, float* phase_h, int32_t h0 = 0, int32_t h1 = -1);

// Copies a half-resolution field to out: as it is when down_sample, otherwise
// up-sampled to the full grid (each full cell takes its half cell's value).
void CopyHalfField(const Grid& g, const float* half, float* out, bool down_sample);

} // namespace tarvo
