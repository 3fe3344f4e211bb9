// A broadband run: the diaphragm driven by one band-limited voltage pulse
// instead of a sine, and running DFT sums at every frequency of a plan. The
// air and the driver model are linear, so each frequency's steady state is
// the ratio of a response's spectrum to the drive's, scaled to the sine of
// the per-frequency mode (amplitude 1.41 * Eo).
//
// The pulse is a Gaussian, E(t) = a * exp(-((t - t0) / w)^2) with
// w = 0.483 / FreqMax: its spectrum falls from its peak at 0 Hz to -20 dB at
// the highest frequency of the plan (so every plan frequency lies within
// 40 dB of the peak) and below -80 dB beyond twice that, where the sampling
// below would fold it back. t0 = 4 w, so the pulse starts at exp(-16) of its
// peak; it counts as over at t0 + 4 w.
//
// The sums are taken every `every`-th step, the largest stride whose rate is
// at least four times the highest frequency, with the same pairing of the
// new pressure level and the step's drive time as the quadrature of the
// per-frequency mode, and over the same half cells.
#pragma once

#include "aligned_array.h"
#include "driver_model.h"
#include "grid.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace tarvo {

struct BroadbandPulse {
    float amplitude = 0, centre = 0, width = 0;
    [[nodiscard]] float At(float t) const;
    [[nodiscard]] float End() const { return centre + 4.0f * width; }
};

BroadbandPulse PulseForPlan(float highest_frequency, float amplitude);

// Largest stride M >= 1 with 1 / (M * dt) >= 4 * highest_frequency.
int32_t SampleStride(float highest_frequency, float dt);

// The sums and the end test of one broadband run.
class BroadbandRun {
public:
    // Allocates Nh * 2 * count floats of sums; false when there is no memory.
    // A slab of the grid sums its half planes h0 .. h1 - 1 only (h1 < 0: all).
    bool Prepare(const Grid& g, const float* frequencies, int32_t count, float dt,
                 BroadbandPulse pulse, int threads, int32_t h0 = 0, int32_t h1 = -1);

    [[nodiscard]] int32_t Count() const { return count_; }
    [[nodiscard]] bool IsSample(int64_t m) const { return m % every_ == 0; }
    [[nodiscard]] float Drive(float t) const { return pulse_.At(t); }
    [[nodiscard]] int32_t Every() const { return every_; }

    // cos and sin of every plan frequency at step m (count floats each).
    void Twiddles(int64_t m, float* cw, float* sw) const;
    // Sums of one even plane i of the new level q (a sample step), and the
    // plane's share of the field energy into *energy.
    void AddPlane(const Grid& g, const float* q, int32_t i, const float* cw, const float* sw,
                  double* energy);
    // The calling thread, after the driver step of a sample step: the drive
    // voltage E, the driver's voltage V and current i.
    void AddDrive(float E, float V, float i, const float* cw, const float* sw);

    // Per-thread energy of the sample step just done.
    std::vector<double>& EnergyParts() { return energy_parts_; }
    // The parts' sum (and the parts then zero).
    double TakeEnergy();
    // The energy of the sample step for Decayed: the whole grid's, when the
    // parts are a slab's.
    void SetEnergy(double total);
    // After a sample step at time t (the calling thread): takes the step's
    // field energy and current; true once both stay below -80 dB of their
    // peaks for a period of the lowest frequency after the pulse.
    bool Decayed(float t, float current);
    // The field energy stopped being a finite number (Decayed then ends the run).
    [[nodiscard]] bool Unstable() const { return unstable_; }
    // Percent of the way to the decay, for progress reports.
    [[nodiscard]] int32_t DecayPercent() const { return decay_percent_; }

    // Frequency n's steady state for the sine of amplitude a: cos_h and
    // sin_h as the per-frequency quadrature leaves them for an averaging
    // window of one step pair (M = 1), and the impedance sums.
    void SteadyState(int32_t n, float a, float* cos_h, float* sin_h, ImpedanceSums& z) const;

private:
    int32_t count_ = 0;
    int32_t every_ = 1;
    int64_t nh_ = 0;
    int32_t h0_ = 0; // first half plane summed
    double dt_ = 0;
    std::vector<double> omega_;
    BroadbandPulse pulse_;
    AlignedArray<float> field_; // per half cell: count cos sums, then count sin sums
    std::vector<double> g_c_, g_s_, v_c_, v_s_, i_c_, i_s_;
    std::vector<double> energy_parts_;
    double energy_peak_ = 0, current_peak_ = 0;
    std::deque<std::pair<double, double>> window_; // energy, current^2 of the last period
    std::size_t window_size_ = 1;
    int32_t decay_percent_ = 0;
    bool unstable_ = false;
};

} // namespace tarvo
