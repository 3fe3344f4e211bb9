/*
 * Builds box models in memory and writes them as binary and text STL, OBJ, and text and binary
 * PLY. The tests check that ReadMeshFile and VoxelizeMesh turn them into the same layers
 * GenerateBox makes, passed to an enclosure through WriteVoxelLayers. BoxFaces gives the six quads
 * of an axis-aligned box, and each writer splits or indexes them for its format. Further tests
 * cover rays through mesh vertices, an open plate given a thickness, the driver-disc checks, and
 * the messages that VoxelizeMesh and ParseMesh throw.
 */
#include "enclosure.h"
#include "enclosure_generator.h"
#include "enclosure_test_util.h"
#include "mesh_file.h"
#include "mesh_voxelizer.h"
#include "project_types.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace aurivo {
namespace {

using test::TempDir;
using V3 = std::array<double, 3>;
using Quad = std::array<V3, 4>;

// Cell size in model units; the test boxes are built at whole multiples of it.
constexpr double kCell = 0.01;

// The six faces of a box, wound outward (inward when `inward`).
std::vector<Quad> BoxFaces(V3 lo, V3 hi, bool inward = false) {
    // Each flag picks hi or lo on its own axis.
    const auto c = [&](int x, int y, int z) {
        return V3{x ? hi[0] : lo[0], y ? hi[1] : lo[1], z ? hi[2] : lo[2]};
    };
    // Faces come in the order x = lo, x = hi, y = lo, y = hi, z = lo, z = hi; the fan test relies
    // on the first two being the x faces.
    std::vector<Quad> faces = {
        {c(0, 0, 0), c(0, 0, 1), c(0, 1, 1), c(0, 1, 0)},
        {c(1, 0, 0), c(1, 1, 0), c(1, 1, 1), c(1, 0, 1)},
        {c(0, 0, 0), c(1, 0, 0), c(1, 0, 1), c(0, 0, 1)},
        {c(0, 1, 0), c(0, 1, 1), c(1, 1, 1), c(1, 1, 0)},
        {c(0, 0, 0), c(0, 1, 0), c(1, 1, 0), c(1, 0, 0)},
        {c(0, 0, 1), c(1, 0, 1), c(1, 1, 1), c(0, 1, 1)},
    };
    // Swapping the second and fourth corners reverses each quad's winding.
    if (inward)
        for (Quad& q : faces) std::swap(q[1], q[3]);
    return faces;
}

// Each quad splits into two triangles that share its corner 0 to corner 2 diagonal.
std::vector<std::array<V3, 3>> Triangles(const std::vector<Quad>& quads) {
    std::vector<std::array<V3, 3>> t;
    for (const Quad& q : quads) {
        t.push_back({q[0], q[1], q[2]});
        t.push_back({q[0], q[2], q[3]});
    }
    return t;
}

void Put(std::string& out, const void* p, std::size_t n) {
    out.append(static_cast<const char*>(p), n);
}

// Binary STL is an 80-byte header and a 32-bit triangle count. Each triangle then takes a 12-byte
// normal, nine floats and a 2-byte attribute, all in the host's byte order.
std::string BinaryStl(const std::vector<Quad>& quads) {
    const auto tris = Triangles(quads);
    std::string out(80, ' ');
    const auto n = static_cast<uint32_t>(tris.size());
    Put(out, &n, 4);
    for (const auto& t : tris) {
        out.append(12, '\0'); // the normal is not read
        for (const V3& v : t)
            for (double x : v) {
                const auto f = static_cast<float>(x);
                Put(out, &f, 4);
            }
        out.append(2, '\0');
    }
    return out;
}

// "x y z" of a point.
std::string Point(const V3& v) {
    std::ostringstream text;
    // Seventeen significant digits let a double print and read back unchanged.
    text << std::setprecision(17) << v[0] << ' ' << v[1] << ' ' << v[2];
    return text.str();
}

std::string AsciiStl(const std::vector<Quad>& quads) {
    std::ostringstream out;
    out << "solid box\n";
    for (const auto& t : Triangles(quads)) {
        out << " facet normal 0 0 0\n  outer loop\n";
        for (const V3& v : t) out << "   vertex " << Point(v) << '\n';
        out << "  endloop\n endfacet\n";
    }
    out << "endsolid box\n";
    return out.str();
}

// Quads as polygons over one list of corners (4 per quad, merged on reading).
std::string Obj(const std::vector<Quad>& quads) {
    std::ostringstream out;
    out << "# box\n";
    for (const Quad& q : quads)
        for (const V3& v : q) out << "v " << Point(v) << '\n';
    for (std::size_t f = 0; f < quads.size(); ++f) {
        out << 'f';
        // Indices are 1-based, and the "/1/1" texture and normal parts must be passed over by the
        // reader.
        for (std::size_t k = 1; k <= 4; ++k) out << ' ' << 4 * f + k << "/1/1";
        out << '\n';
    }
    return out.str();
}

// Each vertex carries an extra uchar red property, 7, which the reader must skip. Each face is a
// uchar count of 4 followed by int indices.
std::string Ply(const std::vector<Quad>& quads, bool binary) {
    std::ostringstream header;
    header << "ply\nformat " << (binary ? "binary_little_endian" : "ascii")
           << " 1.0\ncomment box\nelement vertex " << 4 * quads.size()
           << "\nproperty float x\nproperty float y\nproperty float z\n"
              "property uchar red\nelement face "
           << quads.size() << "\nproperty list uchar int vertex_indices\nend_header\n";
    std::string out = header.str();
    for (const Quad& q : quads)
        for (const V3& v : q) {
            if (binary) {
                for (double x : v) {
                    const auto f = static_cast<float>(x);
                    Put(out, &f, 4);
                }
                // The red byte follows the three floats.
                out += '\x07';
            } else {
                out += Point(v);
                out += " 7\n";
            }
        }
    for (int32_t f = 0; f < static_cast<int32_t>(quads.size()); ++f) {
        if (binary) {
            out += '\x04';
            for (int32_t k = 0; k < 4; ++k) {
                const int32_t index = 4 * f + k;
                Put(out, &index, 4);
            }
        } else {
            std::ostringstream face;
            face << "4 " << 4 * f << ' ' << 4 * f + 1 << ' ' << 4 * f + 2 << ' ' << 4 * f + 3
                 << '\n';
            out += face.str();
        }
    }
    return out;
}

std::filesystem::path Write(const TempDir& dir, const std::string& name, const std::string& bytes) {
    const auto file = dir / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

// Stamps at the grid's centre, so two enclosures compare cell for cell.
std::vector<uint8_t> Walls(TEnclosure& e, int X, int Y, int Z) {
    std::vector<uint8_t> walls(static_cast<std::size_t>(X * Y * Z));
    e.BuildWalls(X / 2, Y / 2, Z / 2, walls.data(), X, Y, Z);
    return walls;
}

// A 40-cell grid on each axis. The cases below pair thickness 0 with a solid wall volume, and
// thickness 1 with a bare outer surface.
VoxelOptions Options(V3 driver, int thickness = 0) {
    VoxelOptions o;
    o.cellSize = kCell;
    o.thickness = thickness;
    o.driver = driver;
    o.gridX = o.gridY = o.gridZ = 40;
    return o;
}

TEST(MeshVoxelizer, BoxModelGivesTheBoxGeneratorsLayers) {
    const int H = 12, W = 9, D = 10, X = 4, Y = 7;
    TempDir dir;
    TEnclosure reference(dir / "ref");
    GenerateBox(reference, dir / "ref", H, W, D, X, Y);

    const double g = kCell;
    const auto outside = BoxFaces({0, 0, 0}, {W * g, D * g, H * g});
    auto wallVolume = outside; // the outer surface and the cavity's, facing into the wall
    for (const Quad& q : BoxFaces({g, g, g}, {(W - 1) * g, (D - 1) * g, (H - 1) * g}, true))
        wallVolume.push_back(q);
    // The driver on the front face (y = 0), as the generator places it.
    const V3 driver{(X + 0.5) * g, 0, (Y - 0.5) * g};
    struct Case {
        const char* file;
        std::string bytes;
        int thickness;
    };
    // Every format appears once as a wall volume at thickness 0 and once as a bare shell at
    // thickness 1, and all six must equal the generator's layers.
    const Case cases[] = {
        {"wall.stl", BinaryStl(wallVolume), 0}, {"shell.stl", AsciiStl(outside), 1},
        {"shell.obj", Obj(outside), 1},         {"wall.obj", Obj(wallVolume), 0},
        {"shell.ply", Ply(outside, false), 1},  {"wall.ply", Ply(wallVolume, true), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Mesh mesh = ReadMeshFile(Write(dir, c.file, c.bytes));
        const VoxelLayers layers = VoxelizeMesh(mesh, Options(driver, c.thickness));
        TEnclosure enclosure(dir / "model");
        WriteVoxelLayers(enclosure, dir / "model", layers);

        ASSERT_EQ(enclosure.LayerCount(), reference.LayerCount());
        for (int i = 0; i < reference.LayerCount(); ++i) {
            EXPECT_EQ(enclosure.LayerCountText(i), reference.LayerCountText(i)) << "layer " << i;
            EXPECT_EQ(enclosure.LayerImage(i), reference.LayerImage(i)) << "layer " << i;
        }
        // Both enclosures are stamped on the same 30-cell grid at its centre.
        EXPECT_EQ(Walls(enclosure, 30, 30, 30), Walls(reference, 30, 30, 30));
        // The marker lands as GenerateBox places it: offset X = 4 and row H − Y = 12 − 7 = 5.
        EXPECT_EQ(enclosure.markerOffset, X);
        EXPECT_EQ(enclosure.markerRow, H - Y);
        EXPECT_EQ(enclosure.markerColumn, 0);
    }
}

// A 7-cell cube whose x faces are fans around their centres: rays along x
// run exactly through the fans' middle vertex and along their diagonals,
// and must still cross each side once.
TEST(MeshVoxelizer, RaysThroughVerticesAndEdgesCountOnce) {
    // s = 0.07 is the cube's side and m = 0.035 its middle.
    const double s = 7 * kCell, m = s / 2;
    std::string obj;
    std::vector<Quad> sides = BoxFaces({0, 0, 0}, {s, s, s});
    int n = 0;
    const auto vertex = [&](const V3& v) {
        obj += "v ";
        obj += Point(v);
        obj += '\n';
        return ++n;
    };
    const auto face = [&](std::initializer_list<int> corners) {
        std::ostringstream text;
        text << 'f';
        for (const int c : corners) text << ' ' << c;
        text << '\n';
        obj += text.str();
    };
    for (std::size_t f = 0; f < sides.size(); ++f) {
        const Quad& q = sides[f];
        int v[4];
        for (int k = 0; k < 4; ++k) v[k] = vertex(q[static_cast<std::size_t>(k)]);
        // Faces 2 to 5 stay quads; the two x faces become four-triangle fans around an extra
        // centre vertex.
        if (f >= 2) {
            face({v[0], v[1], v[2], v[3]});
            continue;
        }
        // The centre vertex sits at the face's own x, mid-way in y and z.
        const int centre = vertex({q[0][0], m, m});
        for (int k = 0; k < 4; ++k) face({centre, v[k], v[(k + 1) % 4]});
    }
    TempDir dir;
    const Mesh mesh = ReadMeshFile(Write(dir, "cube.obj", obj));
    EXPECT_EQ(OpenEdgeCount(mesh), 0u);
    // The driver sits on the front face, y = 0, at the middle of x and z.
    const VoxelLayers layers = VoxelizeMesh(mesh, Options({m, 0, m}));
    ASSERT_EQ(layers.columns, 7);
    ASSERT_EQ(layers.rows, 7);
    // Solid all through: one bitmap, all black but the marker.
    int black = 0, red = 0;
    // Each run repeats one image count times, so the pixel tallies are weighted by the count.
    for (const auto& run : layers.runs) {
        const QImage& image = layers.images[static_cast<std::size_t>(run.image)];
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 7; ++c) {
                const QRgb p = image.pixel(c, r) & 0xFFFFFF;
                black += run.count * (p == 0);
                red += run.count * (p == 0xFF0000);
            }
    }
    // The count must be 7 x 7 x 7 cells, all dark save the one marker; a crossing counted twice or
    // missed would leave cells empty.
    EXPECT_EQ(black, 7 * 7 * 7 - 1);
    EXPECT_EQ(red, 1);
}

// An open surface with a thickness: a flat plate becomes a one-cell wall.
TEST(MeshVoxelizer, OpenSurfaceWithAThickness) {
    Mesh plate;
    // A 0.05 x 0.03 plate lying in the y = 0 plane.
    plate.vertices = {{0, 0, 0}, {0.05, 0, 0}, {0.05, 0, 0.03}, {0, 0, 0.03}};
    plate.triangles = {{0, 1, 2}, {0, 2, 3}};
    const VoxelLayers layers = VoxelizeMesh(plate, Options({0.025, 0, 0.015}, 1));
    // As the box test's layout implies, mesh x runs across layers, y across columns and z down
    // rows, so the plate gives one column and three rows.
    EXPECT_EQ(layers.columns, 1);
    EXPECT_EQ(layers.rows, 3);
    int cells = 0;
    for (const auto& run : layers.runs) cells += run.count;
    // The summed run counts give the five cells along x.
    EXPECT_EQ(cells, 5);
    // The driver (0.025, 0, 0.015) falls in cell 2 along x, 0 along y and 1 along z.
    EXPECT_EQ(layers.driverCell, (std::array<int, 3>{2, 0, 1}));
}

TEST(MeshVoxelizer, RefusesWithClearMessages) {
    const double g = kCell;
    Mesh box;
    // Corners shared between triangles are merged into one vertex list, so the edges are shared
    // and the box is closed.
    for (const auto& t : Triangles(BoxFaces({0, 0, 0}, {5 * g, 5 * g, 5 * g}))) {
        std::array<uint32_t, 3> tri{};
        for (int k = 0; k < 3; ++k) {
            const auto at =
                std::find(box.vertices.begin(), box.vertices.end(), t[static_cast<std::size_t>(k)]);
            tri[static_cast<std::size_t>(k)] = static_cast<uint32_t>(at - box.vertices.begin());
            if (at == box.vertices.end()) box.vertices.push_back(t[static_cast<std::size_t>(k)]);
        }
        box.triangles.push_back(tri);
    }
    Mesh open = box;
    open.triangles.resize(10); // the top is missing
    Mesh flat = box;           // a fifth of a cell thick: no cell centre inside
    for (auto& v : flat.vertices) v[2] *= 0.04;

    Mesh far = box; // a stray vertex out at 1e38: once "-9223372036854775808 x 10 x 10 cells"
    far.vertices[1][0] = 1e38;

    Mesh heap; // one large face over and over
    heap.vertices = {{0, 0, 0}, {40 * g, 0, 0}, {0, 40 * g, 40 * g}};
    // With a thickness of 40, the 40000 copies of a face spanning 40 cells are refused as too much
    // work.
    heap.triangles.assign(40000, {0, 1, 2});

    const V3 onFront{2.5 * g, 0, 2.5 * g};
    VoxelOptions smallGrid = Options(onFront);
    // A grid of 4 along y is smaller than the box's 5 cells.
    smallGrid.gridY = 4;
    struct Case {
        const char* name;
        const Mesh& mesh;
        VoxelOptions options;
        const char* message;
    };
    const Case cases[] = {
        {"open", open, Options(onFront), "not closed: 4 of its edges"},
        {"grid", box, smallGrid,
         "5 x 5 x 5 cells (x, y, z) at a cell size of 0.01 m: larger "
         "than the project's grid of 40 x 4 x 40"},
        {"driver away", box, Options({2.5 * g, -2 * g, 2.5 * g}),
         "(0.025, -0.02, 0.025) lies "
         "outside the model's wall"},
        {"driver in the air", box, Options({2.5 * g, 2.5 * g, 2.5 * g}, 1),
         "outside the model's wall"},
        {"flat", flat, Options({0, 0, 0}), "encloses no cell"},
        {"heap", heap, Options({0, 0, 0}, 40), "too many or too large to voxelise"},
        {"far", far, Options(onFront), "to 1e+38 model units along x, which is beyond any grid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            VoxelizeMesh(c.mesh, c.options);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << "[" << e.what() << "]";
        }
    }
}

// The driver's disc lies across y and the solver wants it on a wall one cell
// thick: a 300 x 200 x 250 mm box (in mm) as a shell of one cell in the
// sample's 70 x 60 x 50 grid, with the sample's 12" driver or a 4" one.
TEST(MeshVoxelizer, TheDriversDiscMustLieOnAFaceOneCellThick) {
    TempDir dir;
    // The box is in millimetres. The scale of 0.001 set below makes a 0.01 m cell 10 mm, so the
    // box is 30 x 20 x 25 cells.
    const Mesh box =
        ReadMeshFile(Write(dir, "box.stl", AsciiStl(BoxFaces({0, 0, 0}, {300, 200, 250}))));
    struct Case {
        const char* name;
        float radiusCm;
        V3 driver;
        int thickness;
        const char* message; // empty: the layers are made
    };
    // The 12-inch disc is 250 mm across, wider than the 230 mm face height inside the one-cell
    // walls. The 4-inch disc fits at the centre but reaches past the face 40 mm from its edge, and
    // a radius of 0 makes the layers even at that spot.
    const Case cases[] = {
        {"12 inch on the front's centre",
         12.48887f,
         {150, 0, 125},
         1,
         "The driver's disc, 250 mm across (25 cells), is larger than the face it sits on, 280 mm "
         "x 230 mm (28 x 23 cells, x by z, inside the walls that meet it): choose a smaller "
         "driver or a larger model"},
        {"12 inch where a triangle's centre is",
         12.48887f,
         {200, 0, 83.3},
         1,
         "is larger than the face it sits on"},
        {"4 inch on the front's centre", 5, {150, 0, 125}, 1, ""},
        {"4 inch near the front's edge",
         5,
         {40, 0, 125},
         1,
         "reaches past the face it sits on, 280 mm x 230 mm (28 x 23 cells, x by z, inside the "
         "walls that meet it): move the driver towards the face's centre"},
        {"4 inch on a solid block", 5, {150, 0, 125}, 0, "needs a wall one cell thick"},
        {"4 inch on the top", 5, {150, 100, 250}, 1, "Put the driver on a face across y"},
        {"no driver given", 0, {40, 0, 125}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoxelOptions o = Options(c.driver, c.thickness);
        o.scale = 0.001;
        o.gridX = 70;
        o.gridY = 60;
        o.gridZ = 50;
        o.driverRadiusCm = c.radiusCm;
        // An empty message means the call must succeed; otherwise it must throw an error that
        // contains the message.
        try {
            VoxelizeMesh(box, o);
            EXPECT_STREQ(c.message, "");
        } catch (const Error& e) {
            EXPECT_NE(c.message[0], '\0') << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(MeshFile, RefusesBadFilesWithoutHugeAllocations) {
    std::string stlCount(80, ' ');
    // A binary STL header whose triangle count the 50 bytes that follow cannot hold.
    stlCount += std::string("\xff\xff\xff\x0f", 4) + std::string(50, '\0');
    struct Case {
        MeshFormat format;
        std::string bytes;
        const char* message;
    };
    // The cases are PLY counts beyond the file's size, big-endian PLY, and an STL vertex with a
    // missing number. They also cover OBJ indices past the end or before the first, a non-finite
    // coordinate, and files with no faces.
    const Case cases[] = {
        {MeshFormat::Ply,
         "ply\nformat ascii 1.0\nelement vertex 4000000000\nproperty float x\nend_header\n1\n",
         "count beyond the size"},
        {MeshFormat::Ply,
         "ply\nformat binary_little_endian 1.0\nelement vertex 10\nproperty double x\n"
         "property double y\nproperty double z\nend_header\n0123456789abcdefghij",
         "count beyond the size"},
        {MeshFormat::Ply,
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nelement face 1\nproperty list int int vertex_indices\nend_header\n"
         "0 0 0\n1 0 0\n0 1 0\n2000000000 0 1 2\n",
         "list is longer than the file"},
        {MeshFormat::Ply, "ply\nformat binary_big_endian 1.0\nend_header\n", "not read"},
        {MeshFormat::Stl, stlCount, "does not match its size"},
        {MeshFormat::Stl, "solid x\nfacet\nouter loop\nvertex 1 2\n", "not a number"},
        {MeshFormat::Obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n", "vertex 9 of 3"},
        {MeshFormat::Obj, "v 0 0 0\nf -4 1 1\n", "before the first"},
        {MeshFormat::Obj, "v 0 0 nan\n", "not a finite number"},
        {MeshFormat::Obj, "# nothing\n", "no faces"},
        // A NUL inside a text model (a binary file whose header begins
        // "solid", cut short) once stopped the reader without moving it.
        {MeshFormat::Stl, std::string("solid x\0", 8), "no faces"},
        {MeshFormat::Stl, std::string("solid x\nfacet normal 0 0 0\0 1\n", 30), "no faces"},
        {MeshFormat::Obj, std::string("v 0 0 0\0\nv 1 0 0\n", 18), "\"0?\" is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 60));
        try {
            ParseMesh(c.bytes, c.format, "m");
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << "[" << e.what() << "]";
        }
    }
    // A file name whose extension is none of the mesh formats throws.
    EXPECT_THROW(MeshFormatOf("model.3ds"), Error);
}

} // namespace
} // namespace aurivo
