#include "mesh_voxelizer.h"

#include "enclosure.h"
#include "enclosure_generator.h"
#include "number_format.h"
#include "project_types.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>

namespace fs = std::filesystem;

namespace aurivo {

namespace {

using V3 = std::array<double, 3>;

// Bound of the cells voxelised at all (one byte each).
constexpr int64_t kMaxVoxelCells = int64_t{256} * 1024 * 1024;
// Bounds of the work a model may ask for: ray crossings kept at once (16 bytes
// each) and point-to-face distances computed for a shell. A few large faces
// over many rays, repeated, would otherwise take any memory or time.
constexpr double kMaxCrossings = 16.0 * 1024 * 1024;
constexpr double kMaxDistanceTests = 2e9;
// A model's extent is rounded up to whole cells, less this much of a cell: a
// 0.41 m box in 0.01 m cells is 41 cells even after float rounding.
constexpr double kExtentSlack = 1e-3;
// More cells across than any grid or bitmap can have.
constexpr double kMaxCellsAcross = 1e9;

std::string Num(double v) {
    return FormatGeneral(v, 6);
}

std::string Size3(int64_t a, int64_t b, int64_t c) {
    std::string text = std::to_string(a);
    text += " x ";
    text += std::to_string(b);
    text += " x ";
    text += std::to_string(c);
    return text;
}

// The cells of the model's bounding box: i along x (layers), j along y
// (columns), k along z (up).
struct Voxels {
    int nx = 0, ny = 0, nz = 0;
    std::vector<uint8_t> cells;
    std::size_t At(int i, int j, int k) const {
        return (static_cast<std::size_t>(i) * static_cast<std::size_t>(ny) +
                static_cast<std::size_t>(j)) *
                   static_cast<std::size_t>(nz) +
               static_cast<std::size_t>(k);
    }
};

// Which side of the edge a-b the point (py, pz) lies on, seen in the y-z
// plane. The edge is always evaluated from its lexicographically smaller end,
// so the two faces sharing it get exactly opposite answers; a point exactly
// on the edge is taken as moved by (e, e^2), which makes every ray pass on
// one definite side of each edge and vertex, so crossings stay paired.
int EdgeSide(const V3& a, const V3& b, double py, double pz) {
    const bool swap = std::make_pair(b[1], b[2]) < std::make_pair(a[1], a[2]);
    const V3& lo = swap ? b : a;
    const V3& hi = swap ? a : b;
    const double e = (hi[1] - lo[1]) * (pz - lo[2]) - (hi[2] - lo[2]) * (py - lo[1]);
    int s = 0;
    if (e != 0)
        s = e > 0 ? 1 : -1;
    else if (hi[2] != lo[2])
        s = hi[2] < lo[2] ? 1 : -1;
    else if (hi[1] != lo[1])
        s = hi[1] > lo[1] ? 1 : -1;
    return swap ? -s : s;
}

// Cell centres c (at index + 0.5) with lo <= c <= hi, within [0, n).
std::pair<int, int> CentreRange(double lo, double hi, int n) {
    const double first = std::max(0.0, std::ceil(lo - 0.5));
    const double last = std::min(static_cast<double>(n - 1), std::floor(hi - 0.5));
    if (first > last) return {0, -1};
    return {static_cast<int>(first), static_cast<int>(last)};
}

// Cells whose centre lies inside the closed surface: crossings of rays along
// x counted for parity.
void FillInside(const Mesh& mesh, const std::vector<V3>& p, Voxels& v) {
    std::vector<std::pair<uint32_t, double>> crossings; // ray (j * nz + k), x
    for (const auto& t : mesh.triangles) {
        const V3 &a = p[t[0]], &b = p[t[1]], &c = p[t[2]];
        const V3 ab{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const V3 ac{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const V3 n{ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2],
                   ab[0] * ac[1] - ab[1] * ac[0]};
        if (n[0] == 0) continue; // parallel to the rays
        const auto [j0, j1] =
            CentreRange(std::min({a[1], b[1], c[1]}), std::max({a[1], b[1], c[1]}), v.ny);
        const auto [k0, k1] =
            CentreRange(std::min({a[2], b[2], c[2]}), std::max({a[2], b[2], c[2]}), v.nz);
        for (int j = j0; j <= j1; ++j)
            for (int k = k0; k <= k1; ++k) {
                const double py = j + 0.5, pz = k + 0.5;
                const int s = EdgeSide(a, b, py, pz);
                if (s == 0 || EdgeSide(b, c, py, pz) != s || EdgeSide(c, a, py, pz) != s) continue;
                const double x = a[0] - (n[1] * (py - a[1]) + n[2] * (pz - a[2])) / n[0];
                crossings.emplace_back(static_cast<uint32_t>(j * v.nz + k), x);
            }
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t m = 0; m + 1 < crossings.size();) {
        const uint32_t ray = crossings[m].first;
        if (crossings[m + 1].first != ray) { // an odd one out: skip the ray's last crossing
            ++m;
            continue;
        }
        const int j = static_cast<int>(ray / static_cast<uint32_t>(v.nz));
        const int k = static_cast<int>(ray % static_cast<uint32_t>(v.nz));
        // Centres c with x0 < c <= x1 have an odd number of crossings before them.
        const double x0 = crossings[m].second, x1 = crossings[m + 1].second;
        const int i0 = std::max(0, static_cast<int>(std::floor(x0 - 0.5)) + 1);
        const int i1 = std::min(v.nx - 1, static_cast<int>(std::floor(x1 - 0.5)));
        for (int i = i0; i <= i1; ++i) v.cells[v.At(i, j, k)] = 1;
        m += 2;
    }
}

double Dot(const V3& a, const V3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
V3 Sub(const V3& a, const V3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// Squared distance from q to the triangle abc (closest point by regions).
double DistanceSquared(const V3& q, const V3& a, const V3& b, const V3& c) {
    const V3 ab = Sub(b, a), ac = Sub(c, a), ap = Sub(q, a);
    const auto dist2 = [&](const V3& x) {
        const V3 d = Sub(q, x);
        return Dot(d, d);
    };
    const auto along = [](const V3& o, const V3& e, double t) {
        return V3{o[0] + t * e[0], o[1] + t * e[1], o[2] + t * e[2]};
    };
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return dist2(a);
    const V3 bp = Sub(q, b);
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return dist2(b);
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return dist2(along(a, ab, d1 / (d1 - d3)));
    const V3 cp = Sub(q, c);
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return dist2(c);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return dist2(along(a, ac, d2 / (d2 - d6)));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return dist2(along(b, Sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
    const double denom = va + vb + vc;
    if (denom == 0) return dist2(a); // collapsed triangle: its corners are covered above
    const double sv = vb / denom, sw = vc / denom;
    return dist2(V3{a[0] + ab[0] * sv + ac[0] * sw, a[1] + ab[1] * sv + ac[1] * sw,
                    a[2] + ab[2] * sv + ac[2] * sw});
}

// Marks cells whose centre lies within `reach` cells of the surface (strictly
// closer when `strict`).
void MarkNear(const Mesh& mesh, const std::vector<V3>& p, double reach, bool strict,
              std::vector<uint8_t>& near, const Voxels& v) {
    const double r2 = reach * reach;
    for (const auto& t : mesh.triangles) {
        const V3 &a = p[t[0]], &b = p[t[1]], &c = p[t[2]];
        std::pair<int, int> range[3];
        const int n[3] = {v.nx, v.ny, v.nz};
        for (int d = 0; d < 3; ++d)
            range[d] = CentreRange(std::min({a[d], b[d], c[d]}) - reach,
                                   std::max({a[d], b[d], c[d]}) + reach, n[d]);
        for (int i = range[0].first; i <= range[0].second; ++i)
            for (int j = range[1].first; j <= range[1].second; ++j)
                for (int k = range[2].first; k <= range[2].second; ++k) {
                    uint8_t& cell = near[v.At(i, j, k)];
                    if (cell != 0) continue;
                    const double d2 = DistanceSquared({i + 0.5, j + 0.5, k + 0.5}, a, b, c);
                    if (strict ? d2 < r2 : d2 <= r2 * (1 + 1e-9)) cell = 1;
                }
    }
}

// The wall cell for the driver: the one holding the point, else the nearest
// wall cell touching it.
std::array<int, 3> DriverCell(const Voxels& v, const V3& d, const std::array<double, 3>& shown) {
    const int n[3] = {v.nx, v.ny, v.nz};
    int base[3];
    for (int a = 0; a < 3; ++a)
        base[a] = static_cast<int>(std::clamp(std::floor(d[a]), -2.0, n[a] + 1.0));
    std::array<int, 3> best{-1, -1, -1};
    double bestDistance = 0;
    for (int i = base[0] - 1; i <= base[0] + 1; ++i)
        for (int j = base[1] - 1; j <= base[1] + 1; ++j)
            for (int k = base[2] - 1; k <= base[2] + 1; ++k) {
                if (i < 0 || j < 0 || k < 0 || i >= n[0] || j >= n[1] || k >= n[2]) continue;
                if (v.cells[v.At(i, j, k)] == 0) continue;
                const V3 e = Sub(d, {i + 0.5, j + 0.5, k + 0.5});
                // Outside the cell holding the point by more than a little:
                // the point is not on this cell.
                if (std::max({std::abs(e[0]), std::abs(e[1]), std::abs(e[2])}) > 0.5 + 1e-6)
                    continue;
                const double distance = Dot(e, e);
                if (best[0] < 0 || distance < bestDistance) {
                    best = {i, j, k};
                    bestDistance = distance;
                }
            }
    if (best[0] < 0) {
        std::string text = "The driver point (";
        text += Num(shown[0]);
        text += ", ";
        text += Num(shown[1]);
        text += ", ";
        text += Num(shown[2]);
        text += ") lies outside the model's wall";
        throw Error(text);
    }
    return best;
}

// The disc radius in whole cells, rounded as the solver rounds it.
int DiscRadius(float radiusCm, double cellSize) {
    const float cells = radiusCm * 0.01f / static_cast<float>(cellSize) + 0.5f;
    return cells > 0 && cells < 1e6f ? static_cast<int>(cells) : 0;
}

std::string Millimetres(double cells, double cellSize) {
    return FormatGeneral(cells * cellSize * 1000, 4) + " mm";
}

// Why the driver's disc (radius R cells, across y through `at`) cannot be
// driven, or empty: the solver wants wall under all of it and air on both
// sides of it.
std::string DiscProblem(const Voxels& v, const std::array<int, 3>& at, int R, double cellSize) {
    const auto wall = [&](int i, int j, int k) {
        return i >= 0 && j >= 0 && k >= 0 && i < v.nx && j < v.ny && k < v.nz &&
               v.cells[v.At(i, j, k)] != 0;
    };
    const int i0 = at[0], j0 = at[1], k0 = at[2];
    // A cell of the disc's plane the diaphragm may cover.
    const auto free = [&](int i, int k) {
        return wall(i, j0, k) && !wall(i, j0 - 1, k) && !wall(i, j0 + 1, k);
    };
    std::string disc = "The driver's disc, ";
    disc += Millimetres(2 * R + 1, cellSize);
    disc += " across (";
    disc += std::to_string(2 * R + 1);
    disc += " cells),";
    if (!free(i0, k0))
        return disc + " lies across y and needs a wall one cell thick with air on both sides; "
                      "at the driver point the wall is thicker or runs along y. Put the driver "
                      "on a face across y (turn the model if need be) and take the model as a "
                      "shell one cell thick";
    bool fits = true;
    for (int di = -R; di <= R && fits; ++di)
        for (int dk = -R; dk <= R && fits; ++dk)
            fits = di * di + dk * dk > R * R || free(i0 + di, k0 + dk);
    if (fits) return {};
    // The face at the driver, inside the walls that meet it: its extent
    // through the driver along x and z.
    int x0 = i0, x1 = i0, z0 = k0, z1 = k0;
    while (free(x0 - 1, k0)) --x0;
    while (free(x1 + 1, k0)) ++x1;
    while (free(i0, z0 - 1)) --z0;
    while (free(i0, z1 + 1)) ++z1;
    std::string face = Millimetres(x1 - x0 + 1, cellSize);
    face += " x ";
    face += Millimetres(z1 - z0 + 1, cellSize);
    face += " (";
    face += std::to_string(x1 - x0 + 1);
    face += " x ";
    face += std::to_string(z1 - z0 + 1);
    face += " cells, x by z, inside the walls that meet it)";
    if (2 * R >= x1 - x0 + 1 || 2 * R >= z1 - z0 + 1)
        return disc + " is larger than the face it sits on, " + face +
               ": choose a smaller driver or a larger model (a larger scale)";
    return disc + " reaches past the face it sits on, " + face +
           ": move the driver towards the face's centre (double-click the face)";
}

// Cell centres in the box of each face (grown by `reach`), summed: the
// crossings (reach < 0: rays only, along x) or distance tests it will take.
double Work(const Mesh& mesh, const std::vector<V3>& p, const Voxels& v, double reach) {
    const int n[3] = {v.nx, v.ny, v.nz};
    double total = 0;
    for (const auto& t : mesh.triangles) {
        double cells = 1;
        for (int d = reach < 0 ? 1 : 0; d < 3; ++d) {
            const double r = std::max(reach, 0.0);
            const auto [first, last] =
                CentreRange(std::min({p[t[0]][d], p[t[1]][d], p[t[2]][d]}) - r,
                            std::max({p[t[0]][d], p[t[1]][d], p[t[2]][d]}) + r, n[d]);
            cells *= last - first + 1;
        }
        total += cells;
    }
    return total;
}

} // namespace

VoxelLayers VoxelizeMesh(const Mesh& mesh, const VoxelOptions& o) {
    if (!(o.cellSize > 0) || !(o.scale > 0) || !std::isfinite(o.cellSize) ||
        !std::isfinite(o.scale))
        throw Error("The cell size and the model's scale must be positive numbers");
    if (o.thickness < 0) throw Error("The wall thickness must be at least one cell");
    if (mesh.triangles.empty()) throw Error("The model has no faces");

    // Model coordinates in cells, from the model's lowest corner.
    const double toCells = o.scale / o.cellSize;
    V3 lo{}, hi{};
    for (int a = 0; a < 3; ++a) {
        lo[a] = hi[a] = mesh.vertices[0][a] * toCells;
    }
    std::vector<V3> p(mesh.vertices.size());
    for (std::size_t n = 0; n < p.size(); ++n)
        for (int a = 0; a < 3; ++a) {
            p[n][a] = mesh.vertices[n][a] * toCells;
            if (!std::isfinite(p[n][a])) throw Error("The model's coordinates are too large");
            lo[a] = std::min(lo[a], p[n][a]);
            hi[a] = std::max(hi[a], p[n][a]);
        }
    double extent[3];
    for (int a = 0; a < 3; ++a) extent[a] = std::max(1.0, std::ceil(hi[a] - lo[a] - kExtentSlack));
    // Beyond any grid (and any whole number of cells): named in model units,
    // since the cause is mostly a wrong unit or a stray vertex.
    for (int a = 0; a < 3; ++a)
        if (!(extent[a] <= kMaxCellsAcross)) {
            std::string text = "The model spans ";
            text += Num(lo[a] / toCells);
            text += " to ";
            text += Num(hi[a] / toCells);
            text += " model units along ";
            text += "xyz"[a];
            text += ", which is beyond any grid; check its unit (the scale) and its vertices";
            throw Error(text);
        }
    const std::string cells =
        Size3(static_cast<int64_t>(extent[0]), static_cast<int64_t>(extent[1]),
              static_cast<int64_t>(extent[2]));
    const auto tooLarge = [&](const std::string& why) {
        std::string text = "The model is ";
        text += cells;
        text += " cells (x, y, z) at a cell size of ";
        text += Num(o.cellSize);
        text += " m: ";
        text += why;
        throw Error(text);
    };
    // Layers along x stand in the grid's Y, columns (y) in its X, rows (z) in its Z.
    if (extent[0] > o.gridY || extent[1] > o.gridX || extent[2] > o.gridZ)
        tooLarge("larger than the project's grid of " + Size3(o.gridX, o.gridY, o.gridZ) +
                 " cells (X, Y, Z)");
    if (extent[1] > kMaxLayerBitmapSide || extent[2] > kMaxLayerBitmapSide ||
        extent[1] * extent[2] > static_cast<double>(kMaxLayerBitmapPixels))
        tooLarge("its layers would be larger than layer bitmaps may be");
    if (extent[0] * extent[1] * extent[2] > static_cast<double>(kMaxVoxelCells))
        tooLarge("more cells than are voxelised at once");

    const std::size_t openEdges = OpenEdgeCount(mesh);
    if (o.thickness == 0 && openEdges != 0)
        throw Error("The model is not closed: " + std::to_string(openEdges) +
                    " of its edges do not join exactly two faces. Give a wall thickness to "
                    "take it as a thin shell");

    Voxels v;
    v.nx = static_cast<int>(extent[0]);
    v.ny = static_cast<int>(extent[1]);
    v.nz = static_cast<int>(extent[2]);
    for (V3& q : p)
        for (int a = 0; a < 3; ++a) q[a] -= lo[a];
    v.cells.assign(static_cast<std::size_t>(v.nx) * static_cast<std::size_t>(v.ny) *
                       static_cast<std::size_t>(v.nz),
                   0);
    const auto tooComplex = [&] {
        tooLarge("its faces are too many or too large to voxelise at this cell size");
    };
    if (openEdges == 0 && Work(mesh, p, v, -1) > kMaxCrossings) tooComplex();
    if (o.thickness > 0 &&
        Work(mesh, p, v, std::min<double>(o.thickness, std::max({v.nx, v.ny, v.nz}) + 1.0)) >
            kMaxDistanceTests)
        tooComplex();
    if (openEdges == 0) FillInside(mesh, p, v);
    if (o.thickness > 0) {
        // Within the thickness inward from a closed surface (the outside
        // stays as modelled); around an open one, half of it to each side.
        const double limit = std::max({v.nx, v.ny, v.nz}) + 1.0;
        std::vector<uint8_t> near(v.cells.size(), 0);
        if (openEdges == 0) {
            MarkNear(mesh, p, std::min<double>(o.thickness, limit), true, near, v);
            for (std::size_t n = 0; n < near.size(); ++n) v.cells[n] &= near[n];
        } else {
            MarkNear(mesh, p, std::min<double>(o.thickness / 2.0, limit), false, near, v);
            v.cells = std::move(near);
        }
    }
    if (std::find(v.cells.begin(), v.cells.end(), uint8_t{1}) == v.cells.end())
        throw Error(o.thickness == 0
                        ? "The model encloses no cell at this cell size; give a wall thickness to "
                          "take it as a thin shell"
                        : "The model gives no wall cell at this cell size");

    V3 d;
    for (int a = 0; a < 3; ++a) d[a] = o.driver[a] * toCells - lo[a];
    const std::array<int, 3> driver = DriverCell(v, d, o.driver);
    if (o.driverRadiusCm > 0)
        if (std::string problem =
                DiscProblem(v, driver, DiscRadius(o.driverRadiusCm, o.cellSize), o.cellSize);
            !problem.empty())
            throw Error(problem);

    VoxelLayers out;
    out.columns = v.ny;
    out.rows = v.nz;
    out.driverCell = {driver[0], driver[1], v.nz - 1 - driver[2]};
    const std::size_t slice = static_cast<std::size_t>(v.ny) * static_cast<std::size_t>(v.nz);
    const auto image = [&](int i, bool marker) {
        QImage bitmap(v.ny, v.nz, QImage::Format_RGB888);
        bitmap.fill(Qt::white);
        for (int j = 0; j < v.ny; ++j)
            for (int k = 0; k < v.nz; ++k)
                if (v.cells[v.At(i, j, k)] != 0) bitmap.setPixel(j, v.nz - 1 - k, 0xFF000000);
        if (marker) bitmap.setPixel(driver[1], v.nz - 1 - driver[2], 0xFFFF0000);
        return bitmap;
    };
    // Equal layers share one bitmap; runs of them become one layer entry.
    // Layers are told apart by a hash of their cells, then compared in full.
    const auto first = [&](int i) {
        return v.cells.begin() + static_cast<std::ptrdiff_t>(slice * static_cast<std::size_t>(i));
    };
    std::unordered_map<uint64_t, std::vector<std::pair<int, int>>> known; // hash: (layer, image)
    for (int i = 0; i < v.nx; ++i) {
        if (i == driver[0]) {
            out.images.push_back(image(i, true));
            out.runs.push_back({static_cast<int>(out.images.size()) - 1, 1});
            continue;
        }
        uint64_t hash = 14695981039346656037ull; // FNV-1a
        for (auto c = first(i); c != first(i + 1); ++c) hash = (hash ^ *c) * 1099511628211ull;
        int index = -1;
        for (const auto& [layer, img] : known[hash])
            if (std::equal(first(i), first(i + 1), first(layer))) index = img;
        if (index < 0) {
            index = static_cast<int>(out.images.size());
            out.images.push_back(image(i, false));
            known[hash].emplace_back(i, index);
        }
        if (!out.runs.empty() && out.runs.back().image == index && i - 1 != driver[0])
            ++out.runs.back().count;
        else
            out.runs.push_back({index, 1});
    }
    if (static_cast<double>(out.runs.size()) * static_cast<double>(slice) >
        static_cast<double>(kMaxEnclosurePixels))
        tooLarge(EnclosurePixelsProblem());
    return out;
}

void SetVoxelLayers(TEnclosure& enclosure, const VoxelLayers& layers, const std::string& stem) {
    TEnclosure generated = enclosure;
    generated.ClearLayers();
    std::vector<std::string> names;
    for (std::size_t n = 0; n < layers.images.size(); ++n)
        names.push_back(stem + "-" + std::to_string(n + 1) + ".bmp");
    for (const VoxelLayers::Run& run : layers.runs) {
        const auto image = static_cast<std::size_t>(run.image);
        generated.AddUnsavedLayer(names.at(image), layers.images.at(image), run.count);
    }
    // The marker's place and the sizes, as a saved project lists them.
    generated.ScanSegments([](const TEnclosure::Segment&) {});
    enclosure = std::move(generated);
}

void WriteVoxelLayers(TEnclosure& enclosure, const fs::path& dataFolder, const VoxelLayers& layers,
                      const std::string& stem) {
    TEnclosure generated = enclosure;
    SetVoxelLayers(generated, layers, stem);
    PrepareDataFolder(dataFolder);
    generated.WriteUnsavedBitmaps(dataFolder);
    enclosure = std::move(generated);
}

} // namespace aurivo
