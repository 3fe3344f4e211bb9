// Axes of the result charts: the logarithmic frequency axis with 1-2-5 labels
// that thin out before they overlap, the phase axis stepped in degrees that
// divide a half turn, and the autoscaled ranges that keep every point inside.
#pragma once

#include <qcustomplot.h>

#include <functional>
#include <optional>

namespace aurivo {

// "20", "500", "1k", "2.5k", "12.5k": kilohertz from 1000 Hz up.
QString FrequencyLabel(double hz);

struct AxisTicks {
    QVector<double> ticks;
    QVector<double> subTicks;
    QVector<QString> labels; // one per tick; empty where a label would not fit
};

// Ticks of a logarithmic frequency axis pixelLength pixels long; labelWidth
// measures a label in pixels. Labels are 1-2-5 per decade while they fit,
// then decades, then every n-th decade; a range too narrow for two of them
// gets evenly stepped labels instead.
AxisTicks FrequencyTicks(const QCPRange& range, int pixelLength,
                         const std::function<int(const QString&)>& labelWidth);

// The ticker of a frequency axis: measures its own labels in the axis font.
class FrequencyTicker : public QCPAxisTicker {
public:
    explicit FrequencyTicker(QCPAxis* axis) : axis_(axis) {}
    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks,
                  QVector<QString>* tickLabels) override;

private:
    QCPAxis* axis_; // owns this ticker
};

// Steps of 1, 2, 5, 10, 15, 30, 45, 90 or 180 degrees, so that a full turn
// reads -180, -90, 0, 90, 180 and a narrow band still gets a few labels.
class PhaseTicker : public QCPAxisTicker {
protected:
    double getTickStep(const QCPRange& range) override;
    int getSubTickCount(double tickStep) override;
};

// The value range of a curve with a margin on both sides; a flat curve gets a
// band of one unit either way.
QCPRange PaddedRange(const QCPRange& values);

// The frequency axis range: base (the project's range, or what the axis
// shows), widened with a margin wherever a point lies at or beyond its ends.
QCPRange FrequencyAxisRange(const QCPRange& base, const std::optional<QCPRange>& points);

} // namespace aurivo
