// What the visual result window shows, computed without a renderer: cell and
// layer mapping, layer heights, microphone placement and drags, layer drags,
// camera and point cloud.
#include "tarvo_project.h"
#include "visual_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace aurivo {
namespace {

TTarvoProject& Room(TTarvoProject& p, int x, int y, int z) {
    p.Xsize = x;
    p.Ysize = y;
    p.Zsize = z;
    return p;
}

void ExpectNear(const Vec3& a, const Vec3& b) {
    for (std::size_t n = 0; n < 3; ++n) EXPECT_NEAR(a[n], b[n], 1e-9) << "component " << n;
}

TEST(VisualScene, RoomOf70x50x100MapsCellsAndTheXYLayer) {
    TTarvoProject p;
    VisualScene s;
    s.Setup(Room(p, 70, 50, 100));
    EXPECT_EQ(s.Hx(), 35);
    EXPECT_EQ(s.Hy(), 25);
    EXPECT_EQ(s.Hz(), 50);
    const LayerRange xy = s.Range(LayerKind::XY);
    EXPECT_EQ(xy.Columns(), 51);
    EXPECT_EQ(xy.Rows(), 71);
    EXPECT_EQ(xy.x0, -25);
    EXPECT_EQ(xy.y1, 35);
    EXPECT_EQ(s.LayerCell(LayerKind::XY, 0, 0), (Cell{35, 25, 50}));
    const LayerRange grid = s.GridRange(LayerKind::XY);
    EXPECT_EQ(grid.x0, -26);
    EXPECT_EQ(grid.y1, 36);
    ExpectNear(s.CellToScene(0, 0, 0), {-25, -50, -35});
    EXPECT_EQ(s.SceneToCell({-25, -50, -35}), (Cell{0, 0, 0}));
    // Halves round to even.
    EXPECT_EQ(s.SceneToCell({0.5, 1.5, -0.5}), (Cell{34, 26, 52}));

    s.Setup(Room(p, 71, 50, 100));
    EXPECT_EQ(s.Hx(), 35);
}

// Each sample lies in its plane where CellToScene puts its cell.
TEST(VisualScene, EveryLayerSampleLiesOnItsCell) {
    TTarvoProject p;
    VisualScene s;
    s.Setup(Room(p, 20, 14, 10));
    s.DragLayers(-8, 12, false); // XY +3, XZ -2
    s.DragLayers(4, 0, true);    // YZ +1
    for (LayerKind layer : {LayerKind::XY, LayerKind::XZ, LayerKind::YZ}) {
        const LayerRange r = s.Range(layer);
        for (int y = r.y0; y <= r.y1; y += 3)
            for (int x = r.x0; x <= r.x1; x += 2) {
                const Cell c = s.LayerCell(layer, x, y);
                ExpectNear(s.LayerToScene(layer, x, y, 0), s.CellToScene(c.i, c.j, c.k));
            }
    }
    EXPECT_EQ(s.Offset(LayerKind::XY), 3);
    EXPECT_EQ(s.Offset(LayerKind::XZ), -2);
    EXPECT_EQ(s.Offset(LayerKind::YZ), 1);
    // Heights go along the normals: +y, +x, +z.
    ExpectNear(Sub(s.LayerToScene(LayerKind::XY, 1, 2, 5), s.LayerToScene(LayerKind::XY, 1, 2, 0)),
               {0, 5, 0});
    ExpectNear(Sub(s.LayerToScene(LayerKind::XZ, 1, 2, 5), s.LayerToScene(LayerKind::XZ, 1, 2, 0)),
               {5, 0, 0});
    ExpectNear(Sub(s.LayerToScene(LayerKind::YZ, 1, 2, 5), s.LayerToScene(LayerKind::YZ, 1, 2, 0)),
               {0, 0, 5});
}

TEST(VisualScene, LayerDragsClampToTheRoom) {
    TTarvoProject p;
    VisualScene s;
    s.Setup(Room(p, 20, 14, 10));
    s.DragLayers(1000, -1000, false);
    EXPECT_EQ(s.Offset(LayerKind::XY), -5);
    EXPECT_EQ(s.Offset(LayerKind::XZ), 7);
    EXPECT_EQ(s.Offset(LayerKind::YZ), 0);
    s.DragLayers(-1000, 0, true);
    EXPECT_EQ(s.Offset(LayerKind::YZ), -10);
    // A smaller room pulls the planes in.
    s.Setup(Room(p, 4, 4, 4));
    EXPECT_EQ(s.Offset(LayerKind::XY), -2);
    EXPECT_EQ(s.Offset(LayerKind::XZ), 2);
    EXPECT_EQ(s.Offset(LayerKind::YZ), -2);
}

// A 6 x 4 x 8 room whose SPL field names its half cell: 100 i + 10 j + k.
class VisualLayers : public ::testing::Test {
protected:
    void SetUp() override {
        Room(p, 6, 4, 8);
        p.DataMode = kDataModeMemory;
        p.SetDimensions(6, 4, 8);
        std::vector<float> pressure(6 * 4 * 8, 2.0f), spl(3 * 2 * 4), phase(spl.size(), 90.0f);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j)
                for (int k = 0; k < 4; ++k)
                    spl[std::size_t((i * 2 + j) * 4 + k)] = float(100 * i + 10 * j + k);
        p.AddResult(pressure.data(), spl.data(), phase.data(), 100.0f, 8.0f, 0.0f);
        ASSERT_NE(p.Data.Current(), nullptr);
        s.Setup(p);
        s.field = FieldKind::SPL;
        s.UpdateScales(10, p.Data);
    }
    // Cells outside the grid read as the border cell.
    static float Spl(const Cell& c) {
        const int i = std::clamp(c.i, 0, 5), j = std::clamp(c.j, 0, 3), k = std::clamp(c.k, 0, 7);
        return float(100 * (i / 2) + 10 * (j / 2) + k / 2);
    }

    TTarvoProject p;
    VisualScene s;
};

TEST_F(VisualLayers, HeightsAreTheFieldTimesItsScaleAndYZIsNegated) {
    const double scale = 150.0 / (213 + 0 + 1);
    EXPECT_NEAR(s.FieldScale(FieldKind::SPL), scale, 1e-9);
    EXPECT_NEAR(s.FieldScale(FieldKind::Phase), 150.0 / 360, 1e-12);
    for (LayerKind layer : {LayerKind::XY, LayerKind::XZ, LayerKind::YZ}) {
        const LayerSamples samples = s.SampleLayer(layer, &p);
        const LayerRange r = samples.range;
        ASSERT_EQ(samples.samples.size(), std::size_t(r.Columns() * r.Rows()));
        std::size_t n = 0;
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x, ++n) {
                const Cell c = s.LayerCell(layer, x, y);
                const double want = Spl(c) * scale * (layer == LayerKind::YZ ? -1 : 1);
                ASSERT_NEAR(samples.samples[n].height, want, 1e-4)
                    << int(layer) << " " << x << "," << y;
            }
    }
}

TEST_F(VisualLayers, RelativeFlatAndZeroScaleHeights) {
    // Cell (0, 0, 0): normalised 0, so relative heights are -/+ half of 150.
    const double x = -s.Hy() + 0, y = -s.Hx();
    ASSERT_EQ(s.LayerCell(LayerKind::XY, s.Hy(), y), (Cell{0, 0, 4}));
    s.relative = true;
    const LayerSample xy = s.Sample(LayerKind::XY, s.Hy(), y, &p); // value 2 of 213
    EXPECT_NEAR(xy.height, (2.0 / 213 - 0.5) * 150, 1e-3);
    s.DragLayers(0, 0, true);
    const LayerSample yz = s.Sample(LayerKind::YZ, -s.Hz(), s.Hy(), &p); // cell (3, 0, 0): 100
    EXPECT_NEAR(yz.height, (0.5 - 100.0 / 213) * 150, 1e-3);
    EXPECT_EQ(xy.colour, LayerColour(2.0f / 213));

    s.threeD = false; // flat whatever "Relative" says
    EXPECT_EQ(s.Sample(LayerKind::XY, x, y, &p).height, 0);
    s.threeD = true;
    s.relative = false;
    s.UpdateScales(0, p.Data);
    EXPECT_EQ(s.Sample(LayerKind::XY, x, y, &p).height, 0);
}

TEST_F(VisualLayers, WithoutAResultLayersAreFlatWithTableEntryZero) {
    p.Data.Deselect();
    const LayerSample a = s.Sample(LayerKind::XZ, 1, 1, &p);
    const LayerSample b = s.Sample(LayerKind::XZ, 1, 1, nullptr);
    EXPECT_EQ(a.height, 0);
    EXPECT_EQ(b.height, 0);
    EXPECT_EQ(a.colour, ColorTable()[0]);
}

TEST_F(VisualLayers, CloudHoldsTheCellsBetweenTheLevels) {
    // The default window, the top tenth of 0..213: the half cells (2, j, k), 200..213.
    const std::vector<CloudPoint> top = s.Cloud(*p.Data.Current(), 213 - 21.3f, 213);
    std::size_t want = 0;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 8; ++k) want += Spl({i, j, k}) >= 191.7f ? 1 : 0;
    EXPECT_EQ(want, 64u); // eight half cells, 2 x 2 x 2 points each
    ASSERT_EQ(top.size(), want);
    for (const CloudPoint& point : top) {
        const Cell c = s.SceneToCell(point.position);
        EXPECT_GE(Spl(c), 191.7f);
    }
    EXPECT_TRUE(s.Cloud(*p.Data.Current(), 200, 100).empty());
    EXPECT_EQ(s.Cloud(*p.Data.Current(), -1e9f, 1e9f).size(), 6u * 4 * 8);
}

TEST(VisualMicrophone, PlacementIsClampedSnappedAndWritten) {
    TTarvoProject p;
    VisualScene s;
    s.Setup(Room(p, 70, 50, 100));
    s.PlaceMicrophoneAtCell(500, -3, 20);
    EXPECT_EQ(s.MicrophoneToProject(p), (Cell{69, 0, 20}));
    EXPECT_EQ(p.MicX, 69);
    EXPECT_EQ(p.MicY, 0);
    EXPECT_EQ(p.MicZ, 20);
    ExpectNear(s.Microphone(), s.CellToScene(69, 0, 20));

    p.Driver.x1 = 30;
    p.Driver.x2 = 25;
    p.Driver.x3 = 50;
    s.Setup(p);
    s.PlaceMicrophoneAtDistance(20);
    EXPECT_EQ(s.MicrophoneToProject(p), (Cell{10, 25, 50}));
    EXPECT_EQ(s.MicrophoneDistance(), 20);
}

TEST(VisualMicrophone, CtrlDragsStayStrictlyInsideAndSnap) {
    TTarvoProject p;
    VisualScene s;
    s.Setup(Room(p, 20, 10, 8)); // half sizes 10, 5, 4
    struct Case {
        Vec3 start;
        int dx, dy;
        bool depth;
        Vec3 want;
    } cases[] = {
        {{0, 0, 0}, 8, -4, false, {2, -1, 0}}, // quarter cell per pixel
        {{4, 3, 0}, 4, 4, false, {4, 3, 0}},   // x to 5 and y to 4: both refused
        {{4, 3, 0}, 3, 3, false, {4.75, 3.75, 0}}, {{-4, -3, 0}, -4, -4, false, {-4, -3, 0}},
        {{0, 0, 9}, 4, 0, true, {0, 0, 9}},     // z to 10 refused
        {{0, 0, 9}, 3, 40, true, {0, 0, 9.75}}, // y untouched with Shift
    };
    for (const Case& c : cases) {
        s.PlaceMicrophone(c.start);
        s.DragMicrophone(c.dx, c.dy, c.depth);
        ExpectNear(s.Microphone(), c.want);
    }
    // One pixel per event snaps back to the same cell every time.
    s.PlaceMicrophoneAtCell(5, 5, 4);
    for (int n = 0; n < 10; ++n) {
        s.DragMicrophone(1, 1, false);
        EXPECT_EQ(s.MicrophoneToProject(p), (Cell{5, 5, 4}));
    }
}

// Each object's axes run through its origin along its own frame: a layer's
// x and y along its samples and z along its normal, the enclosure turned
// half round scene z with its marker on the driver.
TEST(VisualAxes, FollowEachObjectsPositionAndFrame) {
    TTarvoProject p;
    p.Driver.x1 = 30;
    p.Driver.x2 = 25;
    p.Driver.x3 = 50;
    VisualScene s;
    s.Setup(Room(p, 70, 50, 100));
    s.DragLayers(-8, 12, false); // XY +3, XZ -2
    s.DragLayers(4, 0, true);    // YZ +1
    s.PlaceMicrophoneAtCell(10, 20, 30);
    const float marker[3] = {2, 3, 4};
    s.PlaceEnclosure(marker);
    struct Case {
        AxesObject object;
        Vec3 origin, x, y, z;
    } cases[] = {
        {AxesObject::LayerXY, {0, 3, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {AxesObject::LayerXZ, {-2, 0, 0}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
        {AxesObject::LayerYZ, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {AxesObject::Microphone, s.CellToScene(10, 20, 30), {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {AxesObject::Driver, {0, 0, -5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {AxesObject::Enclosure, {2, 3, -9}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.object));
        const ObjectAxes a = s.Axes(c.object);
        ExpectNear(a.origin, c.origin);
        const SceneLine lines[3] = {a.x, a.y, a.z};
        const Vec3 dirs[3] = {c.x, c.y, c.z};
        for (std::size_t n = 0; n < 3; ++n) {
            ExpectNear(lines[n].a, Sub(c.origin, Scale(dirs[n], kAxisLength)));
            ExpectNear(lines[n].b, Add(c.origin, Scale(dirs[n], kAxisLength)));
        }
    }
    // The marker cube's local origin lands on the driver.
    ExpectNear(s.EnclosureToScene(marker, marker), s.Driver());
}

TEST(VisualCamera, WheelScalesTheDistanceAndOrbitKeepsIt) {
    VisualScene s;
    const double d = s.Distance();
    s.Wheel(120);
    EXPECT_NEAR(s.Distance(), d / 1.1, 1e-9);
    s.Wheel(-240);
    EXPECT_NEAR(s.Distance(), d * 1.1, 1e-9);
    s.Drag(180, 0); // 90 degrees about up
    EXPECT_NEAR(s.Distance(), d * 1.1, 1e-9);
    EXPECT_NEAR(s.Camera().position[1], 300 * 1.1, 1e-9);
    s.Resize(800);
    EXPECT_EQ(s.Camera().focalLength, 400);
}

// The largest |coordinate| of the room's corners in normalised device
// coordinates of the scene's camera (1 = the edge of the view).
static double RoomExtentInView(const VisualScene& s, double viewAngle, double aspect) {
    const VisualCamera& c = s.Camera();
    const Vec3 f = Normalised(Sub(c.target, c.position));
    const Vec3 r = Normalised(Cross(f, c.up));
    const Vec3 u = Cross(r, f);
    const double t = std::tan(viewAngle / 2 * std::acos(-1.0) / 180);
    double extent = 0;
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 p{(corner & 1 ? 1 : -1) * s.Hy(), (corner & 2 ? 1 : -1) * s.Hz(),
                     (corner & 4 ? 1 : -1) * s.Hx()};
        const Vec3 v = Sub(p, c.position);
        const double z = Dot(v, f);
        EXPECT_GT(z, 0) << "corner " << corner << " behind the camera";
        extent = std::max(
            {extent, std::abs(Dot(v, r) / (z * t * aspect)), std::abs(Dot(v, u) / (z * t))});
    }
    return extent;
}

TEST(VisualCamera, FrameRoomFitsTheWholeRoomAndFillsMostOfTheView) {
    struct Case {
        int x, y, z;
        double angle, aspect;
        int turn; // pixels of a left drag before framing
    };
    for (const Case& k : {Case{70, 50, 100, 60, 1.3, 0}, Case{200, 20, 20, 45, 0.6, 0},
                          Case{200, 20, 20, 45, 0.6, 90}, Case{10, 10, 300, 90, 2.0, 40},
                          Case{3, 3, 3, 30, 1.0, 0}, Case{2, 2, 2, 30, 1.0, 0}}) {
        TTarvoProject p;
        VisualScene s;
        s.Setup(Room(p, k.x, k.y, k.z));
        s.Drag(k.turn, k.turn / 3);
        const Vec3 target = s.Camera().target;
        ASSERT_TRUE(s.FrameRoom(k.angle, k.aspect));
        // The farthest-out corner touches 90 % of the view, all others inside.
        EXPECT_NEAR(RoomExtentInView(s, k.angle, k.aspect), 0.9, 1e-9)
            << k.x << "x" << k.y << "x" << k.z << " turn " << k.turn;
        ExpectNear(s.Camera().target, target);
    }
    // An empty room leaves the camera alone.
    VisualScene empty;
    const Vec3 before = empty.Camera().position;
    EXPECT_FALSE(empty.FrameRoom(60, 1));
    ExpectNear(empty.Camera().position, before);
}

} // namespace
} // namespace aurivo
