// The visual window's point cloud over a large result: the cloud is built
// while the user waits after pressing "Show", so it should take about a second.
#include "single_freq.h"
#include "visual_scene.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

using aurivo::FieldKind;

// A result held in memory with smooth synthetic fields: a standing-wave
// pattern for the pressure, a level falling with distance for the SPL (0 to
// 100 dB) and a phase winding with distance.
aurivo::TTarvoSingleFreq MakeResult(int X, int Y, int Z) {
    const int hx = X / 2, hy = Y / 2, hz = Z / 2;
    std::vector<float> pressure(static_cast<std::size_t>(X) * static_cast<std::size_t>(Y) *
                                static_cast<std::size_t>(Z));
    std::vector<float> spl(static_cast<std::size_t>(hx) * static_cast<std::size_t>(hy) *
                           static_cast<std::size_t>(hz));
    std::vector<float> phase(spl.size());
    std::size_t n = 0;
    for (int x = 0; x < X; ++x)
        for (int y = 0; y < Y; ++y)
            for (int z = 0; z < Z; ++z)
                pressure[n++] = std::sin(0.1f * static_cast<float>(x)) *
                                std::cos(0.13f * static_cast<float>(y + z));
    const float maxDistance =
        std::hypot(static_cast<float>(hx), static_cast<float>(hy), static_cast<float>(hz));
    n = 0;
    for (int x = 0; x < hx; ++x)
        for (int y = 0; y < hy; ++y)
            for (int z = 0; z < hz; ++z) {
                const float d =
                    std::hypot(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
                spl[n] = 100.0f * (1.0f - d / maxDistance);
                phase[n] = std::remainder(0.3f * d, 360.0f);
                ++n;
            }
    aurivo::TTarvoSingleFreq result(aurivo::kDataModeMemory, {}, 0);
    result.SetFieldData(pressure.data(), spl.data(), phase.data(), 100.0f, X, Y, Z, 0.01f);
    return result;
}

// Arguments: X, Y, Z of the full grid and the lower SPL level (upper 100 dB):
// 90 keeps the top tenth of the range, as the window's defaults; 0 keeps every
// cell, the worst case for the size of the cloud.
void BM_PointCloud(benchmark::State& state) {
    const auto X = static_cast<int>(state.range(0));
    const auto Y = static_cast<int>(state.range(1));
    const auto Z = static_cast<int>(state.range(2));
    const auto lower = static_cast<float>(state.range(3));
    const aurivo::TTarvoSingleFreq result = MakeResult(X, Y, Z);
    aurivo::VisualScene scene;
    scene.field = FieldKind::SPL;
    std::size_t points = 0;
    for (auto _ : state) {
        std::vector<aurivo::CloudPoint> cloud = scene.Cloud(result, lower, 100.0f);
        points = cloud.size();
        benchmark::DoNotOptimize(cloud.data());
        benchmark::ClobberMemory();
    }
    const double cells = static_cast<double>(X) * Y * Z;
    state.counters["points"] = static_cast<double>(points);
    state.counters["cells/s"] = benchmark::Counter(cells * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PointCloud)
    ->Args({300, 250, 200, 90})
    ->Args({300, 250, 200, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
