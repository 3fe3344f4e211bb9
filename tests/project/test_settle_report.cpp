// The line after a run that names the results that had not settled.
#include "settle_report.h"
#include "tarvo_project.h"

#include "results_test_util.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace aurivo {
namespace {

// A change left empty stands for a result whose settling was not measured.
struct Point {
    float frequency;
    std::optional<float> change;
};

// Builds a 10 x 10 x 10 project that keeps no field data, sets its time window to `window` (0.06 s
// by default), adds one result per point with the same uniform fields and that point's change, and
// returns SettleSummary's text.
std::string Summary(const std::vector<Point>& points, float window = 0.06f) {
    TTarvoProject p;
    p.SetDimensions(10, 10, 10);
    p.DataMode = kDataModeNone;
    p.Job.time_stop = window;
    const test::Fields fields(10, 10, 10, 1.0f);
    for (const Point& point : points)
        p.AddResult(fields.pressure.data(), fields.spl.data(), fields.phase.data(), point.frequency,
                    8, 0, std::nullopt, point.change);
    return SettleSummary(p);
}

TEST(SettleReport, NamesWhatHadNotSettledAndWhatToDo) {
    // An infinite change counts as not settled, as the last two cases expect.
    constexpr float kShort = std::numeric_limits<float>::infinity();
    const struct {
        std::vector<Point> points;
        std::string says;
    } cases[] = {
        {{{100, 0.001f}, {200, 0.0f}}, ""},
        // Not measured (a broadband run, an older file): nothing is claimed.
        {{{20, std::nullopt}, {40, std::nullopt}}, ""},
        {{{30, 0.05f}, {40, 0.03f}, {50, 0.01f}},
         "2 of 3 frequencies had not settled (below 50.0 Hz): lengthen the window to 0.2 s or "
         "use Broadband"},
        {{{30, 0.01f}, {40, 0.03f}, {50, 0.01f}, {60, 0.025f}},
         "2 of 4 frequencies had not settled (at 40.0, 60.0 Hz)"},
        {{{20, kShort}, {400, 0.001f}},
         "1 of 2 frequencies had not settled (below 400.0 Hz): use Broadband (per frequency the "
         "window would have to be about 2.5 s)"},
        {{{20, kShort}}, "1 of 1 frequency had not settled (at 20.0 Hz)"},
    };
    for (const auto& c : cases) {
        const std::string summary = Summary(c.points);
        // Only as much of the summary as the expected text's length is compared, so any text after
        // it is allowed; an empty expectation needs an exactly empty summary.
        if (c.says.empty())
            EXPECT_EQ(summary, "");
        else
            EXPECT_EQ(summary.substr(0, c.says.size()), c.says) << summary;
    }
}

} // namespace
} // namespace aurivo
