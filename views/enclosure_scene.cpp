#include "enclosure_scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace aurivo {

namespace {

Vec3 Sub(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3 Add(const Vec3& a, const Vec3& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Vec3 Scale(const Vec3& a, double s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
double Dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 Normalized(const Vec3& a) {
    const double n = std::sqrt(Dot(a, a));
    return n > 0 ? Scale(a, 1 / n) : a;
}

// Rodrigues' rotation of v about the unit axis k.
Vec3 Rotate(const Vec3& v, const Vec3& k, double degrees) {
    const double t = degrees * std::numbers::pi / 180;
    const double c = std::cos(t), s = std::sin(t);
    return Add(Add(Scale(v, c), Scale(Cross(k, v), s)), Scale(k, Dot(k, v) * (1 - c)));
}

} // namespace

Vec3 EnclosureScene::RootToWorld(const float p[3]) {
    return {static_cast<double>(p[0]), -static_cast<double>(p[1]), -static_cast<double>(p[2])};
}

void EnclosureScene::SetPreview(const EnclosurePreview& preview) {
    groups_.clear();
    for (const PreviewBox& box : preview.boxes) {
        std::array<double, 4> colour{}, emission{};
        for (int i = 0; i < 4; ++i) {
            colour[static_cast<std::size_t>(i)] = static_cast<double>(box.colour[i]);
            emission[static_cast<std::size_t>(i)] = static_cast<double>(box.emission[i]);
        }
        auto group = std::find_if(groups_.begin(), groups_.end(), [&](const BoxGroup& g) {
            return g.colour == colour && g.emission == emission && g.marker == box.marker;
        });
        if (group == groups_.end()) {
            groups_.push_back(BoxGroup{colour, emission, box.marker, {}, {}});
            group = std::prev(groups_.end());
        }
        group->centres.push_back(RootToWorld(box.centre));
        // A half turn keeps the edges along the axes; only signs change.
        group->sizes.push_back({std::fabs(static_cast<double>(box.size[0])),
                                std::fabs(static_cast<double>(box.size[1])),
                                std::fabs(static_cast<double>(box.size[2]))});
    }
    marker_ = RootToWorld(preview.markerPosition);
}

std::size_t EnclosureScene::BoxCount() const {
    std::size_t n = 0;
    for (const BoxGroup& g : groups_) n += g.centres.size();
    return n;
}

std::vector<SlicePlane> EnclosureScene::Planes() const {
    std::vector<SlicePlane> planes;
    if (sliceY_) planes.push_back({{1, 0, 0}, {-1, 0, 0}});
    if (sliceX_) planes.push_back({{0, 1, 0}, {0, -1, 0}});
    return planes;
}

void EnclosureScene::Orbit(double pitch, double turn) {
    Vec3 offset = Sub(camera_.position, camera_.focalPoint);
    const Vec3 back = Normalized(offset);
    // The up vector made perpendicular to the view, so the axes stay a frame.
    Vec3 up = Normalized(Sub(camera_.viewUp, Scale(back, Dot(camera_.viewUp, back))));
    const Vec3 right = Normalized(Cross(back, up));
    if (pitch != 0 && Dot(right, right) > 0) {
        offset = Rotate(offset, right, pitch);
        up = Rotate(up, right, pitch);
    }
    if (turn != 0) offset = Rotate(offset, up, turn);
    camera_.position = Add(camera_.focalPoint, offset);
    camera_.viewUp = up;
}

void EnclosureScene::Wheel(int delta) {
    const double factor = std::pow(1.1, -delta / 120.0);
    // A distance of zero would lose the view direction for good.
    const double next = Distance() * factor;
    if (!std::isfinite(next) || next < 1e-6 || next > 1e12) return;
    camera_.position =
        Add(camera_.focalPoint, Scale(Sub(camera_.position, camera_.focalPoint), factor));
}

double EnclosureScene::Distance() const {
    const Vec3 d = Sub(camera_.position, camera_.focalPoint);
    return std::sqrt(Dot(d, d));
}

double EnclosureScene::ViewAngle(int viewportHeight) {
    const double h = std::max(viewportHeight, 1);
    return 2 * std::atan(h / 2 / 150.0) * 180 / std::numbers::pi;
}

} // namespace aurivo
