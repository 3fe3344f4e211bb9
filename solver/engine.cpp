#include "engine.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

// Kernels are compiled for several instruction sets and picked at load time.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define TARVO_HOT __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define TARVO_HOT
#endif
#define TARVO_INLINE inline __attribute__((always_inline))

namespace tarvo {

float FaceWallWeight(float R, float S) {
    if (R >= 1.0f) return 1.0f;
    if (R <= 0.0f) return 0.0f;
    return 2.0f * S * R / (1.0f - R + 2.0f * S * R);
}

int32_t FirstWallPlane(const Grid& g, const uint8_t* walls) {
    const std::ptrdiff_t plane = g.plane();
    for (int32_t i = 0; i < g.X1; ++i) {
        const uint8_t* w = walls + i * plane;
        if (std::any_of(w, w + plane, [](uint8_t v) { return v != 0; })) return i;
    }
    return 3;
}

void PrepareRunPlan(RunPlan& plan, const uint8_t* walls) {
    const Grid& g = plan.g;
    const RunConstants& c = plan.c;
    plan.J = c.symmetry ? c.x2 : g.X2 - 2;

    // Which rows hold any wall cell at all.
    std::vector<uint8_t> row_any(static_cast<std::size_t>(g.X1) * g.X2, 0);
    for (int32_t i = 0; i < g.X1; ++i)
        for (int32_t j = 0; j < g.X2; ++j) {
            const uint8_t* w = walls + g.at(i, j, 0);
            row_any[static_cast<std::size_t>(i) * g.X2 + j] =
                std::any_of(w, w + g.X3, [](uint8_t v) { return v != 0; }) ? 1 : 0;
        }
    auto any = [&](int32_t i, int32_t j) { return row_any[static_cast<std::size_t>(i) * g.X2 + j]; };
    plan.row_walled.assign(row_any.size(), 0);
    for (int32_t i = std::max(c.s, 1); i <= g.X1 - 2; ++i)
        for (int32_t j = 1; j <= std::min(plan.J, g.X2 - 2); ++j)
            plan.row_walled[static_cast<std::size_t>(i) * g.X2 + j] =
                any(i, j) | any(i - 1, j) | any(i + 1, j) | any(i, j - 1) | any(i, j + 1);

    plan.drive.clear();
    const float rd2 = c.Rd * c.Rd;
    for (int32_t j = 1; j <= plan.J; ++j) {
        int32_t k0 = -1, k1 = -1;
        for (int32_t k = 1; k <= g.X3 - 2; ++k) {
            const int32_t dj = j - c.x2, dk = k - c.x3;
            if (static_cast<float>(dj * dj + dk * dk) < rd2) {
                if (k0 < 0) k0 = k;
                k1 = k;
            }
        }
        if (k0 >= 0) plan.drive.push_back({j, k0, k1});
    }
}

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
                            const uint8_t* __restrict w, int64_t k0, int64_t k1,
                            std::ptrdiff_t sj, std::ptrdiff_t si, float c2) {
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
            const float q0 = j <= plan.J ? kept[2 * j] : Q[b0];
            const float s0 = P[b0 - si] + P[b0 + si] + P[b0 - sj] + P[b0 + sj];
            Q[b0] = FaceInterior(f, P[b0], s0, q0, Q[b0 + 1], P[b0 + 1]);
        }
        if (c.face_wall[5]) {
            Q[b1] = FaceBorder(f.S, P[b1], Q[b1 - 1], P[b1 - 1], c.reflection[5]);
        } else {
            const float q1 = j <= plan.J ? kept[2 * j + 1] : Q[b1];
            const float s1 = P[b1 - si] + P[b1 + si] + P[b1 - sj] + P[b1 + sj];
            Q[b1] = FaceInterior(f, P[b1], s1, q1, Q[b1 - 1], P[b1 - 1]);
        }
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

    for (int32_t j = 1; j <= J; ++j) {
        const std::ptrdiff_t b = g.at(i, j, 0);
        kept[2 * j] = Q[b];
        kept[2 * j + 1] = Q[b + kh + 1];
    }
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
            Q[b] = kept[2 * j];
            Q[b + kh + 1] = kept[2 * j + 1];
        }
        return;
    }
    // Interior cells of the faces k = 0 and k = X3 - 1: they read nothing of the
    // faces j = 0 and j = X2 - 1, so they may come first. The end cells of those
    // two faces read them, but are overwritten below without being read.
    const FaceConsts& f = st.fc;
    const float* refl = c.reflection;
    if (c.face_wall[4] || c.face_wall[5]) {
        KFaceInteriors(st, i, kept);
    } else {
        for (int32_t j = 1; j <= g.X2 - 2; ++j) {
            const std::ptrdiff_t b0 = g.at(i, j, 0), b1 = b0 + kh + 1;
            const float q0 = j <= J ? kept[2 * j] : Q[b0];
            const float q1 = j <= J ? kept[2 * j + 1] : Q[b1];
            const float s0 = P[b0 - si] + P[b0 + si] + P[b0 - sj] + P[b0 + sj];
            const float s1 = P[b1 - si] + P[b1 + si] + P[b1 - sj] + P[b1 + sj];
            Q[b0] = FaceInterior(f, P[b0], s0, q0, Q[b0 + 1], P[b0 + 1]);
            Q[b1] = FaceInterior(f, P[b1], s1, q1, Q[b1 - 1], P[b1 - 1]);
        }
    }
    const std::ptrdiff_t row_last = g.at(i, g.X2 - 1, 0);
    FaceLine(st, g.at(i, 0, 0), 1, g.X3, si, true, sj, refl[2], c.face_wall[2]);
    FaceLine(st, row_last, 1, g.X3, si, true, -sj, refl[3], c.face_wall[3]);
    // The four corners of the faces k = 0 and k = X3 - 1 in this plane.
    for (const std::ptrdiff_t b : {g.at(i, 0, 0), row_last})
        Q[b] = FaceBorder(f.S, P[b], Q[b + 1], P[b + 1], refl[4]);
    for (const std::ptrdiff_t b : {g.at(i, 0, kh + 1), row_last + kh + 1})
        Q[b] = FaceBorder(f.S, P[b], Q[b - 1], P[b - 1], refl[5]);
}

// Quadrature sums of the half cells in the (even) plane i.
TARVO_INLINE void QuadraturePlane(const Step& st, int32_t i) {
    const Grid& g = st.plan->g;
    const float cq = st.cq, sq = st.sq;
    for (int32_t j = 0; j < 2 * g.H2; j += 2) {
        const float* __restrict q = st.Q + g.at(i, j, 0);
        float* __restrict ch = st.cos_h + g.half(i / 2, j / 2, 0);
        float* __restrict sh = st.sin_h + g.half(i / 2, j / 2, 0);
        for (int32_t k = 0; k < g.H3; ++k) {
            ch[k] += q[2 * k] * cq;
            sh[k] += q[2 * k] * sq;
        }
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

// Planes 1 .. X1 - 2 split into contiguous ranges, one per thread, of about
// equal estimated work: each thread keeps its planes in its own cache from step
// to step. The first and last threads also finish the two end faces.
std::vector<int32_t> PlaneRanges(const RunPlan& plan, int threads) {
    const Grid& g = plan.g;
    std::vector<double> cost(static_cast<std::size_t>(g.X1), 0.0);
    for (int32_t i = 1; i <= g.X1 - 2; ++i) {
        double c = static_cast<double>(plan.J) * g.X3 + 4.0 * (g.X2 + g.X3);
        for (int32_t j = 1; j <= plan.J; ++j)
            c += plan.row_walled[static_cast<std::size_t>(i) * g.X2 + j] ? 2.0 * g.X3 : 0.0;
        if (i == plan.c.x1 - 1 || i == plan.c.x1 + 1)
            for (const DriveSpan& sp : plan.drive) c += 2.0 * (sp.k1 - sp.k0 + 1);
        cost[static_cast<std::size_t>(i)] = c;
    }
    const double end_faces = 3.0 * g.X2 * g.X3;
    double total = 0;
    for (double c : cost) total += c;
    total += threads > 1 ? 2 * end_faces : 0;
    const double share = total / threads;
    std::vector<int32_t> bounds(static_cast<std::size_t>(threads) + 1, g.X1 - 1);
    bounds[0] = 1;
    int t = 0;
    double acc = threads > 1 ? end_faces : 0;
    for (int32_t i = 1; i <= g.X1 - 2 && t + 1 < threads; ++i) {
        acc += cost[static_cast<std::size_t>(i)];
        if (acc >= share * (t + 1)) bounds[static_cast<std::size_t>(++t)] = i + 1;
    }
    for (int n = t + 1; n < threads; ++n) bounds[static_cast<std::size_t>(n)] = std::max(bounds[static_cast<std::size_t>(n)], bounds[static_cast<std::size_t>(t)]);
    return bounds;
}

} // namespace

int64_t RunTimeLoop(const RunPlan& plan, LoopFields f, LoopDriver& drv, Reporter& reporter) {
    const RunConstants& c = plan.c;
    const Grid& g = plan.g;
    const int32_t progress_step = std::max(c.progress_step, 1);
    const float divisor = static_cast<float>(c.symmetry ? c.As : c.A);
    bool done = false;
    int64_t last_step = 0; // the step the loop ended before

    // One barrier per step. Every thread runs the driver step and the disc
    // pressures itself (a few hundred cells, and the same float operations give
    // the same bits everywhere), so no thread waits for another before the air
    // update. The owner of plane 1 (and of plane X1 - 2) finishes the end face
    // right after its own planes. Only PROGRESS steps wait once more, for the
    // stop answer.
    //
    // A thread the system takes off its core stalls every barrier of the team.
    // So the threads time their waiting, and a team that waits more than it
    // works goes on with one thread: the results are the same bits either way.
    constexpr int64_t kCheckEvery = 64;
    constexpr double kMostWaiting = 0.4;
    int team = c.threads > 0 ? c.threads : omp_get_max_threads();
    int64_t resume = 0; // first step of the current team
    while (!done) {
        bool shrink = false;
        std::vector<double> waited(static_cast<std::size_t>(team), 0.0);
        double window_start = omp_get_wtime();
#pragma omp parallel num_threads(team) default(shared)
        {
            const int tid = omp_get_thread_num();
            const int nt = omp_get_num_threads();
            const std::vector<int32_t> bounds = PlaneRanges(plan, nt);
            auto owns = [&](int32_t i) { return bounds[tid] <= i && i < bounds[tid + 1]; };
            const bool low_end = owns(1), high_end = owns(g.X1 - 2);
            const bool talks = tid == 0; // messages go out on the calling thread
            char text[TARVO_TEXT_SIZE];
            std::vector<float> kept(2 * static_cast<std::size_t>(g.X2));
            DriverState state = drv.state;
            ImpedanceSums sums = *drv.sums;
            float drive_cos = *drv.drive_cos, drive_sin = *drv.drive_sin;
            BroadbandRun* const bb = f.broadband;
            std::vector<float> twiddles(bb != nullptr ? 2 * std::size_t(bb->Count()) : 0);
            Step st{};
            st.plan = &plan;
            st.W = f.walls;
            st.cos_h = f.cos_h;
            st.sin_h = f.sin_h;
            st.fc.S = c.S;
            st.fc.S2h = c.S * c.S / 2.0f;
            st.fc.inv1pS = 1.0f / (1.0f + c.S);

            for (int64_t m = resume;; ++m) {
                if (m > resume) { // the end of step m - 1
                    const bool first_of_pair = (m - 1) % 2 == 0;
                    if (talks && !c.symmetry && c.trace && first_of_pair)
                        reporter.send(TARVO_MSG_TRACE, 0, text, "p_right_left called");
                    PressureRightLeft(g, st.Q, c.x1, c.x2, c.x3, c.R, divisor, state.p_left,
                                      state.p_right);
                    if (talks && st.save && c.trace && first_of_pair)
                        reporter.send(TARVO_MSG_TRACE, 0, text, "SaveFieldCosSin called");
                    if (!first_of_pair && (m - 2) % progress_step == 0) {
                        if (talks) {
                            auto percent = static_cast<int32_t>((m - 2) * 100 / c.Nsteps);
                            if (bb != nullptr) percent = std::max(percent, bb->DecayPercent());
                            reporter.send(TARVO_MSG_PROGRESS, percent, text, "progress = %i",
                                          percent);
                            if (reporter.stopRequested()) {
                                done = true;
                                last_step = m;
                            }
                        }
#pragma omp barrier
                        if (done) break;
                    }
                    if (nt > 1 && (m - resume) % kCheckEvery == 0 && m < c.Nsteps) {
                        if (talks) {
                            const double now = omp_get_wtime();
                            const double window = now - window_start;
                            double most = 0;
                            for (double& w : waited) {
                                most = std::max(most, w);
                                w = 0;
                            }
                            shrink = (window > 0 && most > kMostWaiting * window) ||
                                     (c.single_thread_from >= 0 && m >= c.single_thread_from);
                            window_start = now;
                        }
#pragma omp barrier
                        if (shrink) {
                            if (talks) resume = m;
                            break;
                        }
                    }
                }
                // A broadband run ends once its response has died away.
                if (bb != nullptr && m > resume && bb->IsSample(m - 1)) {
                    if (talks && bb->Decayed(static_cast<float>(m - 1) * c.dt, state.i)) {
                        done = true;
                        last_step = m;
                    }
#pragma omp barrier
                    if (done) break;
                }
                if (m >= c.Nsteps) {
                    if (talks) {
                        done = true;
                        last_step = m;
                    }
                    break;
                }

                const bool first_of_pair = m % 2 == 0;
                if (talks && c.trace && first_of_pair)
                    reporter.send(TARVO_MSG_TRACE, 0, text, "DriverDynamics called");
                const float t = static_cast<float>(m) * c.dt;
                const float theta = t * c.omega;
                drive_cos = std::cos(theta);
                drive_sin = std::sin(theta);
                const float E = bb != nullptr ? bb->Drive(t) : drive_sin * c.amplitude;
                st.d = DriverDynamics(c.driver, E, drive_cos, drive_sin, state, sums);
                st.cq = drive_cos;
                st.sq = drive_sin;
                st.save = bb == nullptr && c.time_start < t;
                st.bb = nullptr;
                if (bb != nullptr && bb->IsSample(m)) {
                    float* cw = twiddles.data();
                    float* sw = cw + bb->Count();
                    bb->Twiddles(m, cw, sw);
                    st.bb = bb;
                    st.cw = cw;
                    st.sw = sw;
                    st.energy = &bb->EnergyParts()[static_cast<std::size_t>(tid)];
                    if (talks) bb->AddDrive(E, E - c.driver.Rg * state.i, state.i, cw, sw);
                }
                st.P = first_of_pair ? f.pressure_a : f.pressure_b;
                st.Q = first_of_pair ? f.pressure_b : f.pressure_a;
                if (talks && c.trace && first_of_pair) {
                    reporter.send(TARVO_MSG_TRACE, 0, text, "Wave equation called");
                    reporter.send(TARVO_MSG_TRACE, 0, text, "Boundary condition called");
                }
                for (int32_t i = bounds[tid]; i < bounds[tid + 1]; ++i)
                    ProcessPlane(st, i, kept.data());
                if (low_end) FinishEnd(st, true);
                if (high_end) FinishEnd(st, false);
                const double before = omp_get_wtime();
#pragma omp barrier
                waited[static_cast<std::size_t>(tid)] += omp_get_wtime() - before;
            }
            if (talks) {
                drv.state = state;
                *drv.sums = sums;
                *drv.drive_cos = drive_cos;
                *drv.drive_sin = drive_sin;
            }
        }
        if (shrink) team = 1;
        else done = true;
    }
    return last_step;
}

} // namespace tarvo
