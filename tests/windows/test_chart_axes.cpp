// Axes of the result charts: frequency labels and their thinning, and the
// phase axis steps.
#include "chart_axes.h"

#include <gtest/gtest.h>

#include <QStringList>

using aurivo::FrequencyLabel;
using aurivo::FrequencyTicks;

namespace {

// A fixed width per character keeps the expected labels independent of fonts.
int SevenPerChar(const QString& text) {
    // For example, "2.5k" measures 28 pixels and "100" measures 21.
    return 7 * int(text.size());
}

// Joins only the non-empty labels with spaces. A tick may have an empty label when thinning hides
// its text, and the row tables list only the texts that are shown.
QString Labels(const aurivo::AxisTicks& ticks) {
    QStringList shown;
    for (const QString& label : ticks.labels)
        if (!label.isEmpty()) shown << label;
    return shown.join(' ');
}

// Values below 1000 keep their plain decimal form, including fractions such as 0.5. From 1000 up
// they are divided by 1000 and get a "k" suffix, so 12500 becomes "12.5k" and 1000 becomes "1k".
TEST(ChartAxes, FrequencyLabelsUseKilohertzFromOneThousand) {
    const std::pair<double, const char*> cases[] = {
        {20, "20"},       {999, "999"},     {1000, "1k"}, {2500, "2.5k"},
        {12500, "12.5k"}, {100000, "100k"}, {0.5, "0.5"}};
    for (const auto& [hz, text] : cases) EXPECT_EQ(FrequencyLabel(hz), text) << hz;
}

TEST(ChartAxes, FrequencyTicksThinFromOneTwoFiveToDecadesAndStepEvenlyWhenZoomedIn) {
    struct Case {
        double lower, upper;
        int pixels;
        const char* labels;
    };
    // Each row gives the visible range, the axis length in pixels and the labels expected to show.
    // In the 180..600 row only 200 and 500 of the 1-2-5 values fall inside, so the labels step
    // evenly by 100 instead. The 95..105 row is so narrow that it steps by 1.
    const Case cases[] = {
        {18, 600, 346, "20 50 100 200 500"},
        {10, 1000, 346, "10 20 50 100 200 500 1k"},
        {900, 12000, 346, "1k 2k 5k 10k"},
        {10, 100000, 346, "10 100 1k 10k 100k"}, // 1-2-5 would overlap
        {10, 100000, 80, "100 10k"},             // every second decade
        {180, 600, 346, "200 300 400 500 600"},  // only two 1-2-5 values inside
        {95, 105, 346, "95 96 97 98 99 100 101 102 103 104 105"},
    };
    for (const Case& c : cases) {
        // Puts the row's range and width into every failure message, so a failing row can be told
        // apart from the others in the loop.
        SCOPED_TRACE(
            QString("%1..%2 in %3 px").arg(c.lower).arg(c.upper).arg(c.pixels).toStdString());
        const aurivo::AxisTicks ticks =
            FrequencyTicks(QCPRange(c.lower, c.upper), c.pixels, SevenPerChar);
        EXPECT_EQ(Labels(ticks), c.labels);
        // The ticks and labels are parallel vectors, so label i belongs to tick i.
        ASSERT_EQ(ticks.labels.size(), ticks.ticks.size());
        EXPECT_TRUE(std::is_sorted(ticks.ticks.begin(), ticks.ticks.end()));
        for (double tick : ticks.ticks) {
            // The relative slack of 1e-9 lets a tick that sits on a bound pass even when the
            // computation gives, for example, 599.9999999 for 600.
            EXPECT_GE(tick, c.lower * (1 - 1e-9));
            EXPECT_LE(tick, c.upper * (1 + 1e-9));
        }
        // A sub tick must never land on a main tick position.
        for (double sub : ticks.subTicks) EXPECT_FALSE(ticks.ticks.contains(sub));
    }
    // Nothing a log axis cannot show.
    for (const QCPRange& bad : {QCPRange(0, 100), QCPRange(-5, 100), QCPRange(100, 100)})
        EXPECT_TRUE(FrequencyTicks(bad, 346, SevenPerChar).ticks.isEmpty());
    // A zero pixel length gives no ticks either, even for a valid range.
    EXPECT_TRUE(FrequencyTicks(QCPRange(10, 1000), 0, SevenPerChar).ticks.isEmpty());
}

// The step is chosen by the width of the range: 396 degrees gives 90, 95 gives 30 and 21 gives 5.
// Only multiples of the step that lie inside the range are kept, so -100..-5 stops at -30 and
// leaves out 0.
TEST(ChartAxes, PhaseStepsDivideAHalfTurn) {
    struct Case {
        QCPRange range;
        QVector<double> ticks;
    };
    const Case cases[] = {
        {QCPRange(-198, 198), {-180, -90, 0, 90, 180}},
        {QCPRange(-100, -5), {-90, -60, -30}},
        {QCPRange(-12, 9), {-10, -5, 0, 5}},
    };
    aurivo::PhaseTicker ticker;
    for (const Case& c : cases) {
        QVector<double> ticks, subTicks;
        QVector<QString> labels;
        // The same ticker object is reused for every row, so anything left over from one range
        // would show up in the next.
        ticker.generate(c.range, QLocale::c(), 'f', 0, ticks, &subTicks, &labels);
        EXPECT_EQ(ticks, c.ticks) << c.range.lower << ".." << c.range.upper;
    }
}

} // namespace
