/*
 * Turns a stored impedance point and a phase series into physical quantities. PeakExcursion
 * rebuilds the current and the diaphragm velocity from |Z| and arg Z. GroupDelay unwraps the phase
 * with UnwrappedPhase and then differentiates it against angular frequency.
 */
#include "driver_response.h"

#include <cmath>
#include <complex>

namespace aurivo {
namespace {
constexpr double kPi = 3.141592653589793;
} // namespace

double PeakExcursion(const DriverParameters& d, const Task& job, double frequency,
                     double zMagnitude, double zPhaseDegrees) {
    const double w = 2 * kPi * frequency;
    // The negated comparisons also send a NaN frequency or Bl to 0.
    if (!(w > 0) || !(std::fabs(double{d.BL}) > 0)) return 0;
    const std::complex<double> Z = std::polar(zMagnitude, zPhaseDegrees * kPi / 180);
    const std::complex<double> Ze(d.Re, w * d.Le);
    // The drive amplitude the solver applies: 1.41 Eo, as a float like the run.
    const double E = double(1.41f * job.Eo);
    const std::complex<double> I = E / (Z + double{job.Rg});
    const std::complex<double> u = (E - (double{job.Rg} + Ze) * I) / double{d.BL};
    return std::abs(u) / w;
}

double UnwrappedPhase(double previousDegrees, double phaseDegrees) {
    // Example: previous 170 and phase -175 give -175 + 360 * round(345 / 360) = 185.
    return phaseDegrees + 360 * std::round((previousDegrees - phaseDegrees) / 360);
}

std::vector<double> GroupDelay(const std::vector<double>& f, const std::vector<double>& phase) {
    const std::size_t n = std::min(f.size(), phase.size());
    if (n < 2) return {};
    std::vector<double> unwrapped(n);
    double previous = phase[0];
    for (std::size_t i = 0; i < n; ++i) {
        previous = UnwrappedPhase(previous, phase[i]);
        unwrapped[i] = previous * kPi / 180;
    }
    std::vector<double> delay(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Indices a and b straddle i. At the ends they collapse to one side, so i = 0 uses points
        // 0 and 1.
        const std::size_t a = i == 0 ? 0 : i - 1;
        const std::size_t b = i + 1 == n ? n - 1 : i + 1;
        const double dw = 2 * kPi * (f[b] - f[a]);
        // Repeated frequencies give dw = 0, and the delay there is 0 rather than a division by
        // zero.
        delay[i] = dw != 0 ? -(unwrapped[b] - unwrapped[a]) / dw : 0;
    }
    return delay;
}

} // namespace aurivo
