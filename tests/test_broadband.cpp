// Broadband runs against the per-frequency mode's steady state: the same
// room, the same drive level, the per-frequency window late enough that the
// transients have died away.
#include "sample_room.h"
#include "vorda.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// A small room (the sample's driver and baffle) and windows of whole periods,
// so the per-frequency quadrature is exact too; the shipped examples are
// compared at every frequency by the validation script.
TEST(Broadband, AgreesWithTheSteadyStateOfThePerFrequencyMode) {
    const Room r = aurivo::sample::Scaled(50, 40, 36);
    const std::vector<float> plan = {60.0f, 200.0f};
    int32_t ended = 0;
    float seconds = 0;
    const std::vector<Fields> bb = Broadband(r, plan, ended, seconds);
    EXPECT_EQ(ended, 1); // the response decayed before the cap
    EXPECT_GT(seconds, 0.0f);
    const int64_t mic = (int64_t{4} * (r.X2 / 2) + r.X2 / 4) * (r.X3 / 2) + r.X3 / 4;
    for (std::size_t n = 0; n < plan.size(); ++n) {
        const Fields pf = PerFrequency(r, plan[n], 0.20f, 0.30f);
        EXPECT_NEAR(bb[n].spl[mic], pf.spl[mic], 0.1f) << plan[n];
        EXPECT_NEAR(PhaseDifference(bb[n].phase[mic], pf.phase[mic]), 0.0f, 1.0f) << plan[n];
        EXPECT_NEAR(bb[n].z / pf.z, 1.0f, 0.02f) << plan[n];
        EXPECT_NEAR(PhaseDifference(bb[n].z_phase, pf.z_phase), 0.0f, 1.0f) << plan[n];
        std::vector<float> diff(pf.spl.size());
        for (std::size_t h = 0; h < diff.size(); ++h) diff[h] = std::fabs(bb[n].spl[h] - pf.spl[h]);
        std::nth_element(diff.begin(), diff.begin() + long(diff.size() / 2), diff.end());
        EXPECT_LT(diff[diff.size() / 2], 0.1f) << plan[n];
    }
}

int32_t TARVO_CALL Count(void* user, int32_t, float, const float*, const float*, const float*,
                         float, float) {
    ++*static_cast<int*>(user);
    return 0;
}

void TARVO_CALL StopAtFirstProgress(int32_t*, int32_t* kind, const char*, uint8_t* stop) {
    if (*kind == TARVO_MSG_PROGRESS) *stop = 1;
}

TEST(Broadband, RefusesPlansItCannotRunAndAStopDeliversNothing) {
    const Room r = aurivo::sample::Scaled(50, 40, 36);
    tarvo::Vorda v;
    Prepare(v, r, 0.0f, 0.01f, 100.0f);
    int delivered = 0;
    int32_t ended = -1;
    float seconds = -1;
    const float nan = std::nanf("");
    const struct {
        std::vector<float> plan;
        float cap;
    } refused[] = {{{}, 0}, {{100, -5}, 0}, {{100, nan}, 0}, {{100}, -1}, {{100}, nan}};
    for (const auto& c : refused) {
        EXPECT_EQ(v.StartBroadband(c.plan.data(), int32_t(c.plan.size()), c.cap, Count, &delivered,
                                   &ended, &seconds),
                  -1);
        EXPECT_EQ(ended, 0);
    }
    EXPECT_EQ(v.StartBroadband(nullptr, 1, 0, Count, &delivered, &ended, &seconds), -1);
    const float plan[] = {100.0f, 200.0f};
    EXPECT_EQ(v.StartBroadband(plan, 2, 0, nullptr, &delivered, &ended, &seconds), -1);

    v.SetOnChangeState(StopAtFirstProgress);
    EXPECT_EQ(v.StartBroadband(plan, 2, 0, Count, &delivered, &ended, &seconds), 0);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(delivered, 0);

    // A cap shorter than the decay ends the run there, with results.
    v.SetOnChangeState(nullptr);
    ASSERT_EQ(v.ResetSolver(), 0);
    EXPECT_EQ(v.StartBroadband(plan, 2, 0.01f, Count, &delivered, &ended, &seconds), 0);
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(delivered, 2);
    EXPECT_NEAR(seconds, 0.01f, 0.0001f);
}

// The first progress message of a broadband run comes right after a point
// where the team met (the sample step before it). A stop there must reach
// every thread: one still leaving that meeting once took the stop for the
// meeting's own end and left the others waiting for ever. The threads'
// timing varies, hence the repetitions.
TEST(Broadband, AStopRightAfterTheTeamMetEndsEveryThread) {
    const Room r = aurivo::sample::Scaled(50, 40, 36);
    tarvo::Vorda v;
    Prepare(v, r, 0.0f, 0.01f, 100.0f);
    v.SetOnChangeState(StopAtFirstProgress);
    const float plan[] = {100.0f, 200.0f};
    for (int32_t threads : {2, 3, 4}) {
        ASSERT_EQ(v.SetThreads(threads), 0);
        for (int n = 0; n < 50; ++n) {
            int delivered = 0;
            int32_t ended = -1;
            float seconds = -1;
            ASSERT_EQ(v.ResetSolver(), 0);
            ASSERT_EQ(v.StartBroadband(plan, 2, 0, Count, &delivered, &ended, &seconds), 0);
            ASSERT_EQ(ended, 0) << threads << " threads";
            ASSERT_EQ(delivered, 0);
        }
    }
}

// A room in which the scheme does not stay stable (the baffle a cell or two
// from the faces): both modes say so instead of returning NaNs as results.
TEST(Broadband, AnUnstableRunIsAnErrorInBothModes) {
    const Room r = aurivo::sample::Scaled(40, 34, 30);
    tarvo::Vorda v;
    Prepare(v, r, 0.0f, 0.05f, 100.0f);
    std::vector<float> pressure(static_cast<std::size_t>(r.cells()));
    std::vector<float> spl(static_cast<std::size_t>(r.half_cells())), phase(spl.size());
    EXPECT_EQ(v.StartSimulation(pressure.data(), spl.data(), phase.data()), -1);
    char text[TARVO_TEXT_SIZE] = {};
    v.GetErrorText(text);
    EXPECT_STREQ(text, tarvo::kUnstable);

    ASSERT_EQ(v.ResetSolver(), 0);
    int delivered = 0;
    int32_t ended = 0;
    float seconds = 0;
    const float plan[] = {100.0f, 200.0f};
    EXPECT_EQ(v.StartBroadband(plan, 2, 0, Count, &delivered, &ended, &seconds), -1);
    EXPECT_EQ(delivered, 0);
    EXPECT_LT(seconds, 0.5f); // ended when it went wrong, not at the cap
    v.GetErrorText(text);
    EXPECT_STREQ(text, tarvo::kUnstable);
}

} // namespace
