// Broadband runs against the per-frequency mode's steady state: the same
// room, the same drive level, the per-frequency window late enough that the
// transients have died away.
#include "sample_room.h"
#include "vorda.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using aurivo::sample::Room;

struct Fields {
    std::vector<float> pressure, spl, phase;
    float z = 0, z_phase = 0;
};

void Prepare(tarvo::Vorda& v, const Room& r, float start, float stop, float frequency) {
    ASSERT_TRUE(aurivo::sample::Configure(&v, r));
    ASSERT_EQ(v.ResetSolver(), 0);
    v.SetTask(start, stop, frequency, r.Eo, r.Rg, 0, 1000,
              aurivo::sample::Switches(true, true, true));
}

Fields PerFrequency(const Room& r, float frequency, float start, float stop) {
    tarvo::Vorda v;
    Prepare(v, r, start, stop, frequency);
    Fields f;
    f.pressure.resize(static_cast<std::size_t>(r.cells()));
    f.spl.resize(static_cast<std::size_t>(r.half_cells()));
    f.phase.resize(static_cast<std::size_t>(r.half_cells()));
    EXPECT_EQ(v.StartSimulation(f.pressure.data(), f.spl.data(), f.phase.data()), 0);
    v.GetImpedance(&f.z, &f.z_phase);
    return f;
}

std::vector<Fields> Broadband(const Room& r, const std::vector<float>& plan, int32_t& ended,
                              float& seconds) {
    tarvo::Vorda v;
    Prepare(v, r, r.time_start, r.time_stop, plan[0]);
    std::vector<Fields> out(plan.size());
    const auto deliver = [](void* user, int32_t n, float, const float* pressure, const float* spl,
                            const float* phase, float z, float z_phase) -> int32_t {
        auto& results = *static_cast<std::vector<Fields>*>(user);
        const std::size_t nh = results[0].spl.size();
        Fields& f = results[static_cast<std::size_t>(n)];
        f.pressure.assign(pressure, pressure + nh);
        f.spl.assign(spl, spl + nh);
        f.phase.assign(phase, phase + nh);
        f.z = z;
        f.z_phase = z_phase;
        return 0;
    };
    for (Fields& f : out) f.spl.resize(static_cast<std::size_t>(r.half_cells()));
    EXPECT_EQ(
        v.StartBroadband(plan.data(), int32_t(plan.size()), 0, deliver, &out, &ended, &seconds), 0);
    return out;
}

float PhaseDifference(float a, float b) {
    float d = std::fmod(a - b, 360.0f);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

TEST(Broadband, AgreesWithTheSteadyStateOfThePerFrequencyMode) {
    const Room r;
    const std::vector<float> plan = {40.0f, 120.0f, 300.0f};
    int32_t ended = 0;
    float seconds = 0;
    const std::vector<Fields> bb = Broadband(r, plan, ended, seconds);
    std::printf("broadband: ended %d after %.3f s\n", ended, double(seconds));
    const int64_t mic = (int64_t{10} * (r.X2 / 2) + 15) * (r.X3 / 2) + 12;
    for (std::size_t n = 0; n < plan.size(); ++n) {
        const Fields pf = PerFrequency(r, plan[n], 0.30f, 0.40f);
        std::printf(
            "%6.1f Hz: SPL %.2f / %.2f dB, phase %.1f / %.1f, Z %.3f / %.3f ohm, %.1f / %.1f deg\n",
            double(plan[n]), double(bb[n].spl[mic]), double(pf.spl[mic]), double(bb[n].phase[mic]),
            double(pf.phase[mic]), double(bb[n].z), double(pf.z), double(bb[n].z_phase),
            double(pf.z_phase));
        EXPECT_NEAR(bb[n].spl[mic], pf.spl[mic], 0.5f);
        EXPECT_NEAR(PhaseDifference(bb[n].phase[mic], pf.phase[mic]), 0.0f, 5.0f);
        EXPECT_NEAR(bb[n].z / pf.z, 1.0f, 0.02f);
        std::vector<float> diff(pf.spl.size());
        for (std::size_t h = 0; h < diff.size(); ++h) diff[h] = std::fabs(bb[n].spl[h] - pf.spl[h]);
        std::nth_element(diff.begin(), diff.begin() + long(diff.size() / 2), diff.end());
        EXPECT_LT(diff[diff.size() / 2], 0.5f);
    }
}

} // namespace
