/*
 * Deals weighted pieces of work to workers greedily: costliest first, each to the worker with the
 * least load so far.
 */
#include "cost_deal.h"

#include <algorithm>
#include <numeric>

namespace aurivo::mpi {

std::vector<int32_t> DealByCost(const std::vector<double>& costs, int32_t workers) {
    std::vector<int32_t> owner(costs.size(), 0);
    // One worker, or fewer, gets every piece as worker 0.
    if (workers <= 1) return owner;
    std::vector<double> load(static_cast<std::size_t>(workers), 0.0);
    for (std::size_t piece : CostOrder(costs)) {
        // min_element returns the first minimum, so ties go to the lower worker; costs {3, 2, 2}
        // on two workers give owners 0, 1, 1.
        const auto least = std::min_element(load.begin(), load.end()) - load.begin();
        owner[piece] = static_cast<int32_t>(least);
        load[static_cast<std::size_t>(least)] += costs[piece];
    }
    return owner;
}

std::vector<std::size_t> CostOrder(const std::vector<double>& costs) {
    std::vector<std::size_t> order(costs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable: among equal costs the plan's order is kept.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return costs[a] > costs[b]; });
    return order;
}

} // namespace aurivo::mpi
