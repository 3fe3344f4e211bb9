// The cells of the faces k = 0 and k = X3 - 1 of a plane on processors with
// AVX-512. They lie a row apart, so a scalar pass spends most of its time on
// loads and addresses; these take 16 rows at a time through gathers and
// scatters. Internal to the solver: engine_kernels.h uses them where
// kHasAvx512 says so.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TARVO_GATHERED_FACES 1

namespace tarvo {
namespace {

// Whether the processor has AVX-512, asked once when the library loads.
const bool kHasAvx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
}();

// The offsets of 16 consecutive rows, a row stride sj apart.
__attribute__((target("avx512f"))) inline __m512i RowOffsets(std::ptrdiff_t sj) {
    const __m512i lane = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm512_mullo_epi32(lane, _mm512_set1_epi32(static_cast<int32_t>(sj)));
}

// The lanes of the rows j0 .. rows (at most 16).
inline __mmask16 RowLanes(int32_t j0, int32_t rows) {
    const int32_t left = rows - j0 + 1;
    return static_cast<__mmask16>(left >= 16 ? 0xFFFFu : (1u << left) - 1u);
}

__attribute__((target("avx512f"))) inline __m512 GatherRows(const float* from, __mmask16 lanes,
                                                            __m512i offsets) {
    return _mm512_mask_i32gather_ps(_mm512_setzero_ps(), lanes, offsets, from, 4);
}

// The face cells k = 0 and k = X3 - 1 (at last) of the rows 1 .. rows of the
// plane at base into low[j] and high[j].
__attribute__((target("avx512f"))) inline void
KeepFaceCellsGathered(const float* Q, float* low, float* high, std::ptrdiff_t base, int32_t rows,
                      std::ptrdiff_t sj, std::ptrdiff_t last) {
    const __m512i row = RowOffsets(sj);
    for (int32_t j0 = 1; j0 <= rows; j0 += 16) {
        const __mmask16 lanes = RowLanes(j0, rows);
        const std::ptrdiff_t b = base + j0 * sj;
        _mm512_mask_storeu_ps(low + j0, lanes, GatherRows(Q + b, lanes, row));
        _mm512_mask_storeu_ps(high + j0, lanes, GatherRows(Q + b + last, lanes, row));
    }
}

// The interior cells of the faces k = 0 and k = X3 - 1 (the absorbing rule)
// in the rows 1 .. rows of the plane at base, whose previous values lie in
// low[j] and high[j]: the operations of FaceInterior in their order, so the
// bits of the scalar pass. s2h, s and inv_1ps are FaceConsts' S2h, S, inv1pS.
__attribute__((target("avx512f"))) inline void
KFaceRowsGathered(const float* P, float* Q, const float* low, const float* high,
                  std::ptrdiff_t base, int32_t rows, std::ptrdiff_t sj, std::ptrdiff_t si,
                  std::ptrdiff_t last, float s2h, float s, float inv_1ps) {
    const __m512 S2h = _mm512_set1_ps(s2h), S = _mm512_set1_ps(s);
    const __m512 inv1pS = _mm512_set1_ps(inv_1ps);
    const __m512 two = _mm512_set1_ps(2.0f), four = _mm512_set1_ps(4.0f);
    const __m512i row = RowOffsets(sj);
    for (int32_t j0 = 1; j0 <= rows; j0 += 16) {
        const __mmask16 lanes = RowLanes(j0, rows);
        for (int side = 0; side < 2; ++side) {
            const std::ptrdiff_t b = base + j0 * sj + (side == 0 ? 0 : last);
            const std::ptrdiff_t in = side == 0 ? 1 : -1;
            const __m512 sum4 =
                _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(GatherRows(P + b - si, lanes, row),
                                                          GatherRows(P + b + si, lanes, row)),
                                            GatherRows(P + b - sj, lanes, row)),
                              GatherRows(P + b + sj, lanes, row));
            const __m512 Pb = GatherRows(P + b, lanes, row);
            const __m512 Qb = _mm512_maskz_loadu_ps(lanes, (side == 0 ? low : high) + j0);
            const __m512 QI = GatherRows(Q + b + in, lanes, row);
            const __m512 PI = GatherRows(P + b + in, lanes, row);
            __m512 bracket = _mm512_mul_ps(S2h, _mm512_sub_ps(sum4, _mm512_mul_ps(four, Pb)));
            bracket = _mm512_sub_ps(_mm512_add_ps(bracket, _mm512_mul_ps(two, Pb)), Qb);
            bracket =
                _mm512_add_ps(bracket, _mm512_mul_ps(S, _mm512_sub_ps(_mm512_add_ps(Pb, QI), PI)));
            _mm512_mask_i32scatter_ps(Q + b, lanes, row, _mm512_mul_ps(inv1pS, bracket), 4);
        }
    }
}

} // namespace
} // namespace tarvo
#endif
