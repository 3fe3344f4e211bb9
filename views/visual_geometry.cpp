/*
 * Keeps one cached VTK poly data object for each VisualPart. Update passes every part to Refresh
 * with three things: whether it is shown, a function that lists the numbers it depends on, and a
 * builder. A shown part is built again only when it has no poly yet or its key differs from the
 * stored one. A hidden part keeps its last poly, and neither its key nor its builder runs. The
 * sampled values of the three layers have a second cache, layers_, with its own key. The key of a
 * layer mesh holds only that cache's build count and the colour flag, so each new sampling forces
 * a new mesh.
 */
#include "visual_geometry.h"

#include "enclosure_actors.h"
#include "tarvo_project.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkConeSource.h>
#include <vtkNew.h>
#include <vtkOutlineSource.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>
#include <vtkUnsignedCharArray.h>

#include <cstdint>

namespace aurivo {

namespace {

// The numbers a part depends on, in a fixed order per part.
class KeyOf {
public:
    // Every value becomes one double, so two keys compare equal only when the same numbers were
    // pushed in the same order.
    KeyOf& operator<<(double v) {
        key_.push_back(v);
        return *this;
    }
    KeyOf& operator<<(const Vec3& v) { return *this << v[0] << v[1] << v[2]; }
    // An address stands for what lives there (compared, never followed).
    KeyOf& operator<<(const void* p) {
        // Split into high and low 32-bit halves, each exact in a double; one 64-bit value would
        // lose low bits, and two addresses could then share a key.
        const auto bits = reinterpret_cast<std::uintptr_t>(p);
        return *this << static_cast<double>(bits >> 32) << static_cast<double>(bits & 0xFFFFFFFFu);
    }
    // Each entry is packed into one exact 32-bit integer; r = 255, g = 128, b = 0, a = 255 gives
    // 0xFF8000FF = 4286578943.
    KeyOf& operator<<(const ColorTableArray& table) {
        for (const Rgba& c : table)
            *this << static_cast<double>((uint32_t{c.r} << 24) | (uint32_t{c.g} << 16) |
                                         (uint32_t{c.b} << 8) | c.a);
        return *this;
    }
    // Moves the numbers out and leaves the builder empty.
    std::vector<double> Take() { return std::move(key_); }

private:
    std::vector<double> key_;
};

// Runs the source. The smart pointer keeps the output alive after the caller's vtkNew source is
// destroyed on return.
vtkSmartPointer<vtkPolyData> Output(vtkPolyDataAlgorithm& source) {
    source.Update();
    vtkSmartPointer<vtkPolyData> poly = source.GetOutput();
    return poly;
}

vtkSmartPointer<vtkPolyData> RoomPolyData(const VisualScene& scene) {
    vtkNew<vtkOutlineSource> outline;
    // The room's half sizes map onto the scene axes in the order Hy, Hz, Hx for x, y and z.
    outline->SetBounds(-scene.Hy(), scene.Hy(), -scene.Hz(), scene.Hz(), -scene.Hx(), scene.Hx());
    return Output(*outline);
}

vtkSmartPointer<vtkPolyData> MicrophonePolyData(const Vec3& m) {
    vtkNew<vtkSphereSource> sphere;
    sphere->SetCenter(m.data());
    sphere->SetRadius(1);
    return Output(*sphere);
}

vtkSmartPointer<vtkPolyData> MicrophoneStickPolyData(const Vec3& m) {
    vtkNew<vtkConeSource> stick;
    // A cone of height 3 centred 1.5 before the microphone and pointing +x spans from m − 3 to m,
    // so its tip meets the sphere's centre.
    stick->SetCenter(m[0] - 1.5, m[1], m[2]);
    stick->SetRadius(0.8);
    stick->SetHeight(3);
    stick->SetDirection(1, 0, 0);
    return Output(*stick);
}

// The cone opens towards scene -z, the side the driver distance measures.
vtkSmartPointer<vtkPolyData> DriverConePolyData(const Vec3& d, double radius) {
    vtkNew<vtkConeSource> cone;
    // Centred 0.75 above the driver with height 3 along +z, the cone spans d − 0.75 … d + 2.25.
    // The open base, left without a cap, is at the −z end.
    cone->SetCenter(d[0], d[1], d[2] + 0.75);
    cone->SetDirection(0, 0, 1);
    cone->SetHeight(3);
    cone->SetRadius(radius);
    cone->SetResolution(32);
    cone->CappingOff();
    return Output(*cone);
}

vtkSmartPointer<vtkPolyData> DriverCapPolyData(const Vec3& d, double radius) {
    vtkNew<vtkSphereSource> cap;
    // A sphere of a quarter of the cone radius, 0.5 above the driver and so inside the cone.
    cap->SetCenter(d[0], d[1], d[2] + 0.5);
    cap->SetRadius(radius / 4);
    return Output(*cap);
}

// The samples as a grid of quads; coloured per sample when asked.
vtkSmartPointer<vtkPolyData> LayerPolyData(const LayerSamples& layer, bool colored) {
    // positions must hold rows × columns points in row-major order, and when colored is set,
    // samples must match them one for one.
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetNumberOfPoints(static_cast<vtkIdType>(layer.positions.size()));
    for (std::size_t n = 0; n < layer.positions.size(); ++n)
        points->SetPoint(static_cast<vtkIdType>(n), layer.positions[n].data());
    auto quads = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType cols = layer.range.Columns(), rows = layer.range.Rows();
    if (cols > 1 && rows > 1) quads->AllocateEstimate((rows - 1) * (cols - 1), 4);
    for (vtkIdType r = 0; r + 1 < rows; ++r)
        for (vtkIdType c = 0; c + 1 < cols; ++c) {
            const vtkIdType a = r * cols + c;
            // Each quad runs around its cell; with cols = 4 the first is 0, 1, 5, 4. A layer with
            // fewer than two rows or columns gets points and no quads.
            const vtkIdType ids[4] = {a, a + 1, a + cols + 1, a + cols};
            quads->InsertNextCell(4, ids);
        }
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(points);
    poly->SetPolys(quads);
    if (colored) {
        auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
        colours->SetNumberOfComponents(4);
        colours->SetNumberOfTuples(static_cast<vtkIdType>(layer.samples.size()));
        for (std::size_t n = 0; n < layer.samples.size(); ++n) {
            const Rgba& c = layer.samples[n].colour;
            const unsigned char rgba[4] = {c.r, c.g, c.b, c.a};
            colours->SetTypedTuple(static_cast<vtkIdType>(n), rgba);
        }
        // One RGBA colour per point, alpha included, set as the scalars so the colours are drawn
        // directly.
        poly->GetPointData()->SetScalars(colours);
    }
    return poly;
}

// Each line gets two points of its own, never shared; an empty list gives empty poly data.
vtkSmartPointer<vtkPolyData> LinesPolyData(const std::vector<SceneLine>& lines) {
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    for (const SceneLine& l : lines) {
        const vtkIdType ids[2] = {points->InsertNextPoint(l.a.data()),
                                  points->InsertNextPoint(l.b.data())};
        cells->InsertNextCell(2, ids);
    }
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(points);
    poly->SetLines(cells);
    return poly;
}

// x red, y green, z blue.
vtkSmartPointer<vtkPolyData> AxesPolyData(const ObjectAxes& axes) {
    // Three lines, so three cells; the colours go on the cells so each whole line takes one
    // colour.
    auto poly = LinesPolyData({axes.x, axes.y, axes.z});
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetNumberOfComponents(4);
    static constexpr unsigned char kColours[3][4] = {
        {255, 0, 0, 255}, {0, 160, 0, 255}, {0, 0, 255, 255}};
    for (const auto& c : kColours) colours->InsertNextTypedTuple(c);
    poly->GetCellData()->SetScalars(colours);
    return poly;
}

// One vertex per point, half transparent in the point's colour.
vtkSmartPointer<vtkPolyData> CloudPolyData(const std::vector<CloudPoint>& cloud) {
    // The vertex cell for each point uses the point's own id. The alpha is fixed at 128, and the
    // point's own alpha is not used.
    const auto count = static_cast<vtkIdType>(cloud.size());
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetNumberOfPoints(count);
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    verts->AllocateEstimate(count, 1);
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetNumberOfComponents(4);
    colours->SetNumberOfTuples(count);
    for (vtkIdType id = 0; id < count; ++id) {
        const CloudPoint& p = cloud[static_cast<std::size_t>(id)];
        points->SetPoint(id, p.position.data());
        verts->InsertNextCell(1, &id);
        const unsigned char rgba[4] = {p.colour.r, p.colour.g, p.colour.b, 128};
        colours->SetTypedTuple(id, rgba);
    }
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(points);
    poly->SetVerts(verts);
    poly->GetPointData()->SetScalars(colours);
    return poly;
}

} // namespace

// Requires LayerKind to count from 0 in the order XY, XZ, YZ, the order of LayerXY … LayerYZ; the
// same holds for GridPart.
VisualPart LayerPart(LayerKind layer) {
    return static_cast<VisualPart>(static_cast<int>(VisualPart::LayerXY) + static_cast<int>(layer));
}

VisualPart GridPart(LayerKind layer) {
    return static_cast<VisualPart>(static_cast<int>(VisualPart::GridXY) + static_cast<int>(layer));
}

// The six AxesObject values must follow the order of AxesLayerXY … AxesEnclosure, which Update
// walks by casting 0 … 5.
VisualPart AxesPart(AxesObject object) {
    return static_cast<VisualPart>(static_cast<int>(VisualPart::AxesLayerXY) +
                                   static_cast<int>(object));
}

VisualGeometry::VisualGeometry() = default;
VisualGeometry::~VisualGeometry() = default;

int VisualGeometry::Builds() const {
    int n = 0;
    for (const Part& p : parts_) n += p.builds;
    return n;
}

// The shown flag is stored even for hidden parts, so Shown reflects the last Update. The first
// build always happens because poly starts null, even when the new key equals the default empty
// one. A part shown again with an unchanged key reuses its old poly.
template <class MakeKey, class Build>
void VisualGeometry::Refresh(VisualPart part, bool shown, MakeKey makeKey, Build build) {
    Part& p = parts_[Index(part)];
    p.shown = shown;
    if (!shown) return;
    Key key = makeKey();
    if (p.poly && key == p.key) return;
    p.poly = build();
    p.key = std::move(key);
    ++p.builds;
}

// results_ is part of the key because after a reload a new result can sit at the same address as
// the old one. The cache is separate from the parts, so a caller can read the samples of a hidden
// layer too.
const LayerSamples& VisualGeometry::Layer(LayerKind layer, const VisualScene& scene,
                                          const TTarvoProject* project) {
    LayerCache& cache = layers_[static_cast<std::size_t>(layer)];
    const TTarvoSingleFreq* result = project ? project->Data.Current() : nullptr;
    KeyOf key;
    key << project << result << results_ << static_cast<double>(scene.field)
        << (scene.threeD ? 1.0 : 0.0) << (scene.relative ? 1.0 : 0.0) << scene.RelativeHeight()
        << scene.FieldScale(scene.field) << scene.Offset(layer)
        << Vec3{scene.Hx(), scene.Hy(), scene.Hz()} << ColorTable();
    Key k = key.Take();
    if (!cache.valid || k != cache.key) {
        cache.samples = scene.SampleLayer(layer, project);
        cache.key = std::move(k);
        cache.valid = true;
        ++cache.builds;
    }
    return cache.samples;
}

void VisualGeometry::Update(const VisualScene& scene, const TTarvoProject* project) {
    const VisualDisplay& shown = scene.display;
    const Vec3 half{scene.Hx(), scene.Hy(), scene.Hz()};
    const Vec3& mic = scene.Microphone();
    const Vec3& driver = scene.Driver();
    const double radius = scene.DriverRadius();

    // The room is always shown; its outline depends only on the half sizes.
    Refresh(
        VisualPart::Room, true, [&] { return (KeyOf() << half).Take(); },
        [&] { return RoomPolyData(scene); });
    Refresh(
        VisualPart::Microphone, shown.microphone, [&] { return (KeyOf() << mic).Take(); },
        [&] { return MicrophonePolyData(mic); });
    Refresh(
        VisualPart::MicrophoneStick, shown.microphone, [&] { return (KeyOf() << mic).Take(); },
        [&] { return MicrophoneStickPolyData(mic); });
    Refresh(
        VisualPart::DriverCone, shown.driver, [&] { return (KeyOf() << driver << radius).Take(); },
        [&] { return DriverConePolyData(driver, radius); });
    Refresh(
        VisualPart::DriverCap, shown.driver, [&] { return (KeyOf() << driver << radius).Take(); },
        [&] { return DriverCapPolyData(driver, radius); });
    // The enclosure is keyed by its revision alone, so a change to the boxes must come with a new
    // revision to be drawn.
    Refresh(
        VisualPart::Enclosure, scene.ShownEnclosure().Count() > 0,
        [&] { return (KeyOf() << scene.EnclosureRevision()).Take(); },
        [&] { return BoxesPolyData(scene.ShownEnclosure()); });

    for (LayerKind layer : {LayerKind::XY, LayerKind::XZ, LayerKind::YZ}) {
        const auto n = static_cast<std::size_t>(layer);
        // Hidden layers are not sampled: big rooms make that expensive.
        Refresh(
            LayerPart(layer), shown.layers[n],
            [&] {
                // Sampling comes first, so a new sampling raises builds before the key is read and
                // the mesh is built again.
                Layer(layer, scene, project);
                return (KeyOf() << layers_[n].builds << (shown.colored ? 1.0 : 0.0)).Take();
            },
            [&] { return LayerPolyData(layers_[n].samples, shown.colored); });
        Refresh(
            GridPart(layer), shown.GridShown(layer),
            [&] { return (KeyOf() << half << scene.Offset(layer)).Take(); },
            [&] { return LinesPolyData(scene.GridLines(layer)); });
    }

    // All six axes objects, in AxesObject order.
    for (std::size_t n = 0; n < 6; ++n) {
        const auto object = static_cast<AxesObject>(n);
        const ObjectAxes axes = scene.Axes(object);
        Refresh(
            AxesPart(object), shown.AxesShown(object),
            [&] {
                return (KeyOf() << axes.origin << axes.x.a << axes.x.b << axes.y.a << axes.y.b
                                << axes.z.a << axes.z.b)
                    .Take();
            },
            [&] { return AxesPolyData(axes); });
    }

    // Shown only when there are points; like the enclosure, the cloud is keyed by its revision.
    Refresh(
        VisualPart::Cloud, !scene.CloudPoints().empty(),
        [&] { return (KeyOf() << scene.CloudRevision()).Take(); },
        [&] { return CloudPolyData(scene.CloudPoints()); });
}

} // namespace aurivo
