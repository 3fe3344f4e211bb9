// The visual window's work between two frames, all but the GL draw: one
// orbit step and one frequency change on a 300 x 250 x 200 result with the
// point cloud on, through the window's own scene, geometry and actors (the
// actors without a render window). Aims: an orbit step under 1 ms, a
// frequency change under 200 ms.
#include "material_library.h"
#include "tarvo_project.h"
#include "visual_actors.h"
#include "visual_geometry.h"
#include "visual_scene.h"

#include <benchmark/benchmark.h>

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

// The window's state with the defaults: layer XY shown, the rest of the
// layers, grids and axes hidden, microphone and driver shown, the enclosure
// hidden, and the cloud of the top tenth of the waves shown.
struct Window {
    std::unique_ptr<TTarvoProject> project = LargeProject();
    VisualScene scene;
    VisualGeometry geometry;
    VisualActors actors;
    TMaterialLibrary materials = TMaterialLibrary::Defaults();

    Window() {
        scene.Setup(*project);
        scene.UpdateScales(3, project->Data);
        const TTarvoSingleFreq& r = *project->Data.Current();
        const float hi = r.WavesMax, lo = r.WavesMin;
        scene.ShowCloud(scene.Cloud(r, hi - (hi - lo) * 0.1f, hi), 8);
    }

    // What the window's Render does before the draw.
    void Sync() {
        geometry.Update(scene, project.get());
        actors.Show(geometry, scene, materials, 800, 600, "100.0 HZ");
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
    state.counters["cloud points"] = static_cast<double>(w.scene.CloudPoints().size());
}
BENCHMARK(BM_VisualOrbitStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VisualFrequencyChange(benchmark::State& state) {
    Window& w = Shared();
    int row = 0;
    for (auto _ : state) {
        row = 1 - row;
        w.project->Data.Select(row);
        w.Sync();
    }
}
BENCHMARK(BM_VisualFrequencyChange)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
