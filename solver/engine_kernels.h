// The per-plane kernels of one time step, shared by the loops that run them
// (the whole grid on threads, a slab of it in a divided run). Internal to the
// solver: included by its loop sources only.
#pragma once

#include "engine.h"
#include "face_rows_avx512.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Kernels are compiled for several instruction sets and picked at load time.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(__SANITIZE_ADDRESS__)
#define TARVO_HOT __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define TARVO_HOT
#endif
#define TARVO_INLINE inline __attribute__((always_inline))

namespace tarvo {
namespace {

struct FaceConsts {
    float S, S2h, inv1pS;
};

// One step's inputs to the per-plane kernels.
struct Step {
    const RunPlan* plan;
    const float* P;
    float* Q;
    const uint8_t* W;
    float* cos_h;
    float* sin_h;
    float d;
    float cq, sq;
    bool save;
    FaceConsts fc;
    // A broadband sample step: the sums take this level (else null).
    BroadbandRun* bb;
    const float* cw;
    const float* sw;
    double* energy;
};

// The inputs of a step that stay the same for a whole run.
TARVO_INLINE Step RunStep(const RunPlan& plan, const LoopFields& f) {
    Step st{};
    st.plan = &plan;
    st.W = f.walls;
    st.cos_h = f.cos_h;
    st.sin_h = f.sin_h;
    st.fc.S = plan.c.S;
    st.fc.S2h = plan.c.S * plan.c.S / 2.0f;
    st.fc.inv1pS = 1.0f / (1.0f + plan.c.S);
    return st;
}

// The drive of a step: the phase of the sine and the diaphragm's voltage.
struct StepDrive {
    float cos, sin, E;
};

// Sets what changes from step to step in st for step m (the two levels, the
// quadrature's phase and switch, and on a broadband sample step the
// frequencies' twiddles into `twiddles`, 2 * Count() floats, and the
// caller's part of the field energy) and returns the step's drive.
TARVO_INLINE StepDrive PrepareStep(Step& st, const RunPlan& plan, const LoopFields& f, int64_t m,
                                   float* twiddles, double* energy) {
    const RunConstants& c = plan.c;
    BroadbandRun* const bb = f.broadband;
    const float t = static_cast<float>(m) * c.dt;
    const float theta = t * c.omega;
    StepDrive drive{std::cos(theta), std::sin(theta), 0.0f};
    drive.E = bb != nullptr ? bb->Drive(t) : drive.sin * c.amplitude;
    const bool even = m % 2 == 0;
    st.P = even ? f.pressure_a : f.pressure_b;
    st.Q = even ? f.pressure_b : f.pressure_a;
    st.cq = drive.cos;
    st.sq = drive.sin;
    st.save = bb == nullptr && c.time_start < t;
    st.bb = nullptr;
    if (bb != nullptr && bb->IsSample(m)) {
        float* cw = twiddles;
        float* sw = cw + bb->Count();
        bb->Twiddles(m, cw, sw);
        st.bb = bb;
        st.cw = cw;
        st.sw = sw;
        st.energy = energy;
    }
    return drive;
}

// The start of step m on one thread of a team that runs every step together:
// the step's inputs, then the driver step, which every thread runs itself (a
// few operations, the same bits everywhere) so none waits for another. The
// talking thread adds the drive to a broadband run's sums and sends the trace
// lines. Leaves the diaphragm's term in st.d.
TARVO_INLINE void StartTeamStep(Step& st, const RunPlan& plan, const LoopFields& f, int64_t m,
                                int tid, float* twiddles, DriverState& state, ImpedanceSums& sums,
                                float& drive_cos, float& drive_sin, bool talks, Reporter& reporter,
                                char* text) {
    const RunConstants& c = plan.c;
    BroadbandRun* const bb = f.broadband;
    const bool first_of_pair = m % 2 == 0;
    if (talks && c.trace && first_of_pair)
        reporter.send(TARVO_MSG_TRACE, 0, text, "DriverDynamics called");
    double* energy = bb != nullptr ? &bb->EnergyParts()[static_cast<std::size_t>(tid)] : nullptr;
    const StepDrive drive = PrepareStep(st, plan, f, m, twiddles, energy);
    drive_cos = drive.cos;
    drive_sin = drive.sin;
    st.d = DriverDynamics(c.driver, drive.E, drive_cos, drive_sin, state, sums);
    // In a divided grid, the driver's voltage and current are the driver slab's.
    if (talks && st.bb != nullptr)
        bb->AddDrive(drive.E, drive.E - c.driver.Rg * state.i, state.i, st.cw, st.sw);
    if (talks && c.trace && first_of_pair) {
        reporter.send(TARVO_MSG_TRACE, 0, text, "Wave equation called");
        reporter.send(TARVO_MSG_TRACE, 0, text, "Boundary condition called");
    }
}

// The team's check (the calling thread): true when some thread waited more
// than 0.4 of the time since the last check (a thread taken off its core
// stalls the others), or a test's forced switch is due. Resets the waits.
inline bool TeamShouldShrink(std::vector<double>& waited, double& window_start,
                             const RunConstants& c, int64_t m) {
    const double now = omp_get_wtime();
    const double window = now - window_start;
    double most = 0;
    for (double& w : waited) {
        most = std::max(most, w);
        w = 0;
    }
    window_start = now;
    return (window > 0 && most > 0.4 * window) ||
           (c.single_thread_from >= 0 && m >= c.single_thread_from);
}

// Air update of the cells k0..k1 of a row whose neighbours hold no wall.
TARVO_INLINE void RowPlain(float* __restrict q, const float* __restrict p, int64_t k0, int64_t k1,
                           std::ptrdiff_t sj, std::ptrdiff_t si, float c2) {
#pragma omp simd
    for (int64_t k = k0; k <= k1; ++k) {
        const float pc = p[k];
        const float sum = p[k - si] + p[k + si] + p[k - sj] + p[k + sj] + p[k - 1] + p[k + 1];
        q[k] = 2.0f * pc - q[k] + c2 * (sum - 6.0f * pc);
    }
}

// The same with rigid walls: a wall neighbour contributes the cell's own
// pressure. Every neighbour is loaded whatever its wall flag (the loads stay in
// bounds), so the choice compiles to a plain blend rather than masked loads.
TARVO_INLINE float WallSelect(uint8_t wall, float own, float neighbour) {
    return wall != 0 ? own : neighbour;
}

TARVO_INLINE void RowWalled(float* __restrict q, const float* __restrict p,
                            const uint8_t* __restrict w, int64_t k0, int64_t k1, std::ptrdiff_t sj,
                            std::ptrdiff_t si, float c2) {
#pragma omp simd
    for (int64_t k = k0; k <= k1; ++k) {
        const float pc = p[k];
        const float n0 = p[k - si], n1 = p[k + si], n2 = p[k - sj], n3 = p[k + sj];
        const float n4 = p[k - 1], n5 = p[k + 1];
        const float sum = WallSelect(w[k - si], pc, n0) + WallSelect(w[k + si], pc, n1) +
                          WallSelect(w[k - sj], pc, n2) + WallSelect(w[k + sj], pc, n3) +
                          WallSelect(w[k - 1], pc, n4) + WallSelect(w[k + 1], pc, n5);
        q[k] = 2.0f * pc - q[k] + c2 * (sum - 6.0f * pc);
    }
}

// Cells beside the diaphragm: the diaphragm neighbour contributes p + d from
// the left plane and p - d from the right plane.
TARVO_INLINE void RowDriven(float* __restrict q, const float* __restrict p,
                            const uint8_t* __restrict w, int64_t k0, int64_t k1, std::ptrdiff_t sj,
                            std::ptrdiff_t si, float c2, float d, bool left) {
#pragma omp simd
    for (int64_t k = k0; k <= k1; ++k) {
        const float pc = p[k];
        const float a = left ? (w[k - si] ? pc : p[k - si]) : pc - d;
        const float b = left ? pc + d : (w[k + si] ? pc : p[k + si]);
        const float e = w[k - sj] ? pc : p[k - sj];
        const float f = w[k + sj] ? pc : p[k + sj];
        const float g = w[k - 1] ? pc : p[k - 1];
        const float h = w[k + 1] ? pc : p[k + 1];
        const float sum = a + b + e + f + g + h;
        q[k] = 2.0f * pc - q[k] + c2 * (sum - 6.0f * pc);
    }
}

TARVO_INLINE float FaceInterior(const FaceConsts& f, float Pb, float sum4, float Qb, float QI,
                                float PI) {
    const float bracket = f.S2h * (sum4 - 4.0f * Pb) + 2.0f * Pb - Qb + f.S * (Pb + QI - PI);
    return f.inv1pS * bracket;
}

TARVO_INLINE float FaceBorder(float S, float Pb, float QI, float PI, float r) {
    return (1.0f - r) * (Pb + S * (PI - Pb)) + r * QI;
}

// Face cell b whose in-face indices are both interior; in-face axes with
// strides su < sv, inner neighbour io away.
TARVO_INLINE void FaceCellInterior(const Step& st, std::ptrdiff_t b, std::ptrdiff_t su,
                                   std::ptrdiff_t sv, std::ptrdiff_t io) {
    const float* P = st.P;
    const float sum4 = P[b - su] + P[b + su] + P[b - sv] + P[b + sv];
    st.Q[b] = FaceInterior(st.fc, P[b], sum4, st.Q[b], st.Q[b + io], P[b + io]);
}

// Interior cells 1 .. n - 2 of a face row that runs along x3: q the face row,
// qi its inner neighbours, p and pi the same rows of the previous level, su the
// stride of the other in-face axis.
TARVO_INLINE void FaceRowInterior(float* __restrict q, const float* __restrict qi,
                                  const float* __restrict p, const float* __restrict pi,
                                  std::ptrdiff_t su, int32_t n, const FaceConsts f) {
#pragma omp simd
    for (int32_t k = 1; k < n - 1; ++k) {
        const float sum4 = p[k - su] + p[k + su] + p[k - 1] + p[k + 1];
        q[k] = FaceInterior(f, p[k], sum4, q[k], qi[k], pi[k]);
    }
}

TARVO_INLINE void FaceRowBorder(float* __restrict q, const float* __restrict qi,
                                const float* __restrict p, const float* __restrict pi, int32_t k0,
                                int32_t k1, float S, float r) {
#pragma omp simd
    for (int32_t k = k0; k <= k1; ++k) q[k] = FaceBorder(S, p[k], qi[k], pi[k], r);
}

// A line of face cells along the in-face axis v (stride sv, nv cells), at an
// in-face index u of the other axis (stride su) that is interior or not; the
// inner neighbour of each cell lies io away. Line cells never read each other.
// A wall face (wall) takes the first-order rule in its interior too.
TARVO_INLINE void FaceLine(const Step& st, std::ptrdiff_t base, std::ptrdiff_t sv, int32_t nv,
                           std::ptrdiff_t su, bool u_interior, std::ptrdiff_t io, float r,
                           bool wall) {
    const float* P = st.P;
    float* Q = st.Q;
    const float S = st.fc.S;
    if (sv == 1) {
        float* q = Q + base;
        const float* qi = Q + base + io;
        const float* p = P + base;
        const float* pi = P + base + io;
        if (u_interior && !wall) {
            FaceRowInterior(q, qi, p, pi, su, nv, st.fc);
            FaceRowBorder(q, qi, p, pi, 0, 0, S, r);
            FaceRowBorder(q, qi, p, pi, nv - 1, nv - 1, S, r);
        } else {
            FaceRowBorder(q, qi, p, pi, 0, nv - 1, S, r);
        }
        return;
    }
    const std::ptrdiff_t last = base + (nv - 1) * sv;
    if (!u_interior || wall) {
        for (int32_t v = 1; v < nv - 1; ++v) {
            const std::ptrdiff_t b = base + v * sv;
            Q[b] = FaceBorder(S, P[b], Q[b + io], P[b + io], r);
        }
    } else {
        for (int32_t v = 1; v < nv - 1; ++v) FaceCellInterior(st, base + v * sv, su, sv, io);
    }
    Q[base] = FaceBorder(S, P[base], Q[base + io], P[base + io], r);
    Q[last] = FaceBorder(S, P[last], Q[last + io], P[last + io], r);
}

// Face i = 0 (low) or i = X1 - 1 (high), over the whole plane.
TARVO_INLINE void FaceOfPlane(const Step& st, bool low) {
    const Grid& g = st.plan->g;
    const int32_t i = low ? 0 : g.X1 - 1;
    const std::ptrdiff_t io = low ? g.plane() : -g.plane();
    const int face = low ? 0 : 1;
    const float r = st.plan->c.reflection[face];
    const bool wall = st.plan->c.face_wall[face];
    for (int32_t j = 0; j < g.X2; ++j)
        FaceLine(st, g.at(i, j, 0), 1, g.X3, g.X3, j > 0 && j < g.X2 - 1, io, r, wall);
}

// Faces j = 0, j = X2 - 1, k = 0, k = X3 - 1 where they cross plane i, in that order.
TARVO_INLINE void FacesInPlane(const Step& st, int32_t i) {
    const Grid& g = st.plan->g;
    const float* refl = st.plan->c.reflection;
    const bool* wall = st.plan->c.face_wall;
    const bool ui = i > 0 && i < g.X1 - 1;
    const std::ptrdiff_t si = g.plane();
    FaceLine(st, g.at(i, 0, 0), 1, g.X3, si, ui, g.X3, refl[2], wall[2]);
    FaceLine(st, g.at(i, g.X2 - 1, 0), 1, g.X3, si, ui, -g.X3, refl[3], wall[3]);
    FaceLine(st, g.at(i, 0, 0), g.X3, g.X2, si, ui, 1, refl[4], wall[4]);
    FaceLine(st, g.at(i, 0, g.X3 - 1), g.X3, g.X2, si, ui, -1, refl[5], wall[5]);
}

// The interior cells of the faces k = 0 and k = X3 - 1 in plane i when either
// is a wall face: that one takes the first-order rule, the other the usual one.
void KFaceInteriors(const Step& st, int32_t i, const float* kept) {
    const RunPlan& plan = *st.plan;
    const Grid& g = plan.g;
    const RunConstants& c = plan.c;
    const std::ptrdiff_t sj = g.X3, si = g.plane();
    const int32_t kh = g.X3 - 2;
    const float* P = st.P;
    float* Q = st.Q;
    const FaceConsts& f = st.fc;
    for (int32_t j = 1; j <= g.X2 - 2; ++j) {
        const std::ptrdiff_t b0 = g.at(i, j, 0), b1 = b0 + kh + 1;
        if (c.face_wall[4]) {
            Q[b0] = FaceBorder(f.S, P[b0], Q[b0 + 1], P[b0 + 1], c.reflection[4]);
        } else {
            const float q0 = j <= plan.J ? kept[j] : Q[b0];
            const float s0 = P[b0 - si] + P[b0 + si] + P[b0 - sj] + P[b0 + sj];
            Q[b0] = FaceInterior(f, P[b0], s0, q0, Q[b0 + 1], P[b0 + 1]);
        }
        if (c.face_wall[5]) {
            Q[b1] = FaceBorder(f.S, P[b1], Q[b1 - 1], P[b1 - 1], c.reflection[5]);
        } else {
            const float q1 = j <= plan.J ? kept[g.X2 + j] : Q[b1];
            const float s1 = P[b1 - si] + P[b1 + si] + P[b1 - sj] + P[b1 + sj];
            Q[b1] = FaceInterior(f, P[b1], s1, q1, Q[b1 - 1], P[b1 - 1]);
        }
    }
}

// The interior cells of the faces k = 0 and k = X3 - 1 in plane i when
// neither is a wall face: the absorbing rule, 16 rows at a time where the
// processor has AVX-512, the rows beyond J (whose old values were not kept)
// one by one.
TARVO_INLINE void KFaceInteriorsAbsorbing(const Step& st, int32_t i, const float* kept) {
    const Grid& g = st.plan->g;
    const int32_t J = st.plan->J;
    const std::ptrdiff_t sj = g.X3, si = g.plane();
    const int32_t kh = g.X3 - 2;
    const float* P = st.P;
    float* Q = st.Q;
    const FaceConsts& f = st.fc;
    int32_t j_scalar = 1;
#ifdef TARVO_GATHERED_FACES
    if (kHasAvx512) {
        const int32_t rows = std::min(J, g.X2 - 2);
        KFaceRowsGathered(P, Q, kept, kept + g.X2, g.at(i, 0, 0), rows, sj, si, kh + 1, f.S2h, f.S,
                          f.inv1pS);
        j_scalar = rows + 1;
    }
#endif
    for (int32_t j = j_scalar; j <= g.X2 - 2; ++j) {
        const std::ptrdiff_t b0 = g.at(i, j, 0), b1 = b0 + kh + 1;
        const float q0 = j <= J ? kept[j] : Q[b0];
        const float q1 = j <= J ? kept[g.X2 + j] : Q[b1];
        const float s0 = P[b0 - si] + P[b0 + si] + P[b0 - sj] + P[b0 + sj];
        const float s1 = P[b1 - si] + P[b1 + si] + P[b1 - sj] + P[b1 + sj];
        Q[b0] = FaceInterior(f, P[b0], s0, q0, Q[b0 + 1], P[b0 + 1]);
        Q[b1] = FaceInterior(f, P[b1], s1, q1, Q[b1 - 1], P[b1 - 1]);
    }
}

// The face cells k = 0 and k = X3 - 1 of the rows 1 .. rows of plane i, before
// the air update overwrites them: kept[j] and kept[X2 + j].
TARVO_INLINE void KeepFaceCells(const Grid& g, const float* Q, int32_t i, int32_t rows,
                                float* kept) {
    const std::ptrdiff_t last = g.X3 - 1;
#ifdef TARVO_GATHERED_FACES
    if (kHasAvx512) {
        KeepFaceCellsGathered(Q, kept, kept + g.X2, g.at(i, 0, 0), rows, g.X3, last);
        return;
    }
#endif
    for (int32_t j = 1; j <= rows; ++j) {
        const std::ptrdiff_t b = g.at(i, j, 0);
        kept[j] = Q[b];
        kept[g.X2 + j] = Q[b + last];
    }
}

// Air update of plane i with the symmetry copy, then, for the planes
// 2 .. X1 - 3 (with_faces), the four side faces of the plane.
//
// Runs of rows of one kind are updated as one flat loop over whole rows, end
// cells included: one long vector loop instead of many short ones. The end
// cells (k = 0, k = X3 - 1) are face cells, so what the loop writes there is
// replaced: by the face rule, which needs their previous values (kept aside
// before), or, where the faces come later, by those previous values.
TARVO_INLINE void UpdatePlane(const Step& st, int32_t i, bool with_faces, float* kept) {
    const RunPlan& plan = *st.plan;
    const Grid& g = plan.g;
    const RunConstants& c = plan.c;
    const std::ptrdiff_t sj = g.X3, si = g.plane();
    const int64_t kl = 1, kh = g.X3 - 2;
    const int32_t J = plan.J;
    float* Q = st.Q;
    const float* P = st.P;
    const bool drive_plane = i == c.x1 - 1 || i == c.x1 + 1;
    const uint8_t* walled = plan.row_walled.data() + static_cast<std::size_t>(i) * g.X2;

    KeepFaceCells(g, Q, i, J, kept);
    std::size_t next_span = 0;
    for (int32_t j = 1; j <= J;) {
        if (drive_plane && next_span < plan.drive.size() && plan.drive[next_span].j == j) {
            const DriveSpan& sp = plan.drive[next_span++];
            const std::ptrdiff_t b = g.at(i, j, 0);
            RowWalled(Q + b, P + b, st.W + b, kl, sp.k0 - 1, sj, si, c.C2);
            RowDriven(Q + b, P + b, st.W + b, sp.k0, sp.k1, sj, si, c.C2, st.d, i == c.x1 - 1);
            RowWalled(Q + b, P + b, st.W + b, sp.k1 + 1, kh, sj, si, c.C2);
            ++j;
            continue;
        }
        const int32_t next_drive =
            drive_plane && next_span < plan.drive.size() ? plan.drive[next_span].j : J + 1;
        int32_t j1 = j;
        while (j1 + 1 <= J && j1 + 1 < next_drive && walled[j1 + 1] == walled[j]) ++j1;
        const std::ptrdiff_t b = g.at(i, j, 0);
        const int64_t count = static_cast<int64_t>(j1 - j + 1) * g.X3;
        if (walled[j])
            RowWalled(Q + b, P + b, st.W + b, 0, count - 1, sj, si, c.C2);
        else
            RowPlain(Q + b, P + b, 0, count - 1, sj, si, c.C2);
        j = j1 + 1;
    }
    if (c.symmetry) {
        float* dst = Q + g.at(i, c.x2 + 1, 0);
        const float* src = Q + g.at(i, c.x2 - 1, 0);
        std::copy(src + kl, src + kh + 1, dst + kl);
    }
    if (!with_faces) {
        for (int32_t j = 1; j <= J; ++j) {
            const std::ptrdiff_t b = g.at(i, j, 0);
            Q[b] = kept[j];
            Q[b + kh + 1] = kept[g.X2 + j];
        }
        return;
    }
    // Interior cells of the faces k = 0 and k = X3 - 1: they read nothing of the
    // faces j = 0 and j = X2 - 1, so they may come first. The end cells of those
    // two faces read them, but are overwritten below without being read.
    const FaceConsts& f = st.fc;
    const float* refl = c.reflection;
    if (c.face_wall[4] || c.face_wall[5])
        KFaceInteriors(st, i, kept);
    else
        KFaceInteriorsAbsorbing(st, i, kept);
    const std::ptrdiff_t row_last = g.at(i, g.X2 - 1, 0);
    FaceLine(st, g.at(i, 0, 0), 1, g.X3, si, true, sj, refl[2], c.face_wall[2]);
    FaceLine(st, row_last, 1, g.X3, si, true, -sj, refl[3], c.face_wall[3]);
    // The four corners of the faces k = 0 and k = X3 - 1 in this plane.
    for (const std::ptrdiff_t b : {g.at(i, 0, 0), row_last})
        Q[b] = FaceBorder(f.S, P[b], Q[b + 1], P[b + 1], refl[4]);
    for (const std::ptrdiff_t b : {g.at(i, 0, kh + 1), row_last + kh + 1})
        Q[b] = FaceBorder(f.S, P[b], Q[b - 1], P[b - 1], refl[5]);
}

// Quadrature sums of the half cells of one row. As parameters the pointers'
// restrict holds once inlined: no run-time overlap checks, and each even cell
// is loaded and picked out once for both sums.
TARVO_INLINE void QuadratureRow(float* __restrict ch, float* __restrict sh,
                                const float* __restrict q, int32_t n, float cq, float sq) {
#pragma omp simd
    for (int32_t k = 0; k < n; ++k) {
        const float v = q[2 * k];
        ch[k] += v * cq;
        sh[k] += v * sq;
    }
}

// Quadrature sums of the half cells in the (even) plane i.
TARVO_INLINE void QuadraturePlane(const Step& st, int32_t i) {
    const Grid& g = st.plan->g;
    for (int32_t j = 0; j < 2 * g.H2; j += 2) {
        const std::ptrdiff_t h = g.half(i / 2, j / 2, 0);
        QuadratureRow(st.cos_h + h, st.sin_h + h, st.Q + g.at(i, j, 0), g.H3, st.cq, st.sq);
    }
}

// Everything of plane i that needs no other plane's final values: the air
// update, the symmetry copy and, for planes away from the two end faces, the
// side faces and the quadrature.
TARVO_HOT void ProcessPlane(const Step& st, int32_t i, float* kept) {
    const int32_t X1 = st.plan->g.X1;
    const bool away_from_ends = i >= 2 && i <= X1 - 3;
    UpdatePlane(st, i, away_from_ends, kept);
    if (away_from_ends && st.save && i % 2 == 0) QuadraturePlane(st, i);
    if (away_from_ends && st.bb != nullptr && i % 2 == 0)
        st.bb->AddPlane(st.plan->g, st.Q, i, st.cw, st.sw, st.energy);
}

// The face i = 0 (or X1 - 1) reads the old values of the side-face cells of
// plane 1 (or X1 - 2), so those planes finish here, after it.
TARVO_HOT void FinishEnd(const Step& st, bool low) {
    const int32_t X1 = st.plan->g.X1;
    FaceOfPlane(st, low);
    const int32_t outer = low ? 0 : X1 - 1, inner = low ? 1 : X1 - 2;
    FacesInPlane(st, outer);
    FacesInPlane(st, inner);
    const int32_t even = low ? outer : inner;
    if (st.save) QuadraturePlane(st, even);
    if (st.bb != nullptr) st.bb->AddPlane(st.plan->g, st.Q, even, st.cw, st.sw, st.energy);
}

} // namespace
} // namespace tarvo
