// Camera moves of a small 3D preview, kept apart from the renderer so they can
// be checked without an OpenGL context.
#pragma once

#include "vec3.h"

namespace aurivo {

class OrbitCamera {
public:
    OrbitCamera(const Vec3& position, const Vec3& target, const Vec3& up);

    // Turns the camera around its target (degrees): a positive pitch moves
    // it away from the up axis, stopping just short of the poles; turn rotates it
    // about the up axis. The distance and the up vector stay.
    void MoveAroundTarget(double pitch, double turn);
    // Multiplies the distance to the target by factor (> 0).
    void AdjustDistance(double factor);

    // Mouse handling: a press stores the position; a move with the left button
    // held turns by half a degree per pixel; every move stores the position.
    void MouseDown(int x, int y);
    void MouseMove(int x, int y, bool leftButton);
    // One wheel notch (delta 120) brings the camera 1.1 times closer.
    void Wheel(int delta);

    [[nodiscard]] const Vec3& Position() const { return position_; }
    [[nodiscard]] const Vec3& Target() const { return target_; }
    [[nodiscard]] const Vec3& Up() const { return up_; }
    [[nodiscard]] double Distance() const;

private:
    Vec3 position_, target_, up_;
    int lastX_ = 0, lastY_ = 0;
};

} // namespace aurivo
