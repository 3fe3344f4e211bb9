// What the enclosure preview shows, without any drawing: the boxes in world
// coordinates grouped by material, the slice planes and the camera. The VTK
// view only copies this into its actors, so everything here is testable
// without OpenGL.
#pragma once

#include "enclosure.h"
#include "vec3.h"

#include <array>
#include <string>
#include <vector>

namespace aurivo {

// Axis-aligned boxes: box n has centres[n] and the edge lengths sizes[n].
struct SceneBoxes {
    std::vector<Vec3> centres;
    std::vector<Vec3> sizes;
    std::size_t Count() const { return centres.size(); }
};

// Boxes that share one material, drawn as one actor (world coordinates).
struct BoxGroup : SceneBoxes {
    std::array<double, 4> colour{};   // diffuse colour and opacity
    std::array<double, 4> emission{}; // (1, 0, 0, 1) for the driver marker
    bool marker = false;              // the marker also shows its axes
};

// A clipping plane: the half-space on the side the normal points to is kept.
struct SlicePlane {
    Vec3 origin;
    Vec3 normal;
};

struct CameraPose {
    Vec3 position{300, 300, 300};
    Vec3 focalPoint{0, 0, 0};
    Vec3 viewUp{0, 1, 0};
};

class EnclosureScene {
public:
    // The preview's root is turned half a turn about X so that bitmap row 0
    // is at the top: (x, y, z) of the root is (x, -y, -z) of the world.
    static Vec3 RootToWorld(const float p[3]);

    void SetPreview(const EnclosurePreview& preview);
    const std::vector<BoxGroup>& Groups() const { return groups_; }
    // What the view says beside the boxes: why a preview of too many boxes
    // shows only the outline (empty otherwise).
    const std::string& Note() const { return note_; }
    std::size_t BoxCount() const;
    // World position of the driver marker box.
    const Vec3& MarkerPosition() const { return marker_; }

    // "View Slice Y" keeps x <= 1, "View Slice X" keeps y <= 1 (world).
    void SetSlices(bool sliceY, bool sliceX) {
        sliceY_ = sliceY;
        sliceX_ = sliceX;
    }
    std::vector<SlicePlane> Planes() const;

    const CameraPose& Camera() const { return camera_; }
    void ResetCamera() { camera_ = CameraPose{}; }
    // Turns the camera around its target: pitch about the camera's right
    // axis, turn about its up axis (degrees).
    void Orbit(double pitch, double turn);
    // A mouse drag from (x0, y0) to (x, y): half a degree per pixel.
    void Drag(int x0, int y0, int x, int y) { Orbit((y0 - y) * 0.5, (x0 - x) * 0.5); }
    // Wheel: the distance to the target times 1.1^(-delta/120).
    void Wheel(int delta);
    double Distance() const;
    // Vertical view angle (degrees) of the designed focal length 150 for a
    // viewport of the given height in pixels.
    static double ViewAngle(int viewportHeight);

private:
    std::vector<BoxGroup> groups_;
    std::string note_;
    Vec3 marker_{0, 0, 0};
    bool sliceY_ = false, sliceX_ = false;
    CameraPose camera_;
};

} // namespace aurivo
