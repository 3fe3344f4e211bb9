/*
 * Keeps a camera circling a fixed target with a fixed up vector, and only its position changes.
 * Mouse drags become MoveAroundTarget turns and wheel notches become AdjustDistance factors.
 * MouseMove measures from the position stored by MouseDown or by the previous move.
 */
#include "orbit_camera.h"

#include "vec3.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace aurivo {

OrbitCamera::OrbitCamera(const Vec3& position, const Vec3& target, const Vec3& up)
    : position_(position), target_(target), up_(Normalised(up)) {}

double OrbitCamera::Distance() const {
    return Length(Sub(position_, target_));
}

void OrbitCamera::MoveAroundTarget(double pitch, double turn) {
    const Vec3 offset = Sub(position_, target_);
    const double distance = Length(offset);
    // A camera sitting on its target has no direction to turn, so it stays where it is.
    if (distance == 0) return;
    const Vec3 toCamera = Scale(offset, 1 / distance);
    Vec3 right = Cross(up_, toCamera);
    // When the camera lies along the up axis, the cross product vanishes and the x axis is used
    // instead.
    if (Length(right) < 1e-3) right = {1, 0, 0};
    right = Normalised(right);
    // A turntable: the angle from the up axis stays short of both poles, so the
    // view never flips over and the up vector stays valid.
    constexpr double kMargin = 0.025;
    // The clamp keeps rounding from pushing the dot product past ±1, where acos would give NaN.
    double angle = std::acos(std::clamp(Dot(up_, toCamera), -1.0, 1.0));
    angle = std::clamp(angle + pitch * std::numbers::pi / 180, kMargin, std::numbers::pi - kMargin);
    Vec3 direction = Rotate(up_, right, angle);
    direction = Rotate(direction, up_, turn * std::numbers::pi / 180);
    position_ = Add(target_, Scale(direction, distance));
}

void OrbitCamera::AdjustDistance(double factor) {
    // Zero, negative, NaN and infinite factors are ignored.
    if (!(factor > 0) || !std::isfinite(factor)) return;
    position_ = Add(target_, Scale(Sub(position_, target_), factor));
}

void OrbitCamera::MouseDown(int x, int y) {
    lastX_ = x;
    lastY_ = y;
}

void OrbitCamera::MouseMove(int x, int y, bool leftButton) {
    // Dragging up by 10 pixels (lastY_ 100, y 90) gives a pitch of +5 degrees.
    if (leftButton) MoveAroundTarget((lastY_ - y) * 0.5, (lastX_ - x) * 0.5);
    lastX_ = x;
    lastY_ = y;
}

void OrbitCamera::Wheel(int delta) {
    // A delta of 120 scales the distance by 1/1.1≈0.909. A delta of -120 scales it by 1.1, moving
    // the camera farther away.
    AdjustDistance(std::pow(1.1, -delta / 120.0));
}

} // namespace aurivo
