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
    if (!(w > 0) || !(std::fabs(double{d.BL}) > 0)) return 0;
    const std::complex<double> Z = std::polar(zMagnitude, zPhaseDegrees * kPi / 180);
    const std::complex<double> Ze(d.Re, w * d.Le);
    // The drive amplitude the solver applies: 1.41 Eo, as a float like the run.
    const double E = double(1.41f * job.Eo);
    const std::complex<double> I = E / (Z + double{job.Rg});
    const std::complex<double> u = (E - (double{job.Rg} + Ze) * I) / double{d.BL};
    return std::abs(u) / w;
}

std::vector<double> GroupDelay(const std::vector<double>& f, const std::vector<double>& phase) {
    const std::size_t n = std::min(f.size(), phase.size());
    if (n < 2) return {};
    std::vector<double> unwrapped(n);
    unwrapped[0] = phase[0] * kPi / 180;
    for (std::size_t i = 1; i < n; ++i) {
        double step = (phase[i] - phase[i - 1]) * kPi / 180;
        step -= 2 * kPi * std::round(step / (2 * kPi));
        unwrapped[i] = unwrapped[i - 1] + step;
    }
    std::vector<double> delay(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t a = i == 0 ? 0 : i - 1;
        const std::size_t b = i + 1 == n ? n - 1 : i + 1;
        const double dw = 2 * kPi * (f[b] - f[a]);
        delay[i] = dw != 0 ? -(unwrapped[b] - unwrapped[a]) / dw : 0;
    }
    return delay;
}

} // namespace aurivo
