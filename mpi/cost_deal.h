// Dealing pieces of work of known cost to workers so they finish together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace aurivo::mpi {

// The worker of each piece: the costliest pieces first, each to the worker
// with the least work so far (the lower number on a tie), so equal pieces go
// round in order. workers >= 1; costs of pieces must be finite and >= 0.
std::vector<int32_t> DealByCost(const std::vector<double>& costs, int32_t workers);

// The pieces' numbers, costliest first (the plan's order among equal costs):
// the order in which pieces are handed out one at a time.
std::vector<std::size_t> CostOrder(const std::vector<double>& costs);

} // namespace aurivo::mpi
