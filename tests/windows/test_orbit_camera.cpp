// The shared camera moves (the turntable of the result window and the enclosure
// creator, the wheel zoom of every 3D view), without a renderer.
#include "orbit_camera.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace aurivo {
namespace {

double Height(const OrbitCamera& c) {
    return c.Position()[1] - c.Target()[1];
}

TEST(OrbitCamera, TurningCirclesTheUpAxisAtTheSameDistanceAndHeight) {
    OrbitCamera c({300, 300, 300}, {0, 0, 0}, {0, 1, 0});
    const double distance = c.Distance();
    c.MoveAroundTarget(0, 90);
    EXPECT_NEAR(c.Distance(), distance, 1e-9);
    EXPECT_NEAR(Height(c), 300, 1e-9);
    // A quarter turn about +y takes (x, z) = (300, 300) to (300, -300).
    EXPECT_NEAR(c.Position()[0], 300, 1e-9);
    EXPECT_NEAR(c.Position()[2], -300, 1e-9);
    c.MoveAroundTarget(0, 270);
    EXPECT_NEAR(c.Position()[0], 300, 1e-9);
    EXPECT_NEAR(c.Position()[2], 300, 1e-9);
}

TEST(OrbitCamera, PitchingStopsShortOfThePolesAndCanComeBack) {
    OrbitCamera c({300, 300, 300}, {0, 0, 0}, {0, 1, 0});
    const double distance = c.Distance();
    // Far past the pole below: the camera stays just above it, never flipping.
    c.MoveAroundTarget(720, 0);
    EXPECT_NEAR(c.Distance(), distance, 1e-9);
    EXPECT_NEAR(Height(c), -distance * std::cos(0.025), 1e-6);
    c.MoveAroundTarget(-720, 0);
    EXPECT_NEAR(Height(c), distance * std::cos(0.025), 1e-6);
    // From near the pole the camera can still be turned and lowered again.
    c.MoveAroundTarget(90, 45);
    EXPECT_NEAR(Height(c), distance * std::cos(0.025 + std::numbers::pi / 2), 1e-6);
    EXPECT_NEAR(c.Distance(), distance, 1e-9);
}

TEST(OrbitCamera, MouseDragTurnsHalfADegreePerPixelOnlyWithTheLeftButton) {
    OrbitCamera c({300, 0, 0}, {0, 0, 0}, {0, 1, 0});
    c.MouseDown(100, 100);
    c.MouseMove(120, 100, false); // stores the position, turns nothing
    EXPECT_NEAR(c.Position()[0], 300, 1e-9);
    c.MouseMove(140, 100, true); // 20 pixels right: a turn of -10 degrees
    const double a = -10 * std::numbers::pi / 180;
    EXPECT_NEAR(c.Position()[0], 300 * std::cos(a), 1e-9);
    EXPECT_NEAR(c.Position()[2], -300 * std::sin(a), 1e-9);
    c.MouseMove(140, 80, true); // 20 pixels up: a pitch of +10 degrees, away from up
    EXPECT_NEAR(Height(c), 300 * std::cos(std::numbers::pi / 2 + 10 * std::numbers::pi / 180),
                1e-9);
}

TEST(OrbitCamera, WheelScalesTheDistanceByPowersOfOnePointOne) {
    OrbitCamera c({300, 300, 300}, {0, 0, 0}, {0, 1, 0});
    const double d = c.Distance();
    c.Wheel(120);
    EXPECT_NEAR(c.Distance(), d / 1.1, 1e-9);
    c.Wheel(-240);
    EXPECT_NEAR(c.Distance(), d * 1.1, 1e-9);
    c.Wheel(60); // half a notch on a fine wheel
    EXPECT_NEAR(c.Distance(), d * 1.1 / std::sqrt(1.1), 1e-9);
    // The direction from the target does not change.
    EXPECT_NEAR(c.Position()[0], c.Position()[2], 1e-9);
}

} // namespace
} // namespace aurivo
