// Excursion from the impedance against the solver's own driver, and the
// group delay of a known delay.
#include "driver_model.h"
#include "driver_response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace aurivo {
namespace {

constexpr double kPi = 3.141592653589793;

// The sample driver's values as the solver derives them.
DriverParameters SampleDriver(float Le) {
    DriverParameters d{};
    d.Re = 4.5f;
    d.Sd = 0.049f;
    d.Fs = 23;
    d.Vas = 235;
    d.Qes = 0.5f;
    d.Qms = 5.1f;
    d.Le = Le;
    uint8_t stop = 0;
    tarvo::Reporter reporter(nullptr, &stop);
    tarvo::DeriveFromTS(d, reporter);
    return d;
}

TEST(DriverResponse, ExcursionFromTheImpedanceMatchesTheSolversDriver) {
    // The solver's driver step in free air at the job's drive, run into its
    // steady state: its peak displacement against the one the formula
    // derives from the impedance of the same run.
    struct Case {
        float frequency, Le, Rg;
    };
    for (const Case& c : {Case{40, 0, 0}, Case{23, 0.001f, 0}, Case{200, 0.0005f, 1.5f}}) {
        const DriverParameters d = SampleDriver(c.Le);
        Task job{};
        job.Eo = 2.83f;
        job.Rg = c.Rg;
        const float dt = 1e-5f;
        const tarvo::DriverConstants k{d.Re,  job.Rg, d.Le, d.BL,  d.Mms, d.Cms,
                                       d.Rms, d.Sd,   1.0f, 0.01f, dt};
        tarvo::DriverState state;
        tarvo::ImpedanceSums sums;
        const float w = 2 * float(kPi) * c.frequency;
        const int period = int(std::lround(1 / (c.frequency * dt)));
        const int settle = 3 * int(1 / (dt * 2 * kPi * 0.5 * d.Fs / 5.1)); // a few decays
        double peak = 0;
        for (int m = 0; m < settle + 4 * period; ++m) {
            const float t = float(m) * dt;
            tarvo::ImpedanceSums unused;
            tarvo::DriverDynamics(k, std::sin(w * t) * 1.41f * job.Eo, std::cos(w * t),
                                  std::sin(w * t), state, m < settle ? unused : sums);
            if (m >= settle) peak = std::max(peak, double(std::fabs(state.x)));
        }
        float zMagnitude = 0, zPhase = 0;
        tarvo::ImpedanceFromSums(sums, zMagnitude, zPhase);
        const double x = PeakExcursion(d, job, c.frequency, zMagnitude, zPhase);
        EXPECT_GT(peak, 1e-5); // tenths of a millimetre and more
        EXPECT_NEAR(x, peak, 0.02 * peak) << c.frequency << " Hz, |Z| " << zMagnitude;
    }
    EXPECT_EQ(PeakExcursion(SampleDriver(0), Task{}, 0, 8, 0), 0);
}

TEST(DriverResponse, GroupDelayOfAPureDelay) {
    // 1.7 ms on a logarithmic plan, phase wrapped into +-180 degrees as
    // stored: the delay everywhere, the ends included.
    const double delay = 0.0017;
    std::vector<double> f, phase;
    for (double v = 20; v < 2000; v *= 1.141) {
        f.push_back(v);
        phase.push_back(std::remainder(-360 * v * delay, 360));
    }
    const std::vector<double> g = GroupDelay(f, phase);
    ASSERT_EQ(g.size(), f.size());
    for (double v : g) EXPECT_NEAR(v, delay, 1e-9);
    EXPECT_TRUE(GroupDelay({100}, {0}).empty());
}

} // namespace
} // namespace aurivo
