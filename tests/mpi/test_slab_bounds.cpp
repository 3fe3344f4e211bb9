// Where a grid is cut into the slabs of a group of processes.
#include "project_types.h"
#include "slab_bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using aurivo::mpi::kMinSlabPlanes;
using aurivo::mpi::PlaneCosts;
using aurivo::mpi::SlabBounds;

TEST(SlabBoundsTest, EvenSlabsOfEqualWorkThatKeepTheDriverWhole) {
    struct Case {
        const char* name;
        std::vector<double> costs;
        int32_t k, x1;
        std::vector<int32_t> bounds;
        int32_t halo = 1;
    };
    const std::vector<double> flat70(70, 1.0), flat40(40, 1.0);
    std::vector<double> heavy(40, 1.0); // the last quarter costs three times as much
    for (std::size_t i = 30; i < 40; ++i) heavy[i] = 3.0;
    const Case cases[] = {
        {"halves", flat70, 2, 46, {0, 34, 70}},
        {"thirds", flat70, 3, 10, {0, 24, 46, 70}},
        {"the half falls on the driver", flat40, 2, 20, {0, 18, 40}},
        {"the half falls beside it", flat40, 2, 21, {0, 20, 40}},
        {"work, not planes", heavy, 2, 10, {0, 30, 40}},
        {"one slab", flat40, 1, 20, {0, 40}},
        // Halos of 4 planes: the driver's planes 3 planes or more from a cut.
        {"wide halos", flat40, 2, 20, {0, 16, 40}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int32_t> bounds = SlabBounds(c.costs, c.k, c.x1, c.halo);
        EXPECT_EQ(bounds, c.bounds);
        for (std::size_t n = 0; n + 1 < bounds.size(); ++n) {
            EXPECT_EQ(bounds[n] % 2, 0);
            EXPECT_GE(bounds[n + 1] - bounds[n], std::max(kMinSlabPlanes, c.halo + 2));
        }
    }
}

TEST(SlabBoundsTest, GridsThatCannotBeCutAreRefused) {
    EXPECT_THROW(SlabBounds(std::vector<double>(11, 1.0), 2, 5), aurivo::Error);
    // Twelve planes: the only cut (at 6) would divide the driver's planes 5 .. 7.
    EXPECT_THROW(SlabBounds(std::vector<double>(12, 1.0), 2, 6), aurivo::Error);
    EXPECT_THROW(SlabBounds(std::vector<double>(40, 1.0), 0, 20), aurivo::Error);
    // Slabs of halo + 2 planes: 3 of them do not fit in 20 planes with halos of 6.
    EXPECT_THROW(SlabBounds(std::vector<double>(20, 1.0), 3, 10, 6), aurivo::Error);
}

TEST(SlabBoundsTest, RowsWithWallsWeighMore) {
    // 4 x 2 x 3: plane 1 has one walled row, plane 3 two.
    std::vector<uint8_t> walls(24, 0);
    walls[1 * 6 + 0 * 3 + 2] = 1;
    walls[3 * 6 + 0 * 3 + 0] = 1;
    walls[3 * 6 + 1 * 3 + 1] = 1;
    EXPECT_EQ(PlaneCosts(walls.data(), 4, 2, 3), (std::vector<double>{6, 9, 6, 12}));
}

} // namespace
