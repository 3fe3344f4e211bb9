// A surface model as the enclosure creator's Model tab and `aurivo-cli
// enclosure voxelize` read it (ParseMesh), then voxelised into layers at a
// cell size that makes it about 24 cells across. Byte 0: bits 0-1 the format
// (0 STL, 1 OBJ, 2 PLY, 3 STL), bit 2 a shell one cell thick instead of the
// volume; the rest is the file.
#include "fuzz_support.h"

#include "mesh_file.h"
#include "mesh_voxelizer.h"

#include <algorithm>
#include <cmath>
#include <string_view>

using namespace aurivo;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::StartGuiApplication(argc, argv); // QImage for the layer bitmaps
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static constexpr MeshFormat kFormats[] = {MeshFormat::Stl, MeshFormat::Obj, MeshFormat::Ply,
                                              MeshFormat::Stl};
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    Mesh mesh;
    bool read = false;
    fuzz::Refusable([&] {
        mesh = ParseMesh(bytes, kFormats[data[0] & 3], "fuzz");
        read = true;
    });
    if (!read) return 0;
    fuzz::Expect(!mesh.triangles.empty(), "a model without faces was read");
    double lo[3], hi[3];
    for (int a = 0; a < 3; ++a) lo[a] = hi[a] = mesh.vertices.at(0)[a];
    for (const auto& t : mesh.triangles)
        for (const uint32_t v : t) {
            fuzz::Expect(v < mesh.vertices.size(), "a face refers to a missing vertex");
            for (int a = 0; a < 3; ++a) {
                const double x = mesh.vertices[v][a];
                fuzz::Expect(std::isfinite(x), "a coordinate is not finite");
                lo[a] = std::min(lo[a], x);
                hi[a] = std::max(hi[a], x);
            }
        }
    const double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    VoxelOptions options;
    options.cellSize = std::isfinite(extent) && extent > 0 ? extent / 24 : 1;
    if (!(options.cellSize > 0) || !std::isfinite(options.cellSize)) return 0;
    options.thickness = (data[0] & 4) != 0 ? 1 : 0;
    options.driver = mesh.vertices[mesh.triangles[0][0]];
    options.gridX = options.gridY = options.gridZ = 32;
    fuzz::Refusable([&] {
        const VoxelLayers layers = VoxelizeMesh(mesh, options);
        int count = 0;
        for (const auto& run : layers.runs) count += run.count;
        fuzz::Expect(count <= 32 && layers.columns <= 32 && layers.rows <= 32,
                     "the layers are larger than the grid");
    });
    return 0;
}
