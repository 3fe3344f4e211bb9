// Surface models read for voxelising: binary and ASCII STL, Wavefront OBJ
// (vertices and faces) and PLY (ASCII or binary little-endian). These files
// come from elsewhere: every count is bounded by the file's size before
// anything is reserved, and bad content raises aurivo::Error.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace aurivo {

// Files larger than this are refused before they are read.
inline constexpr std::uintmax_t kMaxMeshFileBytes = std::uintmax_t{256} * 1024 * 1024;

struct Mesh {
    // Equal positions share one vertex (STL repeats them per facet), so the
    // edges of neighbouring faces can be matched.
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::array<uint32_t, 3>> triangles; // polygons become fans
};

enum class MeshFormat { Stl, Obj, Ply };

// The format named by the file's extension (.stl, .obj, .ply, any case);
// raises aurivo::Error for another one.
MeshFormat MeshFormatOf(const std::filesystem::path& path);

Mesh ReadMeshFile(const std::filesystem::path& path);
// `what` names the source in messages.
Mesh ParseMesh(std::string_view bytes, MeshFormat format, const std::string& what);

// Edges not shared by exactly two faces: none for a closed surface.
std::size_t OpenEdgeCount(const Mesh& mesh);

} // namespace aurivo
