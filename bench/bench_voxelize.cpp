// Voxelising a surface model into enclosure layers (the enclosure creator's
// Model tab and `aurivo-cli enclosure voxelize`): a sphere of 0.5 m radius in
// 1 cm cells, as a closed volume and as a shell two cells thick.
#include "mesh_voxelizer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

// A latitude-longitude sphere with `rings` x 2 * rings quads (poles as fans).
aurivo::Mesh Sphere(int rings, double radius) {
    aurivo::Mesh mesh;
    const int segments = 2 * rings;
    mesh.vertices.push_back({0, 0, -radius});
    for (int r = 1; r < rings; ++r) {
        const double theta = std::numbers::pi * r / rings - std::numbers::pi / 2;
        for (int s = 0; s < segments; ++s) {
            const double phi = 2 * std::numbers::pi * s / segments;
            mesh.vertices.push_back({radius * std::cos(theta) * std::cos(phi),
                                     radius * std::cos(theta) * std::sin(phi),
                                     radius * std::sin(theta)});
        }
    }
    mesh.vertices.push_back({0, 0, radius});
    const auto ring = [&](int r, int s) {
        return static_cast<uint32_t>(1 + (r - 1) * segments + (s % segments));
    };
    const auto top = static_cast<uint32_t>(mesh.vertices.size() - 1);
    for (int s = 0; s < segments; ++s) {
        mesh.triangles.push_back({0, ring(1, s + 1), ring(1, s)});
        mesh.triangles.push_back({top, ring(rings - 1, s), ring(rings - 1, s + 1)});
        for (int r = 1; r + 1 < rings; ++r) {
            mesh.triangles.push_back({ring(r, s), ring(r, s + 1), ring(r + 1, s + 1)});
            mesh.triangles.push_back({ring(r, s), ring(r + 1, s + 1), ring(r + 1, s)});
        }
    }
    return mesh;
}

void BM_VoxelizeSphere(benchmark::State& state) {
    const aurivo::Mesh mesh = Sphere(static_cast<int>(state.range(0)), 0.5);
    aurivo::VoxelOptions options;
    options.cellSize = 0.01;
    options.thickness = static_cast<int>(state.range(1));
    options.driver = {0, -0.5, 0};
    options.gridX = options.gridY = options.gridZ = 200;
    for (auto _ : state) benchmark::DoNotOptimize(aurivo::VoxelizeMesh(mesh, options));
    state.counters["triangles"] = static_cast<double>(mesh.triangles.size());
}
BENCHMARK(BM_VoxelizeSphere)
    ->Args({64, 0})
    ->Args({256, 0})
    ->Args({64, 2})
    ->Unit(benchmark::kMillisecond);

} // namespace
