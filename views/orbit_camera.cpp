/*
 * Turns a camera position about its target and zooms it along the line to the target, as free
 * functions of position, target and up. OrbitCamera keeps the position, the target, the normalised
 * up vector and the last mouse point, and sends its mouse moves and wheel turns through those
 * functions. Only the position ever changes; the target and up stay as constructed.
 */
#include "orbit_camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace aurivo {

namespace {
constexpr double kRadiansPerDegree = std::numbers::pi / 180;
} // namespace

Vec3 TurntableOrbit(const Vec3& position, const Vec3& target, const Vec3& up, double pitch,
                    double turn) {
    const Vec3 offset = Sub(position, target);
    const double distance = Length(offset);
    if (distance == 0) return position;
    const Vec3 toCamera = Scale(offset, 1 / distance);
    // The pitch turns about this axis. It almost vanishes when the camera looks along up, so the x
    // axis is used instead.
    Vec3 right = Cross(up, toCamera);
    if (Length(right) < 1e-3) right = {1, 0, 0};
    right = Normalised(right);
    // The angle from the up axis stays short of both poles, so the up vector
    // stays valid.
    constexpr double kMargin = 0.025;
    double angle = std::acos(std::clamp(Dot(up, toCamera), -1.0, 1.0));
    // Pitch acts on the polar angle from up. For example, an angle of 90° with a pitch of 100
    // gives 190°, which is clamped to pi - 0.025 rad.
    angle = std::clamp(angle + pitch * kRadiansPerDegree, kMargin, std::numbers::pi - kMargin);
    Vec3 direction = Rotate(up, right, angle);
    direction = Rotate(direction, up, turn * kRadiansPerDegree);
    return Add(target, Scale(direction, distance));
}

Vec3 WheelZoom(const Vec3& position, const Vec3& target, int delta) {
    // A delta of 120 gives a factor of 1/1.1, about 0.909. A delta of -240 gives 1.21, moving the
    // camera away.
    const double factor = std::pow(1.1, -delta / 120.0);
    const Vec3 offset = Sub(position, target);
    const double next = Length(offset) * factor;
    if (!std::isfinite(next) || next < 1e-6 || next > 1e12) return position;
    return Add(target, Scale(offset, factor));
}

OrbitCamera::OrbitCamera(const Vec3& position, const Vec3& target, const Vec3& up)
    : position_(position), target_(target), up_(Normalised(up)) {}

double OrbitCamera::Distance() const {
    return Length(Sub(position_, target_));
}

void OrbitCamera::MoveAroundTarget(double pitch, double turn) {
    position_ = TurntableOrbit(position_, target_, up_, pitch, turn);
}

void OrbitCamera::MouseDown(int x, int y) {
    lastX_ = x;
    lastY_ = y;
}

void OrbitCamera::MouseMove(int x, int y, bool leftButton) {
    // Screen y grows downward, so dragging 10 pixels up gives a pitch of +5 degrees.
    if (leftButton) MoveAroundTarget((lastY_ - y) * 0.5, (lastX_ - x) * 0.5);
    lastX_ = x;
    lastY_ = y;
}

void OrbitCamera::Wheel(int delta) {
    position_ = WheelZoom(position_, target_, delta);
}

} // namespace aurivo
