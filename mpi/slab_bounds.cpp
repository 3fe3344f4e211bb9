/*
 * Estimates each x plane's work from the wall map and cuts the planes into slabs whose work is as
 * even as the size, halo, even-bound and driver rules allow. PlaneCosts feeds SlabBounds, which
 * sets each bound in turn against running sums of the plane costs, without going back to change an
 * earlier bound.
 */
#include "slab_bounds.h"

#include "project_types.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace aurivo::mpi {

std::vector<double> PlaneCosts(const uint8_t* walls, int32_t X1, int32_t X2, int32_t X3) {
    std::vector<double> cost(static_cast<std::size_t>(std::max(X1, 0)), 0.0);
    const auto row = static_cast<std::size_t>(std::max(X3, 0));
    for (int32_t i = 0; i < X1; ++i) {
        // A plane costs its X2 * X3 cells, plus X3 more for each row along x3 that holds any
        // nonzero wall byte; with X2 = 4, X3 = 10 and two such rows the cost is 40 + 20 = 60.
        double c = double(X2) * double(X3);
        for (int32_t j = 0; j < X2; ++j) {
            // The walls are laid out x-major: row (i, j) starts at byte (i * X2 + j) * X3 and
            // holds X3 bytes.
            const uint8_t* r =
                walls + (static_cast<std::size_t>(i) * std::size_t(X2) + std::size_t(j)) * row;
            if (std::any_of(r, r + row, [](uint8_t w) { return w != 0; })) c += double(X3);
        }
        cost[static_cast<std::size_t>(i)] = c;
    }
    return cost;
}

std::vector<int32_t> SlabBounds(const std::vector<double>& planeCost, int32_t k, int32_t x1,
                                int32_t halo) {
    const auto X1 = static_cast<int32_t>(planeCost.size());
    // With kWideHalo 8 this gives 10 planes per slab; with halo 1 it gives kMinSlabPlanes.
    const int32_t least = std::max(kMinSlabPlanes, halo + 2);
    if (k < 1 || halo < 1 || int64_t{k} * least > X1) {
        std::string text = "the grid's ";
        text += std::to_string(X1);
        text += " planes along x cannot be cut into ";
        text += std::to_string(k);
        text += " slabs of at least ";
        text += std::to_string(least);
        text += " planes";
        throw Error(text);
    }
    // before[b] is the work of planes 0 .. b - 1, that is, everything left of a bound at b.
    std::vector<double> before(static_cast<std::size_t>(X1) + 1, 0.0);
    for (int32_t i = 0; i < X1; ++i)
        before[std::size_t(i) + 1] = before[std::size_t(i)] + planeCost[std::size_t(i)];
    const double total = before.back();
    // A bound b cuts between planes b - 1 and b: the driver's planes stay
    // halo - 1 planes or more away from it.
    const auto allowed = [&](int32_t b) { return b <= x1 - halo || b >= x1 + 1 + halo; };
    std::vector<int32_t> bounds{0};
    // Bound t goes to the allowed even plane nearest to t / k of the total work. lo keeps the
    // previous slab at least `least` planes, and hi leaves `least` planes for each slab still to
    // come: X1 = 100, k = 2, least = 6 gives lo = 6 and hi = 94.
    for (int32_t t = 1; t < k; ++t) {
        const double target = total * t / k;
        const int32_t lo = bounds.back() + least;
        const int32_t hi = X1 - least * (k - t);
        int32_t best = -1;
        // lo + lo % 2 rounds an odd lo up, because `least` may be odd.
        for (int32_t b = lo + (lo % 2); b <= hi; b += 2) {
            if (!allowed(b)) continue;
            if (best < 0 || std::abs(before[std::size_t(b)] - target) <
                                std::abs(before[std::size_t(best)] - target))
                best = b;
        }
        // A greedy choice can leave a later bound with no even plane outside the driver's zone;
        // there is no backtracking.
        if (best < 0)
            throw Error("the grid cannot be cut into that many slabs without dividing the "
                        "driver's planes");
        bounds.push_back(best);
    }
    bounds.push_back(X1);
    return bounds;
}

} // namespace aurivo::mpi
