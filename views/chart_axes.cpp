/*
 * Turns a frequency or phase range into QCustomPlot tick positions, minor ticks and labels, and
 * pads value and frequency ranges for autoscaling. FrequencyTicker::generate measures the axis
 * length and the width of each label in the axis font, then hands both to FrequencyTicks.
 * FrequencyTicks builds candidate label sets with DecadeValues or EvenValues, keeps the first set
 * whose labels do not overlap, and derives grid lines and minor ticks from the pixels per decade.
 * PhaseTicker only overrides the tick step and minor tick count. The range helpers are independent
 * of the tickers.
 */
#include "chart_axes.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace aurivo {

namespace {

constexpr double kLabelGap = 8;        // pixels between neighbouring labels
constexpr double kMinGridSpacing = 12; // grid lines closer than this are clutter
constexpr double kMinSubTickSpacing = 3;
constexpr double kFrequencyMargin = 0.03; // of the axis' decades, on each side
constexpr double kValueMargin = 0.06;     // of the value span, on each side

// The relative tolerance keeps values from pow that land a hair past an end, such as
// 1000.0000000001 against 1000, inside; it widens the range only when both ends are positive,
// which FrequencyTicks checks before calling.
bool Inside(double value, const QCPRange& range) {
    return value >= range.lower * (1 - 1e-9) && value <= range.upper * (1 + 1e-9);
}

// The tolerance is relative to value, so a value from pow matches the same value from step
// multiplication.
bool Contains(const QVector<double>& values, double value) {
    return std::any_of(values.begin(), values.end(),
                       [&](double v) { return std::abs(v - value) <= 1e-9 * value; });
}

// m * 10^d inside the range, for each mantissa m and every stride-th decade d.
QVector<double> DecadeValues(const QCPRange& range, std::initializer_list<int> mantissas,
                             int stride) {
    QVector<double> values;
    // Floor and ceil scan both partial end decades and Inside drops the extras: 30..2000 Hz scans
    // decades 1 to 4 and keeps 50, 100, 200, 500, 1000, 2000.
    const int first = int(std::floor(std::log10(range.lower)));
    const int last = int(std::ceil(std::log10(range.upper)));
    for (int decade = first; decade <= last; ++decade) {
        // Positive modulo so that decades below 1 Hz also keep only multiples of stride: decade -3
        // with stride 2 gives 1 and is skipped.
        if ((decade % stride + stride) % stride != 0) continue;
        for (int mantissa : mantissas) {
            const double value = mantissa * std::pow(10.0, decade);
            if (Inside(value, range)) values.push_back(value);
        }
    }
    return values;
}

QVector<double> EvenValues(const QCPRange& range, double step) {
    QVector<double> values;
    // The 1e-9 nudges keep an end that lies on a step up to rounding, such as 9.9999999999 steps,
    // from being dropped.
    const double first = std::ceil(range.lower / step - 1e-9);
    const double last = std::floor(range.upper / step + 1e-9);
    for (double k = first; k <= last; ++k) values.push_back(k * step);
    return values;
}

// The step after this one in 1, 2, 5, 10, 20, 50...
double NextNiceStep(double step) {
    // The epsilon keeps an exact power of ten whose log falls just short in its own decade; the
    // mantissa then rounds to 1, 2 or 5 and moves up: 20 gives 50, 50 gives 100.
    const double magnitude = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double mantissa = std::round(step / magnitude);
    return (mantissa < 2 ? 2 : mantissa < 5 ? 5 : 10) * magnitude;
}

} // namespace

QString FrequencyLabel(double hz) {
    // Six significant digits: 12500 gives "12.5k" and 999 stays "999".
    if (std::abs(hz) >= 1000) return QString::number(hz / 1000, 'g', 6) + "k";
    return QString::number(hz, 'g', 6);
}

AxisTicks FrequencyTicks(const QCPRange& range, int pixelLength,
                         const std::function<int(const QString&)>& labelWidth) {
    AxisTicks result;
    // No ticks at all where the logarithms would be undefined or there are no pixels.
    if (!std::isfinite(range.lower) || !std::isfinite(range.upper) || range.lower <= 0 ||
        range.upper <= range.lower || pixelLength <= 0)
        return result;
    const double logLower = std::log10(range.lower);
    const double perDecade = pixelLength / (std::log10(range.upper) - logLower);
    const auto pixel = [&](double value) { return (std::log10(value) - logLower) * perDecade; };
    // Rejects the set as soon as a label's left edge comes within kLabelGap of the previous right
    // edge; values must ascend, as both generators give them.
    const auto fits = [&](const QVector<double>& values) {
        double previousRight = -std::numeric_limits<double>::infinity();
        for (double value : values) {
            const double half = labelWidth(FrequencyLabel(value)) / 2.0;
            if (pixel(value) - half < previousRight + kLabelGap) return false;
            previousRight = pixel(value) + half;
        }
        return true;
    };

    const QVector<double> oneTwoFive = DecadeValues(range, {1, 2, 5}, 1);
    QVector<double> labelled;
    QVector<double> grid;
    bool even = false;
    // A narrow view such as 300..450 Hz holds no 1-2-5 value at all.
    if (oneTwoFive.size() < 3) {
        // Zoomed in below a few 1-2-5 steps: the finest even steps that fit.
        double step = std::pow(10.0, std::floor(std::log10(range.size() / 20)));
        // Starts at the power of ten below a twentieth of the span, 150 Hz giving 1, then coarsens
        // until labels fit or fewer than two remain.
        for (QVector<double> values = EvenValues(range, step); values.size() >= 2;
             step = NextNiceStep(step), values = EvenValues(range, step)) {
            if (fits(values)) {
                // The first fitting even set is used only if it has more labels than the 1-2-5
                // set; otherwise the decade levels decide.
                if (values.size() > oneTwoFive.size()) {
                    labelled = values;
                    even = true;
                }
                break;
            }
        }
    }
    if (!even) {
        // 1-2-5 per decade, then decades, then every second, third... decade.
        QVector<QVector<double>> levels{oneTwoFive};
        // For 20..20000 Hz, three decades plus one gives strides 1 to 4.
        const int decades = int(std::ceil(std::log10(range.upper) - logLower)) + 1;
        for (int stride = 1; stride <= decades; ++stride)
            levels.push_back(DecadeValues(range, {1}, stride));
        const auto firstFitting = [&](int atLeast) {
            for (const QVector<double>& level : levels)
                if (level.size() >= atLeast && fits(level)) return level;
            return QVector<double>();
        };
        // Two labels are preferred; one is accepted only when no level has two that fit, and none
        // leaves labelled empty.
        labelled = firstFitting(2);
        if (labelled.isEmpty()) labelled = firstFitting(1);
    }

    // The 1-to-2 gap is the narrowest in a 1-2-5 set: at 100 px per decade it is about 30 px, so
    // all 1-2-5 values become grid lines.
    if (even)
        grid = labelled;
    else if (perDecade * std::log10(2.0) >= kMinGridSpacing)
        grid = oneTwoFive;
    else if (perDecade >= kMinGridSpacing)
        grid = DecadeValues(range, {1}, 1);
    // Every label gets a grid line even where lines are otherwise too dense; the sort restores
    // ascending order after the appends.
    for (double value : labelled)
        if (!Contains(grid, value)) grid.push_back(value);
    std::sort(grid.begin(), grid.end());

    for (double value : grid) {
        result.ticks.push_back(value);
        // Empty strings keep labels index-aligned with ticks.
        result.labels.push_back(Contains(labelled, value) ? FrequencyLabel(value) : QString());
    }
    // The 9-to-10 gap is the narrowest, so minor ticks need about 66 px per decade.
    if (!even && perDecade * std::log10(10.0 / 9.0) >= kMinSubTickSpacing)
        for (double value : DecadeValues(range, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 1))
            if (!Contains(grid, value)) result.subTicks.push_back(value);
    return result;
}

namespace {

// Ticks are made before the layout runs, so after a resize the axis rect
// still has its old size; with fixed margins the viewport has the new one.
int AxisLength(QCPAxis* axis) {
    QCPAxisRect* rect = axis->axisRect();
    const bool horizontal = axis->orientation() == Qt::Horizontal;
    QCustomPlot* plot = axis->parentPlot();
    // The viewport gives the coming size only when the margins are fixed and the layout holds this
    // one rect.
    if (plot && !rect->autoMargins() && plot->plotLayout()->elementCount() == 1) {
        const QMargins margins = rect->margins();
        return horizontal ? plot->viewport().width() - margins.left() - margins.right()
                          : plot->viewport().height() - margins.top() - margins.bottom();
    }
    return horizontal ? rect->width() : rect->height();
}

} // namespace

void FrequencyTicker::generate(const QCPRange& range, const QLocale&, QChar, int,
                               QVector<double>& ticks, QVector<double>* subTicks,
                               QVector<QString>* tickLabels) {
    // Locale, format and precision are ignored; labels always come from FrequencyLabel.
    const QFontMetrics metrics(axis_->tickLabelFont());
    AxisTicks made = FrequencyTicks(range, AxisLength(axis_), [&](const QString& text) {
        return metrics.horizontalAdvance(text);
    });
    ticks = made.ticks;
    if (subTicks) *subTicks = made.subTicks;
    if (tickLabels) *tickLabels = made.labels;
}

double PhaseTicker::getTickStep(const QCPRange& range) {
    // Takes the smallest step with at most tickCount() intervals: 360 degrees with tickCount 5
    // rejects 45 (8) and takes 90 (4).
    for (double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 45.0, 90.0, 180.0})
        if (range.size() / step <= tickCount()) return step;
    return QCPAxisTicker::getTickStep(range);
}

int PhaseTicker::getSubTickCount(double tickStep) {
    // Minor ticks every 15 degrees on a turn, every 5 or 10 on a narrower band.
    const int step = int(std::lround(tickStep));
    // Counts are of minor ticks between majors: 90 with 5 gives one every 15 degrees, 180 with 5
    // every 30, 45 with 2 every 15.
    switch (step) {
    case 90:
    case 180:
        return 5;
    case 15:
    case 30:
    case 45:
        return 2;
    case 1:
    case 5:
    case 10:
        return 4;
    case 2:
        return 1;
    // lround lets 89.999 match 90; steps from the fallback use the base count.
    default:
        return QCPAxisTicker::getSubTickCount(tickStep);
    }
}

QCPRange PaddedRange(const QCPRange& values) {
    if (values.size() <= 0) return QCPRange(values.lower - 1, values.upper + 1);
    // 0..50 gives -3..53.
    const double margin = values.size() * kValueMargin;
    return QCPRange(values.lower - margin, values.upper + margin);
}

QCPRange FrequencyAxisRange(const QCPRange& base, const std::optional<QCPRange>& points) {
    if (!points) return base;
    const double lower = std::min(base.lower, points->lower);
    const double upper = std::max(base.upper, points->upper);
    // A lone point at one frequency still gets a visible band.
    const double decades = std::log10(upper / lower);
    // Over three decades the factor is 10^0.09, about 1.23; a single frequency with no span gets
    // 10^0.1.
    const double margin = std::pow(10.0, decades > 0 ? decades * kFrequencyMargin : 0.1);
    // Only the points are padded, so the result never shrinks base and widens only where a padded
    // point passes an end.
    return QCPRange(std::min(base.lower, points->lower / margin),
                    std::max(base.upper, points->upper * margin));
}

} // namespace aurivo
