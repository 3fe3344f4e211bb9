/*
 * Sorts a preview's boxes into groups that look the same and keeps the orbit camera they are
 * viewed with. SetPreview rebuilds every group from scratch, moving centres into world coordinates
 * with RootToWorld, and sets the note for an outline-only preview. The camera is changed only by
 * Orbit and Wheel, and Distance reads it. ViewAngle depends on the viewport height alone.
 */
#include "enclosure_scene.h"

#include "orbit_camera.h"
#include "vec3.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace aurivo {

namespace {
constexpr double kRadiansPerDegree = std::numbers::pi / 180;
} // namespace

Vec3 EnclosureScene::RootToWorld(const float p[3]) {
    // Negates y and z, a half turn about x: (1, 2, 3) becomes (1, −2, −3).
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
        // Groups match on exactly equal colour, emission and marker flag, so colours that differ
        // in any bit end up in separate groups.
        auto group = std::find_if(groups_.begin(), groups_.end(), [&](const BoxGroup& g) {
            return g.colour == colour && g.emission == emission && g.marker == box.marker;
        });
        if (group == groups_.end()) {
            groups_.push_back(BoxGroup{{}, colour, emission, box.marker});
            group = std::prev(groups_.end());
        }
        group->centres.push_back(RootToWorld(box.centre));
        // A half turn keeps the edges along the axes; only signs change.
        group->sizes.push_back({std::fabs(static_cast<double>(box.size[0])),
                                std::fabs(static_cast<double>(box.size[1])),
                                std::fabs(static_cast<double>(box.size[2]))});
    }
    marker_ = RootToWorld(preview.markerPosition);
    // Cleared on every call, so a note never outlives its preview.
    note_.clear();
    if (preview.outlineOnly) {
        note_ = std::to_string(preview.runs);
        note_ += " boxes are too many to draw: the preview shows the enclosure's outline";
    }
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
    // A vector from the focal point to the camera; both rotations turn it about the focal point,
    // which stays fixed, and keep the distance.
    Vec3 offset = Sub(camera_.position, camera_.focalPoint);
    const Vec3 back = Normalised(offset);
    // The up vector made perpendicular to the view, so the axes stay a frame.
    Vec3 up = Normalised(Sub(camera_.viewUp, Scale(back, Dot(camera_.viewUp, back))));
    const Vec3 right = Normalised(Cross(back, up));
    // A right vector with no length, or NaN, gives no axis to pitch about, so the pitch is
    // skipped.
    if (pitch != 0 && Dot(right, right) > 0) {
        offset = Rotate(offset, right, pitch * kRadiansPerDegree);
        // Turning up by the same angle keeps it perpendicular to the offset.
        up = Rotate(up, right, pitch * kRadiansPerDegree);
    }
    // The turn happens after the pitch, about the up vector that the pitch produced.
    if (turn != 0) offset = Rotate(offset, up, turn * kRadiansPerDegree);
    camera_.position = Add(camera_.focalPoint, offset);
    camera_.viewUp = up;
}

void EnclosureScene::Wheel(int delta) {
    camera_.position = WheelZoom(camera_.position, camera_.focalPoint, delta);
}

double EnclosureScene::Distance() const {
    const Vec3 d = Sub(camera_.position, camera_.focalPoint);
    return std::sqrt(Dot(d, d));
}

double EnclosureScene::ViewAngle(int viewportHeight) {
    // A height of at least 1 pixel.
    const double h = std::max(viewportHeight, 1);
    // The angle that the viewport height covers when seen from 150 pixels away: a height of 300
    // gives 2 × atan(1) = 90 degrees.
    return 2 * std::atan(h / 2 / 150.0) * 180 / std::numbers::pi;
}

} // namespace aurivo
