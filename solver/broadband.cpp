/*
 * Implements a broadband run, in which a Gaussian voltage pulse drives the diaphragm. At each
 * sample step the solver feeds the new pressure, plane by plane, and the driver's E, V and i into
 * running cosine and sine sums at every plan frequency. Prepare sizes all sums and the decay
 * window, so it must come before the other calls. Twiddles gives the per-step cos and sin factors
 * that both AddPlane and AddDrive multiply in. Decayed reads the per-thread energy parts to end
 * the run. SteadyState then divides each field spectrum by the drive's spectrum.
 */
#include "broadband.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace tarvo {

float BroadbandPulse::At(float t) const {
    // At t = centre this returns the full amplitude; one width away it returns exp(-1) of it.
    const float u = (t - centre) / width;
    return amplitude * std::exp(-u * u);
}

BroadbandPulse PulseForPlan(float highest_frequency, float amplitude) {
    BroadbandPulse p;
    p.amplitude = amplitude;
    // exp(-(pi f w)^2) = 0.1 at the highest frequency: pi f w = sqrt(ln 10).
    p.width = 0.483f / highest_frequency;
    // For a highest frequency of 1000 Hz the width is 0.483 ms, and the centre is 1.932 ms.
    p.centre = 4.0f * p.width;
    return p;
}

int32_t SampleStride(float highest_frequency, float dt) {
    // Example: f = 1000 Hz and dt = 10 us give 1 / 0.04 = 25. A quotient below 1 still yields 1,
    // and the 1e6 cap keeps the int conversion in range, for instance when a zero frequency gives
    // infinity.
    const double stride = 1.0 / (4.0 * double(highest_frequency) * double(dt));
    return std::max<int32_t>(1, static_cast<int32_t>(std::min(stride, 1e6)));
}

bool BroadbandRun::Prepare(const Grid& g, const float* frequencies, int32_t count, float dt,
                           BroadbandPulse pulse, int threads, int32_t h0, int32_t h1) {
    count_ = count;
    // h1 < 0 selects every half plane. nh_ is computed in 64 bits because it is the product of
    // three dimensions.
    if (h1 < 0) h1 = g.H1;
    h0_ = h0;
    nh_ = int64_t{h1 - h0} * g.H2 * g.H3;
    dt_ = dt;
    pulse_ = pulse;
    omega_.assign(static_cast<std::size_t>(count), 0.0);
    // lowest starts from frequencies[0], so count must be at least 1.
    float highest = 0, lowest = frequencies[0];
    for (int32_t n = 0; n < count; ++n) {
        omega_[static_cast<std::size_t>(n)] = 2.0 * M_PI * double(frequencies[n]);
        highest = std::max(highest, frequencies[n]);
        lowest = std::min(lowest, frequencies[n]);
    }
    every_ = SampleStride(highest, dt);
    // The decay window is one period of the lowest frequency, counted in samples. For example, 50
    // Hz, dt = 10 us and every_ = 25 give 1 / 0.0125 = 80 samples.
    const double period_samples = 1.0 / (double(lowest) * dt * every_);
    window_size_ = static_cast<std::size_t>(std::clamp(std::ceil(period_samples), 1.0, 1e6));
    for (auto* v : {&g_c_, &g_s_, &v_c_, &v_s_, &i_c_, &i_s_})
        v->assign(static_cast<std::size_t>(count), 0.0);
    // Each thread gets its own energy slot to add into, and there is at least one slot because
    // SetEnergy writes front().
    energy_parts_.assign(static_cast<std::size_t>(std::max(threads, 1)), 0.0);
    // Two floats per frequency per half cell: first count cos sums, then count sin sums.
    const std::size_t floats = static_cast<std::size_t>(nh_) * 2 * static_cast<std::size_t>(count);
    if (!field_.allocate(floats)) return false;
    std::memset(field_.data(), 0, floats * sizeof(float));
    return true;
}

void BroadbandRun::Twiddles(int64_t m, float* cw, float* sw) const {
    // Time and phase are computed in double, so theta stays accurate at large m; only cos and sin
    // are rounded to float.
    const double t = double(m) * dt_;
    for (int32_t n = 0; n < count_; ++n) {
        const double theta = omega_[static_cast<std::size_t>(n)] * t;
        cw[n] = static_cast<float>(std::cos(theta));
        sw[n] = static_cast<float>(std::sin(theta));
    }
}

void BroadbandRun::AddPlane(const Grid& g, const float* q, int32_t i, const float* cw,
                            const float* sw, double* energy) {
    const int32_t F = count_;
    double sum = 0;
    // i and j are full-grid indices that step by two. Half cell (i/2 - h0_, j/2, k) takes every
    // second value of the row, so i must be even and lie within this slab's planes.
    for (int32_t j = 0; j < 2 * g.H2; j += 2) {
        const float* row = q + g.at(i, j, 0);
        float* sums = field_.data() + g.half(i / 2 - h0_, j / 2, 0) * 2 * F;
        for (int32_t k = 0; k < g.H3; ++k, sums += 2 * F) {
            const float v = row[2 * k];
            // The energy is an unscaled sum of squares; Decayed only compares it with its own
            // peak.
            sum += double(v) * double(v);
            float* __restrict c = sums;
            float* __restrict s = sums + F;
#pragma omp simd
            for (int32_t n = 0; n < F; ++n) {
                c[n] += v * cw[n];
                s[n] += v * sw[n];
            }
        }
    }
    *energy += sum;
}

void BroadbandRun::AddDrive(float E, float V, float i, const float* cw, const float* sw) {
    for (int32_t n = 0; n < count_; ++n) {
        const auto u = static_cast<std::size_t>(n);
        // Kept in double. SteadyState divides each field spectrum by the g sums and hands the v
        // and i sums on as the impedance sums.
        g_c_[u] += double(E) * cw[n];
        g_s_[u] += double(E) * sw[n];
        v_c_[u] += double(V) * cw[n];
        v_s_[u] += double(V) * sw[n];
        i_c_[u] += double(i) * cw[n];
        i_s_[u] += double(i) * sw[n];
    }
}

double BroadbandRun::TakeEnergy() {
    double energy = 0;
    for (double& part : energy_parts_) {
        energy += part;
        part = 0;
    }
    return energy;
}

void BroadbandRun::SetEnergy(double total) {
    std::fill(energy_parts_.begin(), energy_parts_.end(), 0.0);
    // After this, the next TakeEnergy returns exactly the total.
    energy_parts_.front() = total;
}

bool BroadbandRun::Decayed(float t, float current) {
    const double energy = TakeEnergy();
    const double i2 = double(current) * double(current);
    // A non-finite energy or current ends the run at once and marks it unstable, without touching
    // the peaks.
    if (!std::isfinite(energy) || !std::isfinite(i2)) {
        unstable_ = true;
        return true;
    }
    energy_peak_ = std::max(energy_peak_, energy);
    current_peak_ = std::max(current_peak_, i2);
    window_.emplace_back(energy, i2);
    // The deque keeps only the last window_size_ samples.
    if (window_.size() > window_size_) window_.pop_front();
    // Before the pulse ends, or while either peak is still zero, only the peaks and the window are
    // updated.
    if (t <= pulse_.End() || energy_peak_ <= 0 || current_peak_ <= 0) return false;
    double e_max = 0, i_max = 0;
    for (const auto& [e, c] : window_) {
        e_max = std::max(e_max, e);
        i_max = std::max(i_max, c);
    }
    // Both as power ratios: -80 dB is 1e-8.
    const double level = std::max(e_max / energy_peak_, i_max / current_peak_);
    // Example: a level of 1e-4 is a 40 dB drop, which reports 50 percent. A zero level counts as
    // the full 80 dB, and decay_percent_ never decreases.
    const double drop = level > 0 ? -10.0 * std::log10(level) : 80.0;
    decay_percent_ =
        std::max(decay_percent_, static_cast<int32_t>(std::min(drop, 80.0) * 100 / 80));
    // The run ends only when the window holds a full period of samples and both maxima in it are
    // below 1e-8 of their peaks.
    return window_.size() >= window_size_ && level < 1e-8;
}

void BroadbandRun::SteadyState(int32_t n, float a, float* cos_h, float* sin_h,
                               ImpedanceSums& z) const {
    const auto u = static_cast<std::size_t>(n);
    // X = C - iS for every spectrum; H = P / G.
    const double gc = g_c_[u], gs = g_s_[u];
    // H = P / G is computed as P conj(G) / |G|^2, with P = pc - i ps and G = gc - i gs, so re is
    // Re H and im is -Im H.
    const double den = gc * gc + gs * gs;
    const int32_t F = count_;
    const float* sums = field_.data();
    for (int64_t h = 0; h < nh_; ++h) {
        // Cell h's block begins at h * 2F. Its cos sum for frequency n is at offset n and its sin
        // sum at F + n.
        const double pc = sums[h * 2 * F + n], ps = sums[h * 2 * F + F + n];
        const double re = (pc * gc + ps * gs) / den;
        const double im = (ps * gc - pc * gs) / den;
        // The steady state p(t) = a |H| sin(wt + arg H) has the mean products
        // p cos = a Im H / 2 and p sin = a Re H / 2; `im` is -Im H.
        cos_h[h] = static_cast<float>(-a * im);
        sin_h[h] = static_cast<float>(a * re);
    }
    z.v_cos = static_cast<float>(v_c_[u]);
    z.v_sin = static_cast<float>(v_s_[u]);
    z.i_cos = static_cast<float>(i_c_[u]);
    z.i_sin = static_cast<float>(i_s_[u]);
}

} // namespace tarvo
