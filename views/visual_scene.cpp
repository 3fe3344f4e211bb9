/*
 * Holds the 3D scene state of the visual result window and converts between project cells and
 * scene coordinates: scene x, y and z are the project's Y, Z and X axes, centred on the room by
 * the half sizes that Setup takes from the project. Setup must run before any conversion, because
 * every mapping uses those halves. The three layers sit at offsets along their normals; Sample and
 * SampleLayer read the current result through LayerCell to get colours and heights, which
 * UpdateScales sizes. Microphone, driver and enclosure positions are kept in scene units, and
 * MicrophoneToProject writes the microphone back to the project as a clamped cell. Camera framing,
 * grid lines, axes and the point cloud are all derived from this same state.
 */
#include "visual_scene.h"

#include "orbit_camera.h"
#include "tarvo_project.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace aurivo {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180;

// Reads the chosen field at cell (i, j, k) and also sets normalised; any field other than SPL and
// Phase reads waves.
float Lookup(const TTarvoSingleFreq& result, FieldKind field, int i, int j, int k,
             float& normalised) {
    switch (field) {
    case FieldKind::SPL:
        return result.GetSPL(i, j, k, normalised);
    case FieldKind::Phase:
        return result.GetPhase(i, j, k, normalised);
    case FieldKind::Waves:
    default:
        return result.GetWaves(i, j, k, normalised);
    }
}

// An empty or negative size clamps everything to 0; otherwise the value is clamped to 0..size-1,
// so 120 with size 101 gives 100.
int ClampCell(int v, int32_t size) {
    return std::clamp(v, 0, std::max(0, size - 1));
}

// Non-finite values become 0, so NaN or infinite statistics, radii, distances or heights never
// reach the geometry.
double Finite(double v) {
    return std::isfinite(v) ? v : 0.0;
}

} // namespace

// The colour starts as the table's first entry, and ColorFromTable then sets it from normalised.
Rgba LayerColour(float normalised) {
    Rgba colour = ColorTable()[0];
    ColorFromTable(static_cast<double>(normalised), colour);
    return colour;
}

bool VisualDisplay::GridShown(LayerKind layer) const {
    const auto n = static_cast<std::size_t>(layer);
    return layers[n] && grids[n];
}

// Layers count as shown through layers[0..2], in the order XY, XZ, YZ. The enclosure's axes depend
// only on their own box.
bool VisualDisplay::AxesShown(AxesObject object) const {
    switch (object) {
    case AxesObject::LayerXY:
        return layerAxes && layers[0];
    case AxesObject::LayerXZ:
        return layerAxes && layers[1];
    case AxesObject::LayerYZ:
        return layerAxes && layers[2];
    case AxesObject::Microphone:
        return microphoneAxes && microphone;
    case AxesObject::Driver:
        return driverAxes && driver;
    case AxesObject::Enclosure:
        return enclosureAxes;
    }
    return false;
}

// Rounds to the nearest integer in the current rounding mode, where ties go to even by default, so
// 2.5 gives 2. Results saturate at the int limits, and NaN or infinity becomes 0.
int RoundCell(double v) {
    if (!std::isfinite(v)) return 0;
    const double r = std::nearbyint(v);
    if (r >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

// The half sizes are set first because every mapping below uses them; they are integer halves, so
// Xsize 101 gives hx 50. The offsets are clamped so the layers stay inside a smaller room. The
// microphone is written straight back, so a project microphone outside the grid is moved onto its
// nearest cell.
void VisualScene::Setup(TTarvoProject& project) {
    hx_ = std::max(0, project.Xsize) / 2;
    hy_ = std::max(0, project.Ysize) / 2;
    hz_ = std::max(0, project.Zsize) / 2;
    offsets_[0] = std::clamp(offsets_[0], -hz_, hz_);
    offsets_[1] = std::clamp(offsets_[1], -hy_, hy_);
    offsets_[2] = std::clamp(offsets_[2], -hx_, hx_);
    microphone_ = CellToScene(project.MicX, project.MicY, project.MicZ);
    MicrophoneToProject(project);
    driver_ = CellToScene(project.Driver.x1, project.Driver.x2, project.Driver.x3);
    driverRadius_ = std::max(0.0, Finite(static_cast<double>(project.Driver.Radius)));
}

// Scene x, y and z are the cell's j, k and i less the half sizes: with all halves at 50, cell (50,
// 60, 0) lands at (10, -50, 0).
Vec3 VisualScene::CellToScene(int i, int j, int k) const {
    return {j - hy_, k - hz_, i - hx_};
}

// The inverse of CellToScene, rounding each coordinate with RoundCell; the result is not clamped
// to the grid.
Cell VisualScene::SceneToCell(const Vec3& p) const {
    return {RoundCell(p[2] + hx_), RoundCell(p[0] + hy_), RoundCell(p[1] + hz_)};
}

LayerRange VisualScene::Range(LayerKind layer) const {
    const int x = static_cast<int>(hx_), y = static_cast<int>(hy_), z = static_cast<int>(hz_);
    switch (layer) {
    case LayerKind::XY:
        return {-y, y, -x, x};
    case LayerKind::XZ:
        return {-x, x, -z, z};
    case LayerKind::YZ:
    default:
        return {-z, z, -y, y};
    }
}

// Adds one cell on every side, so the grid frames the sampled area.
LayerRange VisualScene::GridRange(LayerKind layer) const {
    LayerRange r = Range(layer);
    return {r.x0 - 1, r.x1 + 1, r.y0 - 1, r.y1 + 1};
}

// Maps a layer's local sample (x, y) to the cell it shows, with the layer's offset giving the
// third index. The result is rounded but not clamped: XY at x = 3, y = -2, with halves 50 and
// offset 0, gives cell (48, 47, 50).
Cell VisualScene::LayerCell(LayerKind layer, double x, double y) const {
    switch (layer) {
    case LayerKind::XY:
        return {RoundCell(y + hx_), RoundCell(hy_ - x), RoundCell(hz_ + offsets_[0])};
    case LayerKind::XZ:
        return {RoundCell(x + hx_), RoundCell(offsets_[1] + hy_), RoundCell(hz_ - y)};
    case LayerKind::YZ:
    default:
        return {RoundCell(offsets_[2] + hx_), RoundCell(hy_ - y), RoundCell(x + hz_)};
    }
}

Vec3 VisualScene::LayerToScene(LayerKind layer, double x, double y, double h) const {
    // The layers' orientations: each local sample lands where CellToScene
    // puts its cell, the height along the layer's normal.
    switch (layer) {
    case LayerKind::XY:
        return {-x, offsets_[0] + h, y};
    case LayerKind::XZ:
        return {offsets_[1] + h, -y, x};
    case LayerKind::YZ:
    default:
        return {-y, x, offsets_[2] + h};
    }
}

// Without a project or current result, normalised stays 0, giving the colour of 0 and no value
// height. In 3D the height is the value times the field's scale. With relative set it is instead
// (normalised - 0.5) times relativeHeight_, so 0.8 with 150 gives 45. The YZ layer's height is
// negated in both cases.
LayerSample VisualScene::Sample(LayerKind layer, double x, double y,
                                const TTarvoProject* project) const {
    double height = 0;
    float normalised = 0;
    const TTarvoSingleFreq* result = project ? project->Data.Current() : nullptr;
    if (result) {
        const Cell c = LayerCell(layer, x, y);
        const float value = Lookup(*result, field, c.i, c.j, c.k, normalised);
        height = static_cast<double>(value) * FieldScale(field);
        if (layer == LayerKind::YZ) height = -height;
    }
    LayerSample sample;
    sample.colour = LayerColour(normalised);
    if (!threeD) {
        height = 0;
    } else if (relative) {
        const double n = static_cast<double>(normalised);
        height = (layer == LayerKind::YZ ? 0.5 - n : n - 0.5) * relativeHeight_;
    }
    sample.height = static_cast<float>(Finite(height));
    return sample;
}

// Samples row by row, with y outer and x running fastest, so samples and positions stay parallel;
// halves of 1 give a 3 by 3 grid of 9.
LayerSamples VisualScene::SampleLayer(LayerKind layer, const TTarvoProject* project) const {
    LayerSamples out;
    out.range = Range(layer);
    const auto n =
        static_cast<std::size_t>(out.range.Columns()) * static_cast<std::size_t>(out.range.Rows());
    out.samples.reserve(n);
    out.positions.reserve(n);
    for (int y = out.range.y0; y <= out.range.y1; ++y)
        for (int x = out.range.x0; x <= out.range.x1; ++x) {
            const LayerSample s = Sample(layer, x, y, project);
            out.samples.push_back(s);
            out.positions.push_back(LayerToScene(layer, x, y, static_cast<double>(s.height)));
        }
    return out;
}

// Slider position 10 gives a factor of 1 and a relative height of 150. The first two scales divide
// that height by the span of the pressure and SPL statistics, and the +1 keeps the divisor at
// least 1: SPL 20..120 gives 150 / 141, about 1.06. The third maps 360 units onto the height.
void VisualScene::UpdateScales(int scalePosition, const TTarvoData& data) {
    scaleFactor_ = scalePosition / 10.0;
    relativeHeight_ = 150 * scaleFactor_;
    // In double: the empty statistics (+-3.4e38) would overflow a float sum.
    const auto span = [](float a, float b) {
        return std::fabs(static_cast<double>(a)) + std::fabs(static_cast<double>(b)) + 1;
    };
    scales_[0] = Finite(relativeHeight_ / span(data.maxPressure, data.minPressure));
    scales_[1] = Finite(relativeHeight_ / span(data.maxSPL, data.minSPL));
    scales_[2] = relativeHeight_ / 360;
}

// Indexed by the field's enum value.
double VisualScene::FieldScale(FieldKind f) const {
    return scales_[static_cast<int>(f)];
}

// Moves layers by a quarter of the mouse step, clamped inside the room. With Ctrl only the YZ
// layer follows dx; otherwise XY follows dy and XZ follows dx. The two cases return different
// numbers.
int VisualScene::DragLayers(int dx, int dy, bool ctrl) {
    if (ctrl) {
        offsets_[2] = std::clamp(offsets_[2] + dx / 4.0, -hx_, hx_);
        return 4;
    }
    offsets_[0] = std::clamp(offsets_[0] + dy / 4.0, -hz_, hz_);
    offsets_[1] = std::clamp(offsets_[1] + dx / 4.0, -hy_, hy_);
    return 3;
}

// Puts the microphone on the driver, then moves it the given distance along scene -z. A non-finite
// distance leaves it on the driver, and no room limit is applied here.
void VisualScene::PlaceMicrophoneAtDistance(double distance) {
    microphone_ = {driver_[0], driver_[1], driver_[2] - Finite(distance)};
}

// Steps are a quarter unit, so dx 8 moves 2. Each component moves only if its new value stays
// strictly inside the half size; otherwise it keeps its old value. Depth mode moves scene z from
// dx only.
void VisualScene::DragMicrophone(int dx, int dy, bool depth) {
    const auto inside = [](double v, double half) { return v > -half && v < half; };
    if (depth) {
        const double z = microphone_[2] + dx / 4.0;
        if (inside(z, hx_)) microphone_[2] = z;
        return;
    }
    const double x = microphone_[0] + dx / 4.0;
    if (inside(x, hy_)) microphone_[0] = x;
    const double y = microphone_[1] + dy / 4.0;
    if (inside(y, hz_)) microphone_[1] = y;
}

// Rounds the microphone to a cell, clamps it into the grid and writes it to the project. It then
// snaps microphone_ to that cell's scene point, so scene and project agree afterwards.
Cell VisualScene::MicrophoneToProject(TTarvoProject& project) {
    Cell c = SceneToCell(microphone_);
    c.i = ClampCell(c.i, project.Xsize);
    c.j = ClampCell(c.j, project.Ysize);
    c.k = ClampCell(c.k, project.Zsize);
    project.MicX = c.i;
    project.MicY = c.j;
    project.MicZ = c.k;
    microphone_ = CellToScene(c.i, c.j, c.k);
    return c;
}

// The straight-line distance to the driver in scene units, rounded.
int VisualScene::MicrophoneDistance() const {
    return RoundCell(Length(Sub(microphone_, driver_)));
}

Vec3 VisualScene::EnclosureToScene(const float p[3], const float marker[3]) const {
    // The enclosure object faces scene +z with its up along -y: a local
    // (x, y, z) is (-x, -y, z) in the scene, placed so the marker is on the
    // driver.
    const auto d = [](float v) { return static_cast<double>(v); };
    // With marker (0, 0, 0), local (1, 2, 3) gives the driver plus (-1, -2, 3); a p equal to the
    // marker gives the driver itself.
    return {driver_[0] + d(marker[0]) - d(p[0]), driver_[1] + d(marker[1]) - d(p[1]),
            driver_[2] - d(marker[2]) + d(p[2])};
}

// Centres go through EnclosureToScene. Sizes are taken as absolute values, so a box with negative
// extents still gets a positive size.
SceneBoxes VisualScene::EnclosureBoxes(const EnclosurePreview& preview) const {
    SceneBoxes boxes;
    boxes.centres.reserve(preview.boxes.size());
    boxes.sizes.reserve(preview.boxes.size());
    for (const PreviewBox& box : preview.boxes) {
        boxes.centres.push_back(EnclosureToScene(box.centre, preview.markerPosition));
        boxes.sizes.push_back({std::fabs(static_cast<double>(box.size[0])),
                               std::fabs(static_cast<double>(box.size[1])),
                               std::fabs(static_cast<double>(box.size[2]))});
    }
    return boxes;
}

// Stores where the enclosure's local origin lands, driver + (marker x, marker y, -marker z), which
// Axes uses as the enclosure's origin.
void VisualScene::PlaceEnclosure(const float marker[3]) {
    static constexpr float kOrigin[3] = {0, 0, 0};
    enclosure_ = EnclosureToScene(kOrigin, marker);
}

ObjectAxes VisualScene::Axes(AxesObject object) const {
    // Each object's frame as the scene places it: the layers' from their
    // local sample coordinates, the enclosure's turned half round scene z.
    Vec3 origin{0, 0, 0}, ax{1, 0, 0}, ay{0, 1, 0}, az{0, 0, 1};
    // Each axis is the scene step of one local unit. For XY, x goes to (-1, 0, 0), y to (0, 0, 1)
    // and the height to (0, 1, 0).
    const auto layerFrame = [&](LayerKind layer) {
        origin = LayerToScene(layer, 0, 0, 0);
        ax = Sub(LayerToScene(layer, 1, 0, 0), origin);
        ay = Sub(LayerToScene(layer, 0, 1, 0), origin);
        az = Sub(LayerToScene(layer, 0, 0, 1), origin);
    };
    switch (object) {
    case AxesObject::LayerXY:
        layerFrame(LayerKind::XY);
        break;
    case AxesObject::LayerXZ:
        layerFrame(LayerKind::XZ);
        break;
    case AxesObject::LayerYZ:
        layerFrame(LayerKind::YZ);
        break;
    // The microphone and driver keep the scene's own axes.
    case AxesObject::Microphone:
        origin = microphone_;
        break;
    case AxesObject::Driver:
        origin = driver_;
        break;
    case AxesObject::Enclosure:
        origin = enclosure_;
        ax = {-1, 0, 0};
        ay = {0, -1, 0};
        break;
    }
    // Each axis line runs kAxisLength to both sides of the origin.
    const auto line = [&](const Vec3& axis) {
        return SceneLine{Sub(origin, Scale(axis, kAxisLength)),
                         Add(origin, Scale(axis, kAxisLength))};
    };
    return {origin, line(ax), line(ay), line(az)};
}

// Draws lines every 10 cells from the grid's low edge, 0.1 below the layer along its normal. Half
// size 50 gives the range -51..51 and lines at -51, -41, ..., 49.
std::vector<SceneLine> VisualScene::GridLines(LayerKind layer) const {
    const LayerRange r = GridRange(layer);
    std::vector<SceneLine> lines;
    constexpr double kBelow = -0.1;
    for (int x = r.x0; x <= r.x1; x += 10)
        lines.push_back(
            {LayerToScene(layer, x, r.y0, kBelow), LayerToScene(layer, x, r.y1, kBelow)});
    for (int y = r.y0; y <= r.y1; y += 10)
        lines.push_back(
            {LayerToScene(layer, r.x0, y, kBelow), LayerToScene(layer, r.x1, y, kBelow)});
    return lines;
}

// Only the position moves; the target and up vector stay.
void VisualScene::Orbit(double pitch, double turn) {
    camera_.position = TurntableOrbit(camera_.position, camera_.target, camera_.up, pitch, turn);
}

void VisualScene::Wheel(int delta) {
    camera_.position = WheelZoom(camera_.position, camera_.target, delta);
}

// Gives the vertical view angle in degrees from the viewport height and focal length, both held at
// least 1. Height 600 and focal length 300 give 2 * atan(1), which is 90.
double VisualScene::ViewAngle(int viewportHeight) const {
    const double h = std::max(viewportHeight, 1);
    const double f = std::max(camera_.focalLength, 1.0);
    return 2 * std::atan(h / 2 / f) / kRadiansPerDegree;
}

// Keeps the target and viewing direction and sets only the distance. It returns false and leaves
// the camera unchanged for an empty room, a non-positive or NaN angle or aspect, or an up vector
// parallel to the view.
bool VisualScene::FrameRoom(double viewAngle, double aspect) {
    if (!(hx_ > 0 || hy_ > 0 || hz_ > 0) || !(viewAngle > 0) || !(aspect > 0)) return false;
    // The farthest corner, seen from the camera's present direction, touches
    // this fraction of the view: the room fills it with a small margin.
    constexpr double kFill = 0.9;
    // Capping the angle at 179 degrees keeps the tangent finite.
    const double tanV = std::tan(std::min(viewAngle, 179.0) / 2 * kRadiansPerDegree) * kFill;
    const double tanH = tanV * aspect;
    Vec3 back = Sub(camera_.position, camera_.target);
    // A camera sitting on its target takes the default camera's direction instead.
    if (Length(back) == 0) back = VisualCamera{}.position;
    back = Normalised(back);
    const Vec3 forward = Scale(back, -1);
    Vec3 right = Cross(forward, camera_.up);
    if (Length(right) < 1e-9) return false;
    right = Normalised(right);
    const Vec3 up = Cross(right, forward);
    double distance = 0;
    // A corner at depth along with sideways offset s stays in view when distance >= along + s /
    // tan. For a cube with halves of 10, seen square on at 90 degrees and aspect 1, tan is 0.9, so
    // the near corners need 10 + 10 / 0.9, about 21.1.
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 p{corner & 1 ? hy_ : -hy_, corner & 2 ? hz_ : -hz_, corner & 4 ? hx_ : -hx_};
        const double along = Dot(p, back);
        distance = std::max({distance, along + std::abs(Dot(p, right)) / tanH,
                             along + std::abs(Dot(p, up)) / tanV});
    }
    camera_.position = Add(camera_.target, Scale(back, distance));
    return true;
}

// Visits every cell of the result, with i outermost and j innermost, keeping values between l1 and
// l2 inclusive; l1 above l2 gives no points. The result's own X, Y and Z sizes bound the loops.
std::vector<CloudPoint> VisualScene::Cloud(const TTarvoSingleFreq& result, float l1,
                                           float l2) const {
    std::vector<CloudPoint> points;
    for (int i = 0; i < result.X; ++i)
        for (int k = 0; k < result.Z; ++k)
            for (int j = 0; j < result.Y; ++j) {
                float normalised = 0;
                const float v = Lookup(result, field, i, j, k, normalised);
                if (l1 <= v && v <= l2)
                    points.push_back({CellToScene(i, j, k), LayerColour(normalised)});
            }
    return points;
}

// Each call bumps the revision, even with unchanged boxes, so a reader that compares revisions
// sees every new set.
void VisualScene::ShowEnclosure(SceneBoxes boxes) {
    shownEnclosure_ = std::move(boxes);
    ++enclosureRevision_;
}

// As with the enclosure, the revision changes on every call, and the point size is stored together
// with the points.
void VisualScene::ShowCloud(std::vector<CloudPoint> points, int pointSize) {
    cloud_ = std::move(points);
    cloudPointSize_ = pointSize;
    ++cloudRevision_;
}

} // namespace aurivo
