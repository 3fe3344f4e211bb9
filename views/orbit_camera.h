// The camera moves the 3D views share, kept apart from the renderers so they
// can be checked without an OpenGL context: the turntable orbit of the result
// window and the enclosure creator, and the wheel zoom of every 3D view.
#pragma once

#include "vec3.h"

namespace aurivo {

// The position after turning `position` around `target` (degrees): a positive
// pitch moves it away from the unit axis `up`, stopping just short of the
// poles so the view never flips over; turn rotates it about `up`. The distance
// stays; a camera on its target stays there.
Vec3 TurntableOrbit(const Vec3& position, const Vec3& target, const Vec3& up, double pitch,
                    double turn);

// The position after a wheel turn of `delta` (120 a notch): the distance to
// the target times 1.1^(-delta/120), along the same line. A distance that
// would come too close to zero (losing the direction for good), not be
// finite or be beyond reach keeps the position.
Vec3 WheelZoom(const Vec3& position, const Vec3& target, int delta);

// A turntable camera with its mouse handling, for a small 3D preview.
class OrbitCamera {
public:
    OrbitCamera(const Vec3& position, const Vec3& target, const Vec3& up);

    // TurntableOrbit about the camera's up vector.
    void MoveAroundTarget(double pitch, double turn);

    // Mouse handling: a press stores the position; a move with the left button
    // held turns by half a degree per pixel; every move stores the position.
    void MouseDown(int x, int y);
    void MouseMove(int x, int y, bool leftButton);
    // WheelZoom: one notch (delta 120) brings the camera 1.1 times closer.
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
