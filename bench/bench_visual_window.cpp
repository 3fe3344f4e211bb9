// The visual window's work between two frames, without the GL draw: one orbit
// step and one frequency change on a 300 x 250 x 200 result with the point
// cloud on. BEFORE-CHANGE EQUIVALENT: the window's per-frame actor sync is
// copied here, as its Render ran it on every frame.
#include "material_library.h"
#include "tarvo_project.h"
#include "visual_scene.h"

#include <benchmark/benchmark.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkConeSource.h>
#include <vtkNew.h>
#include <vtkOutlineSource.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkTextActor.h>
#include <vtkUnsignedCharArray.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace aurivo;

constexpr int kX = 300, kY = 250, kZ = 200;

std::unique_ptr<TTarvoProject> LargeProject() {
    auto p = std::make_unique<TTarvoProject>();
    p->Xsize = kX;
    p->Ysize = kY;
    p->Zsize = kZ;
    p->DataMode = kDataModeMemory;
    p->Driver.x1 = kX / 2;
    p->Driver.x2 = kY / 2;
    p->Driver.x3 = kZ / 2;
    p->Driver.Radius = 8;
    const std::size_t cells = std::size_t{kX} * kY * kZ;
    std::vector<float> pressure(cells), spl(cells / 8), phase(cells / 8);
    for (int f = 0; f < 2; ++f) {
        std::size_t n = 0;
        for (int x = 0; x < kX; ++x)
            for (int y = 0; y < kY; ++y)
                for (int z = 0; z < kZ; ++z)
                    pressure[n++] = std::sin(0.1f * float(x + f)) * std::cos(0.13f * float(y + z));
        for (std::size_t m = 0; m < spl.size(); ++m) {
            spl[m] = 60 + float(m % 40);
            phase[m] = float(m % 360) - 180;
        }
        p->AddResult(pressure.data(), spl.data(), phase.data(), 100.0f + 10.0f * float(f), 8, 0);
    }
    return p;
}

vtkSmartPointer<vtkPolyData> LayerPolyData(const LayerSamples& layer, bool colored) {
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetNumberOfPoints(static_cast<vtkIdType>(layer.positions.size()));
    for (std::size_t n = 0; n < layer.positions.size(); ++n)
        points->SetPoint(static_cast<vtkIdType>(n), layer.positions[n].data());
    auto quads = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType cols = layer.range.Columns(), rows = layer.range.Rows();
    for (vtkIdType r = 0; r + 1 < rows; ++r)
        for (vtkIdType c = 0; c + 1 < cols; ++c) {
            const vtkIdType a = r * cols + c;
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
        poly->GetPointData()->SetScalars(colours);
    }
    return poly;
}

vtkSmartPointer<vtkPolyData> CloudPolyData(const std::vector<CloudPoint>& cloud) {
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetNumberOfComponents(4);
    for (const CloudPoint& p : cloud) {
        const vtkIdType id = points->InsertNextPoint(p.position.data());
        verts->InsertNextCell(1, &id);
        const unsigned char rgba[4] = {p.colour.r, p.colour.g, p.colour.b, 128};
        colours->InsertNextTypedTuple(rgba);
    }
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(points);
    poly->SetVerts(verts);
    poly->GetPointData()->SetScalars(colours);
    return poly;
}

vtkSmartPointer<vtkPolyData> BoxesPolyData() {
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(vtkSmartPointer<vtkPoints>::New());
    poly->SetPolys(vtkSmartPointer<vtkCellArray>::New());
    return poly;
}

void SetPoly(vtkActor* actor, vtkPolyData* poly, bool scalars) {
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputData(poly);
    mapper->SetScalarVisibility(scalars);
    mapper->SetColorModeToDirectScalars();
    actor->SetMapper(mapper);
}

// The window's state with the defaults: layer XY shown, the rest of the
// layers, grids and axes hidden, microphone and driver shown, the enclosure
// hidden, and the cloud of the top tenth of the waves shown.
struct Window {
    std::unique_ptr<TTarvoProject> project = LargeProject();
    VisualScene scene;
    std::array<LayerSamples, 3> layers{};
    std::array<bool, 3> stale{true, true, true};
    std::vector<CloudPoint> cloud;
    TMaterialLibrary materials = TMaterialLibrary::Defaults();
    vtkNew<vtkRenderer> renderer;
    vtkNew<vtkActor> room, microphone, micStick, driverCone, driverSphere, enclosure, cloudActor;
    std::array<vtkNew<vtkActor>, 3> layerActors;
    vtkNew<vtkTextActor> frequency;

    Window() {
        scene.Setup(*project);
        scene.UpdateScales(3, project->Data);
        for (vtkActor* a : {room.Get(), microphone.Get(), micStick.Get(), driverCone.Get(),
                            driverSphere.Get(), enclosure.Get(), cloudActor.Get(),
                            layerActors[0].Get(), layerActors[1].Get(), layerActors[2].Get()})
            renderer->AddActor(a);
        const TTarvoSingleFreq& r = *project->Data.Current();
        const float hi = r.WavesMax, lo = r.WavesMin;
        cloud = scene.Cloud(r, hi - (hi - lo) * 0.1f, hi);
    }

    const LayerSamples& Layer(LayerKind kind) {
        const auto n = static_cast<std::size_t>(kind);
        if (stale[n]) {
            layers[n] = scene.SampleLayer(kind, project.get());
            stale[n] = false;
        }
        return layers[n];
    }

    // The old SyncActors without the draw.
    void Sync() {
        vtkNew<vtkOutlineSource> outline;
        outline->SetBounds(-scene.Hy(), scene.Hy(), -scene.Hz(), scene.Hz(), -scene.Hx(),
                           scene.Hx());
        outline->Update();
        SetPoly(room, outline->GetOutput(), false);
        const Vec3& m = scene.Microphone();
        vtkNew<vtkSphereSource> sphere;
        sphere->SetCenter(m.data());
        sphere->SetRadius(1);
        sphere->Update();
        SetPoly(microphone, sphere->GetOutput(), false);
        vtkNew<vtkConeSource> stick;
        stick->SetCenter(m[0] - 1.5, m[1], m[2]);
        stick->SetRadius(0.8);
        stick->SetHeight(3);
        stick->SetDirection(1, 0, 0);
        stick->Update();
        SetPoly(micStick, stick->GetOutput(), false);
        const Vec3& d = scene.Driver();
        vtkNew<vtkConeSource> cone;
        cone->SetCenter(d[0], d[1], d[2] + 0.75);
        cone->SetDirection(0, 0, 1);
        cone->SetHeight(3);
        cone->SetRadius(scene.DriverRadius());
        cone->SetResolution(32);
        cone->CappingOff();
        cone->Update();
        SetPoly(driverCone, cone->GetOutput(), false);
        vtkNew<vtkSphereSource> cap;
        cap->SetCenter(d[0], d[1], d[2] + 0.5);
        cap->SetRadius(scene.DriverRadius() / 4);
        cap->Update();
        SetPoly(driverSphere, cap->GetOutput(), false);
        SetPoly(enclosure, BoxesPolyData(), false);
        enclosure->SetVisibility(false);
        layerActors[0]->SetVisibility(true);
        SetPoly(layerActors[0], LayerPolyData(Layer(LayerKind::XY), false), false);
        layerActors[1]->SetVisibility(false);
        layerActors[2]->SetVisibility(false);
        static const TMaterial kPlain;
        for (auto [name, actor] : {std::pair{"Room", room.Get()},
                                   {"Microphone", microphone.Get()},
                                   {"Driver", driverCone.Get()},
                                   {"Driver", driverSphere.Get()},
                                   {"Enclosure", enclosure.Get()},
                                   {"Layers", layerActors[0].Get()},
                                   {"Layers", layerActors[1].Get()},
                                   {"Layers", layerActors[2].Get()}}) {
            const TMaterial* mat = materials.Find(QString::fromLatin1(name));
            if (actor->GetBackfaceProperty() == nullptr) {
                vtkNew<vtkProperty> back;
                actor->SetBackfaceProperty(back);
            }
            ApplyMaterial(mat ? *mat : kPlain, actor->GetProperty(), actor->GetBackfaceProperty());
        }
        SetPoly(cloudActor, CloudPolyData(cloud), true);
        cloudActor->GetProperty()->SetPointSize(8);
        cloudActor->SetVisibility(!cloud.empty());
        frequency->SetInput("100.0 HZ");
        const VisualCamera& c = scene.Camera();
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetFocalPoint(c.target.data());
        camera->SetPosition(c.position.data());
        camera->SetViewUp(c.up.data());
        camera->SetViewAngle(scene.ViewAngle(600));
        renderer->ResetCameraClippingRange();
    }
};

Window& Shared() {
    static Window window;
    return window;
}

void BM_VisualOrbitStep(benchmark::State& state) {
    Window& w = Shared();
    w.Sync();
    for (auto _ : state) {
        w.scene.Drag(2, 1);
        w.Sync();
    }
    state.counters["cloud points"] = static_cast<double>(w.cloud.size());
}
BENCHMARK(BM_VisualOrbitStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VisualFrequencyChange(benchmark::State& state) {
    Window& w = Shared();
    int row = 0;
    for (auto _ : state) {
        row = 1 - row;
        w.project->Data.Select(row);
        for (auto& s : w.stale) s = true;
        w.Sync();
    }
}
BENCHMARK(BM_VisualFrequencyChange)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
