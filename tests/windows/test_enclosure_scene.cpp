// What the enclosure preview draws, computed without OpenGL.
#include "enclosure_scene.h"
#include "enclosure_view.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace aurivo {
namespace {

// Builds a box of width n, height 1 and depth len at the given centre, grey at 0.6 opacity. A
// marker also gets emission channels 0 and 3 set to 1, which is the {1, 0, 0, 1} the marker group
// must carry.
PreviewBox Box(float x, float y, float z, float n, float len, bool marker) {
    PreviewBox b{};
    b.centre[0] = x;
    b.centre[1] = y;
    b.centre[2] = z;
    b.size[0] = n;
    b.size[1] = 1;
    b.size[2] = len;
    b.colour[0] = b.colour[1] = b.colour[2] = 0.5f;
    b.colour[3] = 0.6f;
    if (marker) b.emission[0] = b.emission[3] = 1;
    b.marker = marker;
    return b;
}

// Plain dot product. It places a point against a slice plane and gives the angle between two
// camera positions.
double Dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The two walls share colour and marker flag, so they fall into one group with two centres, and
// the marker forms the second group: two groups, three boxes. The half turn maps (x, y, z) to (x,
// -y, -z), so the wall at (1, 2, 3) is drawn at (1, -2, -3). The marker at (-1, -2, -3) goes to
// (-1, 2, 3), the same point MarkerPosition reports. Sizes pass through unchanged.
TEST(EnclosureScene, TurnsTheRootHalfATurnAndGroupsByMaterial) {
    EnclosurePreview preview{};
    preview.boxes = {Box(1, 2, 3, 4, 5, false), Box(-1, -2, -3, 1, 1, true),
                     Box(0.5f, 0, 1, 2, 3, false)};
    preview.markerPosition[0] = -1;
    preview.markerPosition[1] = -2;
    preview.markerPosition[2] = -3;
    EnclosureScene scene;
    scene.SetPreview(preview);
    ASSERT_EQ(scene.Groups().size(), 2u);
    EXPECT_EQ(scene.BoxCount(), 3u);
    const BoxGroup& walls = scene.Groups()[0];
    EXPECT_FALSE(walls.marker);
    EXPECT_DOUBLE_EQ(walls.colour[3], 0.6f);
    ASSERT_EQ(walls.centres.size(), 2u);
    // Row 0 of the bitmap must end up at the top: y and z change sign.
    EXPECT_EQ(walls.centres[0], (Vec3{1, -2, -3}));
    EXPECT_EQ(walls.sizes[0], (Vec3{4, 1, 5}));
    const BoxGroup& marker = scene.Groups()[1];
    EXPECT_TRUE(marker.marker);
    EXPECT_EQ(marker.emission, (std::array<double, 4>{1, 0, 0, 1}));
    EXPECT_EQ(marker.centres[0], (Vec3{-1, 2, 3}));
    EXPECT_EQ(scene.MarkerPosition(), (Vec3{-1, 2, 3}));

    // An empty preview replaces the whole scene rather than adding to it.
    scene.SetPreview(EnclosurePreview{});
    EXPECT_EQ(scene.BoxCount(), 0u);
}

// A preview bounded to its outline says so over the view; a full one does not.
TEST(EnclosureScene, AnOutlineOnlyPreviewCarriesANoteTheViewShows) {
    EnclosurePreview outline{};
    outline.boxes = {Box(0, -0.5f, 0, 2, 4096, false), Box(1, 2, 3, 1, 1, true)};
    // The note must quote this run count, not the two boxes actually drawn.
    outline.runs = 8388608;
    outline.outlineOnly = true;
    EnclosureView view;
    // The label is found by its object name before any preview is set, so it exists from
    // construction.
    auto* note = view.findChild<QLabel*>(QStringLiteral("PreviewNote"));
    ASSERT_NE(note, nullptr);
    view.SetPreview(outline);
    EXPECT_EQ(view.Scene().BoxCount(), 2u);
    EXPECT_NE(view.Scene().Note().find("8388608 boxes"), std::string::npos);
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text().toStdString(), view.Scene().Note());

    // An empty preview both empties the note and hides the label.
    view.SetPreview(EnclosurePreview{});
    EXPECT_TRUE(view.Scene().Note().empty());
    EXPECT_TRUE(note->isHidden());
}

// A point is kept when the dot of (point - origin) and the normal is at least zero for every
// plane. The first flag drops points with x above 1 and the second those with y above 1. So (1.5,
// 0, 0) goes with the first flag alone and (50, 1.5, 0) with the second alone. No plane cuts z, so
// (0.5, 0.5, 9) stays with both flags, and each flag adds exactly one plane.
TEST(EnclosureScene, SlicePlanesKeepXAndYUpToOne) {
    struct Case {
        bool y, x;
        Vec3 point;
        bool kept;
    };
    const Case cases[] = {
        {false, false, {50, 50, 0}, true}, {true, false, {1.5, 0, 0}, false},
        {true, false, {0.5, 50, 0}, true}, {false, true, {50, 1.5, 0}, false},
        {false, true, {50, 0.5, 0}, true}, {true, true, {0.5, 1.5, 0}, false},
        {true, true, {0.5, 0.5, 9}, true},
    };
    for (const Case& c : cases) {
        EnclosureScene scene;
        scene.SetSlices(c.y, c.x);
        bool kept = true;
        for (const SlicePlane& p : scene.Planes()) {
            const Vec3 d{c.point[0] - p.origin[0], c.point[1] - p.origin[1],
                         c.point[2] - p.origin[2]};
            if (Dot(d, p.normal) < 0) kept = false;
        }
        EXPECT_EQ(kept, c.kept) << c.y << c.x << " " << c.point[0] << "," << c.point[1];
        EXPECT_EQ(scene.Planes().size(), std::size_t(c.y) + std::size_t(c.x));
    }
}

// Distance starts at √3·300 ≈ 519.6. One notch of 120 away multiplies it by 1.1, and each of the
// two notches toward divides by 1.1, leaving start·1.1/1.21 = start/1.1. The focal point stays at
// the origin throughout.
TEST(EnclosureScene, WheelScalesTheDistanceByATenthPerNotch) {
    EnclosureScene scene;
    const double start = scene.Distance();
    EXPECT_NEAR(start, std::sqrt(3.0) * 300, 1e-9);
    scene.Wheel(-120);
    EXPECT_NEAR(scene.Distance(), start * 1.1, 1e-9);
    scene.Wheel(240);
    EXPECT_NEAR(scene.Distance(), start / 1.1, 1e-9);
    EXPECT_EQ(scene.Camera().focalPoint, (Vec3{0, 0, 0}));
    // Zooming can never reach the target and lose the direction.
    for (int i = 0; i < 100; ++i) scene.Wheel(120 * 50);
    // The loop turns 5000 notches toward the target, and dividing by 1.1 that many times would
    // fall below any double, so the distance has to stop short of zero.
    EXPECT_GT(scene.Distance(), 0.0);
}

// Half a degree per pixel: 720 pixels across is 360 degrees, which brings the position back to
// within 1e-6.
TEST(EnclosureScene, DragOrbitsAroundTheTargetAtHalfADegreePerPixel) {
    EnclosureScene scene;
    const Vec3 start = scene.Camera().position;
    // 720 pixels to the left is a full turn: back where it started.
    scene.Drag(720, 0, 0, 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(scene.Camera().position[i], start[i], 1e-6);

    // Moving the mouse up by 20 pixels pitches 10 degrees, keeping the
    // distance and an up vector perpendicular to the view.
    const Vec3 before = scene.Camera().position;
    scene.Drag(0, 20, 0, 0);
    const Vec3& p = scene.Camera().position;
    EXPECT_NEAR(scene.Distance(), std::sqrt(3.0) * 300, 1e-6);
    // The focal point is the origin and both positions lie at the same distance d, so their dot
    // product over d² is the cosine of the angle between them.
    const double cosAngle = Dot(p, before) / (scene.Distance() * scene.Distance());
    EXPECT_NEAR(std::acos(cosAngle) * 180 / std::numbers::pi, 10.0, 1e-6);
    // With the target at the origin, p is the line of sight, so a zero dot product means viewUp is
    // perpendicular to it.
    EXPECT_NEAR(Dot(scene.Camera().viewUp, p), 0.0, 1e-6);
    EXPECT_GT(p[1], before[1]); // pitched up over the target
}

} // namespace
} // namespace aurivo
