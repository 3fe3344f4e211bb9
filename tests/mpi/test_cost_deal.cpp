// Dealing a divided run's pieces by cost.
#include "cost_deal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using aurivo::mpi::CostOrder;
using aurivo::mpi::DealByCost;

TEST(CostDealTest, PiecesGoWhereTheWorkIsLeast) {
    struct Case {
        std::vector<double> costs;
        int32_t workers;
        std::vector<int32_t> owner;
    };
    const Case cases[] = {
        // Equal frequencies go round in the plan's order.
        {{1, 1, 1, 1, 1}, 2, {0, 1, 0, 1, 0}},
        {{1, 1, 1, 1}, 3, {0, 1, 2, 0}},
        // The costly piece first, then the cheap ones fill the others.
        {{1, 1, 4, 1, 1}, 2, {1, 1, 0, 1, 1}},
        // More workers than pieces: the first ones work.
        {{2, 1}, 4, {0, 1}},
        // One worker takes everything; no pieces, no work.
        {{3, 1, 2}, 1, {0, 0, 0}},
        {{}, 3, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(DealByCost(c.costs, c.workers), c.owner);
}

TEST(CostDealTest, LoadsStayWithinTheLargestPiece) {
    std::vector<double> costs;
    for (int n = 0; n < 100; ++n) costs.push_back(1.0 + (n * 37 % 11));
    const auto owner = DealByCost(costs, 7);
    std::vector<double> load(7, 0.0);
    double largest = 0;
    for (std::size_t i = 0; i < costs.size(); ++i) {
        load[std::size_t(owner[i])] += costs[i];
        largest = std::max(largest, costs[i]);
    }
    const auto [low, high] = std::minmax_element(load.begin(), load.end());
    EXPECT_LE(*high - *low, largest);
}

TEST(CostDealTest, HandedOutCostliestFirstThenInPlanOrder) {
    EXPECT_EQ(CostOrder({1, 3, 3, 2, 1}), (std::vector<std::size_t>{1, 2, 3, 0, 4}));
    EXPECT_EQ(CostOrder({}), std::vector<std::size_t>{});
}

} // namespace
