// Where a grid is cut when several processes share it: slabs of planes
// along x1, one per process.
#pragma once

#include <cstdint>
#include <vector>

namespace aurivo::mpi {

// The solver's smallest slab (it extrapolates the end faces from the planes
// inside them).
inline constexpr int32_t kMinSlabPlanes = 6;

// Work of each plane of an X1 x X2 x X3 grid: its cells, and again for the
// rows that hold a wall cell (those rows test their neighbours).
std::vector<double> PlaneCosts(const uint8_t* walls, int32_t X1, int32_t X2, int32_t X3);

// The planes cut into k slabs: bounds[n] .. bounds[n + 1] - 1 is slab n.
// Every bound is even, every slab holds kMinSlabPlanes planes or more (and
// halo + 2: a slab's halo of its neighbours' planes stays inside them, clear
// of the end planes), the driver's planes x1 - 1 .. x1 + 1 lie in one slab,
// halo - 1 planes or more inside it, and the slabs' work is as even as those
// rules allow. Raises aurivo::Error when no such cut exists.
std::vector<int32_t> SlabBounds(const std::vector<double>& planeCost, int32_t k, int32_t x1,
                                int32_t halo = 1);

} // namespace aurivo::mpi
