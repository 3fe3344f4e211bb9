// The look of the graph window's charts: axis fonts, titles and colours, a
// ticker with a fixed count of minor ticks, the series' pens and markers, the
// legend's style, and the framing of every point.
#pragma once

#include <qcustomplot.h>

#include <array>

namespace aurivo {

// Colours the axis line, its ticks, tick labels and title.
void ColourAxis(QCPAxis* axis, const QColor& colour);
// The axis title and the chart font, whole numbers, the given paddings.
void StyleAxis(QCPAxis* axis, const QString& title, int tickLabelPadding, int labelPadding);

// A linear ticker with a fixed number of minor ticks between major ones.
class SubTicker : public QCPAxisTicker {
public:
    explicit SubTicker(int subTicks) : subTicks_(subTicks) {}

protected:
    int getSubTickCount(double) override { return subTicks_; }

private:
    int subTicks_;
};

// A line with circle markers on the frequency axis and `valueAxis`.
QCPGraph* AddSeries(QCustomPlot* plot, QCPAxis* valueAxis, const QString& name,
                    const QColor& colour);
// One row into both series of a chart: column 2 on the left axis, column 3
// on the phase axis.
void AddRow(QCustomPlot* plot, const std::array<double, 3>& row);
// Frames every point of the chart with a margin: the frequency axis from
// base outwards, each value axis around its own curve.
void FitAxes(QCustomPlot* plot, const QCPRange& base);

// The legend in one row without box (chart_layout places it).
void StyleLegend(QCustomPlot* plot);

} // namespace aurivo
