// Grid sizes and the index order shared by every array of the solver.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvo {

struct Grid {
    int32_t X1 = 0, X2 = 0, X3 = 0; // full resolution, x3 fastest
    int32_t H1 = 0, H2 = 0, H3 = 0; // half resolution (integer halves)
    int64_t N = 0;                   // X1*X2*X3
    int64_t Nh = 0;                  // H1*H2*H3

    // The sizes of an X1 x X2 x X3 grid with its halves and counts.
    [[nodiscard]] static Grid Of(int32_t x1, int32_t x2, int32_t x3) {
        Grid g;
        g.X1 = x1;
        g.X2 = x2;
        g.X3 = x3;
        g.H1 = x1 / 2;
        g.H2 = x2 / 2;
        g.H3 = x3 / 2;
        g.N = static_cast<int64_t>(x1) * x2 * x3;
        g.Nh = static_cast<int64_t>(g.H3) * g.H2 * g.H1;
        return g;
    }

    [[nodiscard]] std::ptrdiff_t at(int64_t i, int64_t j, int64_t k) const {
        return static_cast<std::ptrdiff_t>((i * X2 + j) * X3 + k);
    }
    [[nodiscard]] std::ptrdiff_t half(int64_t i, int64_t j, int64_t k) const {
        return static_cast<std::ptrdiff_t>((i * H2 + j) * H3 + k);
    }
    [[nodiscard]] std::ptrdiff_t plane() const { return static_cast<std::ptrdiff_t>(X2) * X3; }
};

} // namespace tarvo
