// STREAM's triad a = b + s * c on arrays far beyond the caches, and the time
// loop's roofline from it: a cell update of a grid beyond the caches moves 12
// bytes (the previous level read, the level before it read and overwritten).
#pragma once

#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace aurivo::bench {

constexpr double kLoopBytesPerCell = 12.0;
constexpr std::size_t kTriadFloats = std::size_t{32} << 20; // 128 MiB per array

// One triad over the arrays (kTriadFloats each) on `threads` threads.
inline void Triad(float* a, const float* b, const float* c, int threads) {
    const float s = 0.5f;
#pragma omp parallel for num_threads(threads) schedule(static)
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(kTriadFloats); ++i)
        a[i] = b[i] + s * c[i];
}

// Bytes a triad moves, counted as STREAM does: two arrays read, one written.
constexpr double kTriadBytes = 3.0 * 4.0 * static_cast<double>(kTriadFloats);

// The roofline in Mcell/s on `threads` threads: the best of a few triads.
inline double RooflineMcell(int threads) {
    std::vector<float> a(kTriadFloats), b(kTriadFloats, 1.0f), c(kTriadFloats, 2.0f);
    double best = 1e30;
    for (int n = 0; n < 5; ++n) {
        const double start = omp_get_wtime();
        Triad(a.data(), b.data(), c.data(), threads);
        best = std::min(best, omp_get_wtime() - start);
    }
    return kTriadBytes / best / kLoopBytesPerCell / 1e6;
}

} // namespace aurivo::bench
