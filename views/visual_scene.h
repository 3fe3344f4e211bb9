// What the visual result window shows, without any drawing: the room's half
// sizes and the cell <-> scene mapping, the three result layers sampled from
// the current result, the microphone and its drags, the layer drags, the
// orbit camera, the enclosure's boxes, the point cloud and which of them are
// shown. The window's geometry is built from this and the current result, so
// all of it is testable without OpenGL.
#pragma once

#include "color_palette.h"
#include "enclosure_scene.h"
#include "vec3.h"

#include <array>
#include <cstdint>
#include <vector>

namespace aurivo {

class TTarvoProject;
class TTarvoData;
class TTarvoSingleFreq;

// The colour of a normalised value 0..1 from the program's colour table
// (entry Round(v * 255)); entry 0 for a value outside the table.
Rgba LayerColour(float normalised);

enum class LayerKind { XY = 0, XZ = 1, YZ = 2 };
enum class FieldKind { Waves = 0, SPL = 1, Phase = 2 };

struct Cell {
    int i = 0, j = 0, k = 0;
    bool operator==(const Cell&) const = default;
};

// Integer sample range of a layer in its local coordinates (both ends in).
struct LayerRange {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    int Columns() const { return x1 - x0 + 1; }
    int Rows() const { return y1 - y0 + 1; }
    bool operator==(const LayerRange&) const = default;
};

struct LayerSample {
    float height = 0;
    Rgba colour{};
};

// The samples of one layer, row by row (local y outer, x inner), with the
// scene position of each sample (the plane's offset and height included).
struct LayerSamples {
    LayerRange range;
    std::vector<LayerSample> samples;
    std::vector<Vec3> positions;
};

struct SceneLine {
    Vec3 a, b;
};

// The objects of the scene that can show their axes.
enum class AxesObject { LayerXY, LayerXZ, LayerYZ, Microphone, Driver, Enclosure };

// An object's local axes through its origin: x, y and z in that order, each
// kAxisLength cells to both sides.
struct ObjectAxes {
    Vec3 origin;
    SceneLine x, y, z;
};
inline constexpr double kAxisLength = 50;

struct CloudPoint {
    Vec3 position;
    Rgba colour{};
};

struct VisualCamera {
    Vec3 position{300, 300, -200};
    Vec3 target{0, 0, 0};
    Vec3 up{0, 1, 0};
    double focalLength = 200;
};

// Which parts of the scene are shown, as the window's boxes say.
struct VisualDisplay {
    std::array<bool, 3> layers{true, false, false}; // in the order of LayerKind
    std::array<bool, 3> grids{false, false, false};
    bool colored = false;
    bool microphone = true;
    bool driver = true;
    bool enclosure = false;
    // The "Show Axes" boxes: one for the three layers, then the microphone,
    // the driver and the enclosure.
    bool layerAxes = false, microphoneAxes = false, driverAxes = false, enclosureAxes = false;

    bool GridShown(LayerKind layer) const;
    // Whether the object's axes are drawn: its "Show Axes" box, and the object
    // shown (the enclosure object is always there, even without walls).
    bool AxesShown(AxesObject object) const;
};

// Rounding to nearest, halves to even; out-of-range values saturate.
int RoundCell(double v);

class VisualScene {
public:
    // Half sizes, microphone, driver and enclosure position from the project.
    // Layer offsets are kept but clamped into the new room, and each plane
    // stays where its offset says.
    void Setup(TTarvoProject& project);

    double Hx() const { return hx_; }
    double Hy() const { return hy_; }
    double Hz() const { return hz_; }

    Vec3 CellToScene(int i, int j, int k) const;
    Cell SceneToCell(const Vec3& p) const;

    // Sampling range of a layer, and the ranges of its grid (one cell wider).
    LayerRange Range(LayerKind layer) const;
    LayerRange GridRange(LayerKind layer) const;
    // The grid cell of the local sample (x, y) of a layer.
    Cell LayerCell(LayerKind layer, double x, double y) const;
    // The scene position of a local sample (x, y) at height h of a layer.
    Vec3 LayerToScene(LayerKind layer, double x, double y, double h) const;
    // Height and colour of one sample from the project's current result
    // (flat with table entry 0 without a project or a current result).
    LayerSample Sample(LayerKind layer, double x, double y, const TTarvoProject* project) const;
    LayerSamples SampleLayer(LayerKind layer, const TTarvoProject* project) const;

    // Scales from the track bar position and the statistics of all results.
    void UpdateScales(int scalePosition, const TTarvoData& data);
    double ScaleFactor() const { return scaleFactor_; }
    double RelativeHeight() const { return relativeHeight_; }
    double FieldScale(FieldKind field) const;

    FieldKind field = FieldKind::Waves;
    bool threeD = true;
    bool relative = false;
    VisualDisplay display;

    double Offset(LayerKind layer) const { return offsets_[static_cast<int>(layer)]; }
    // A right-button drag; dx, dy: previous minus current mouse position.
    // Returns the layers that moved (bit 0 XY, 1 XZ, 2 YZ).
    int DragLayers(int dx, int dy, bool ctrl);

    // The microphone, in scene coordinates.
    const Vec3& Microphone() const { return microphone_; }
    void PlaceMicrophone(const Vec3& p) { microphone_ = p; }
    void PlaceMicrophoneAtCell(int i, int j, int k) { microphone_ = CellToScene(i, j, k); }
    // On the driver's axis, `distance` cells towards scene -z.
    void PlaceMicrophoneAtDistance(double distance);
    // A Ctrl drag (Ctrl+Shift when `depth`): a quarter cell per pixel, each
    // axis only while it stays strictly inside the room.
    void DragMicrophone(int dx, int dy, bool depth);
    // Snaps the microphone to its cell clamped into the room, writes that
    // cell into the project and returns it.
    Cell MicrophoneToProject(TTarvoProject& project);
    // Distance between microphone and driver in the scene, rounded.
    int MicrophoneDistance() const;

    const Vec3& Driver() const { return driver_; }
    double DriverRadius() const { return driverRadius_; }
    // The scene position of a point of the enclosure preview: the preview's
    // marker sits on the driver.
    Vec3 EnclosureToScene(const float p[3], const float marker[3]) const;
    SceneBoxes EnclosureBoxes(const EnclosurePreview& preview) const;
    // Where the enclosure object sits: its marker on the driver. It stays
    // there while the enclosure is hidden.
    void PlaceEnclosure(const float marker[3]);
    const Vec3& EnclosureOrigin() const { return enclosure_; }
    ObjectAxes Axes(AxesObject object) const;
    // The lines of a layer's grid: every 10 cells across its widened range,
    // 0.1 below the layer.
    std::vector<SceneLine> GridLines(LayerKind layer) const;

    // Camera: half a degree per pixel, wheel factor 1.1^(-delta/120).
    const VisualCamera& Camera() const { return camera_; }
    void Orbit(double pitch, double turn);
    void Drag(int dx, int dy) { Orbit(dy * 0.5, dx * 0.5); }
    void Wheel(int delta);
    double Distance() const { return Length(Sub(camera_.position, camera_.target)); }
    // Focal length from the window width (width * 200 / 400).
    void Resize(int width) { camera_.focalLength = width * 200.0 / 400.0; }
    // Vertical view angle (degrees) of the focal length for a viewport height.
    double ViewAngle(int viewportHeight) const;
    // Moves the camera along its line of sight so that the room, seen from
    // there, fills 90 % of a view of that vertical angle (degrees) and aspect
    // (width / height) along its tighter side. False, camera unchanged, for
    // an empty room.
    bool FrameRoom(double viewAngle, double aspect);

    // The cells of the result whose field value lies in [l1, l2].
    std::vector<CloudPoint> Cloud(const TTarvoSingleFreq& result, float l1, float l2) const;

    // The enclosure's boxes as shown (none while hidden), and the point cloud
    // as last asked for with its point size. Each change counts a revision,
    // so the geometry knows when to build them again.
    void ShowEnclosure(SceneBoxes boxes);
    const SceneBoxes& ShownEnclosure() const { return shownEnclosure_; }
    int EnclosureRevision() const { return enclosureRevision_; }
    void ShowCloud(std::vector<CloudPoint> points, int pointSize);
    const std::vector<CloudPoint>& CloudPoints() const { return cloud_; }
    int CloudPointSize() const { return cloudPointSize_; }
    int CloudRevision() const { return cloudRevision_; }

private:
    double hx_ = 0, hy_ = 0, hz_ = 0;
    double offsets_[3] = {0, 0, 0};
    double scaleFactor_ = 0.3;
    double relativeHeight_ = 0;
    double scales_[3] = {0, 0, 0};
    Vec3 microphone_{0, 0, 0};
    Vec3 driver_{0, 0, 0};
    double driverRadius_ = 0;
    Vec3 enclosure_{0, 0, 0};
    VisualCamera camera_;
    SceneBoxes shownEnclosure_;
    int enclosureRevision_ = 0;
    std::vector<CloudPoint> cloud_;
    int cloudPointSize_ = 8;
    int cloudRevision_ = 0;
};

} // namespace aurivo
