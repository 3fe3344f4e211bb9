/*
 * Turns a run's quadrature sums into SPL and phase, extrapolates array faces from their inner
 * layers, and copies half-resolution fields out. Each routine can work on one slab of planes while
 * the arrays stay indexed as the whole grid.
 */
#include "results.h"

#include <cmath>
#include <cstring>

namespace tarvo {

void ExtrapolateFaces(float* f, int64_t A, int64_t B, int64_t C, int64_t i0, int64_t i1) {
    auto at = [&](int64_t i, int64_t j, int64_t k) -> float& { return f[(i * B + j) * C + k]; };
    if (i1 < 0) i1 = A;
    // The faces of the first axis are written only when the slab reaches that end of the array.
    // Example: inner layers 5 and 7 give a face of 2*5 - 7 = 3.
    const bool low = i0 == 0, high = i1 == A;
    if (A >= 3)
        for (int64_t j = 0; j < B; ++j)
            for (int64_t k = 0; k < C; ++k) {
                if (low) at(0, j, k) = 2.0f * at(1, j, k) - at(2, j, k);
                if (high) at(A - 1, j, k) = 2.0f * at(A - 2, j, k) - at(A - 3, j, k);
            }
    if (C >= 3)
        for (int64_t i = i0; i < i1; ++i)
            for (int64_t j = 0; j < B; ++j) {
                at(i, j, 0) = 2.0f * at(i, j, 1) - at(i, j, 2);
                at(i, j, C - 1) = 2.0f * at(i, j, C - 2) - at(i, j, C - 3);
            }
    // This loop runs last, so its values win on the edges it shares with the third-axis faces.
    if (B >= 3)
        for (int64_t i = i0; i < i1; ++i)
            for (int64_t k = 0; k < C; ++k) {
                at(i, 0, k) = 2.0f * at(i, 1, k) - at(i, 2, k);
                at(i, B - 1, k) = 2.0f * at(i, B - 2, k) - at(i, B - 3, k);
            }
}

void ComputeSplAndPhase(const Grid& g, const ResultInputs& in, float* cos_h, float* sin_h,
                        float* p_rms_h, float* phase_h, int32_t h0, int32_t h1) {
    const float M = static_cast<float>(in.M);
    const float twoM = 2.0f * M;
    const float floor_pa = 0.00002f;
    if (h1 < 0) h1 = g.H1;
    const int64_t first = g.half(h0, 0, 0), end = g.half(h1, 0, 0);
#pragma omp parallel for schedule(static)
    for (int64_t h = first; h < end; ++h) {
        cos_h[h] /= twoM;
        sin_h[h] /= twoM;
        // After the division by 2M, sq / twoM equals 2(c² + s²). Means 0.3 and 0.4 give p =
        // sqrt(0.5) ≈ 0.707.
        const float sq = M * ((cos_h[h] * cos_h[h] + sin_h[h] * sin_h[h]) * 4.0f);
        float p = std::sqrt(sq / twoM);
        // The floor keeps log10 finite: a zero field gives 20*log10(1.41) ≈ 3 dB.
        if (p < floor_pa) p = floor_pa;
        p_rms_h[h] = 20.0f * std::log10(p * 1.41f / floor_pa);
    }
#pragma omp parallel for schedule(static)
    for (int32_t i = h0; i < h1; ++i)
        for (int32_t j = 0; j < g.H2; ++j)
            for (int32_t k = 0; k < g.H3; ++k) {
                const auto h = g.half(i, j, k);
                float phi = std::atan2(sin_h[h], cos_h[h]) - 1.5707963f - 3.1415926f;
                if (in.compensate_phase) {
                    // The distance runs in full cells from the driver's cell to full cell (2i, 2j,
                    // 2k). atan2(sin, cos) wraps the shifted phase back into -π..π.
                    const int32_t di = 2 * i - in.x1, dj = 2 * j - in.x2, dk = 2 * k - in.x3;
                    const float dist = std::sqrt(static_cast<float>(di * di + dj * dj + dk * dk));
                    const float r = dist * in.dx / 340.0f;
                    const float shifted = phi - in.omega * r;
                    phi = std::atan2(std::sin(shifted), std::cos(shifted));
                }
                // Converts radians to degrees with the sign flipped.
                phase_h[h] = -phi * 57.29578f;
            }
}

void CopyHalfField(const Grid& g, const float* half, float* out, bool down_sample) {
    if (down_sample) {
        std::memcpy(out, half, static_cast<std::size_t>(g.Nh) * sizeof(float));
        return;
    }
#pragma omp parallel for schedule(static)
    // Full cells 2n and 2n + 1 of each axis both read half cell n.
    for (int32_t i = 0; i < g.X1; ++i)
        for (int32_t j = 0; j < g.X2; ++j) {
            float* row = out + g.at(i, j, 0);
            const float* src = half + g.half(i / 2, j / 2, 0);
            for (int32_t k = 0; k < g.X3; ++k) row[k] = src[k / 2];
        }
}

} // namespace tarvo
