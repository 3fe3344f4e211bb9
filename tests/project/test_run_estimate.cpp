// The estimate a run shows before it starts.
#include "run_estimate.h"
#include "tarvo_project.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace aurivo {
namespace {

// Sets an environment variable for the test's length.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value != nullptr)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// With the trace on the solver pauses after each of its 22 set-up lines in
// every simulation; a default project (26 frequencies, trace on) waits
// nearly two minutes for them while it computes for a few seconds.
TEST(RunEstimate, CountsTheTracePausesOfEverySimulation) {
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    const ScopedEnv home("XDG_CACHE_HOME", cache.path().toLocal8Bit().constData());
    RecordSpeed(2e9, 1.0);
    const TTarvoProject p;
    const auto frequencies =
        double(FrequencyPlan(p.FreqMin, p.FreqMax, p.FreqStep, kMaxPlanFrequencies).size());
    ASSERT_EQ(frequencies, 26);
    {
        const ScopedEnv pausing("TARVO_SKIP_PAUSES", nullptr);
        const RunEstimate quiet = EstimateRun(p, false, false);
        const RunEstimate traced = EstimateRun(p, false, true);
        EXPECT_EQ(quiet.pauses, 0);
        EXPECT_DOUBLE_EQ(traced.pauses, frequencies * kTracePauseSeconds);
        EXPECT_DOUBLE_EQ(traced.seconds, quiet.seconds + traced.pauses);
        EXPECT_NE(EstimateText(traced).find("; the trace adds 1:54 of pauses"), std::string::npos)
            << EstimateText(traced);
        EXPECT_EQ(EstimateText(quiet).find("pauses"), std::string::npos);
        const RunEstimate broadband = EstimateRun(p, true, true);
        EXPECT_DOUBLE_EQ(broadband.pauses, double(broadband.passes) * kTracePauseSeconds);
    }
    const ScopedEnv skipping("TARVO_SKIP_PAUSES", "1");
    EXPECT_EQ(EstimateRun(p, false, true).pauses, 0);
}

} // namespace
} // namespace aurivo
