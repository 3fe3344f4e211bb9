#include "chart_style.h"

#include "chart_axes.h"

#include <optional>

namespace aurivo {

namespace {

QFont AxisFont() {
    QFont font("Arial");
    font.setPixelSize(11);
    font.setBold(true);
    return font;
}

} // namespace

void ColourAxis(QCPAxis* axis, const QColor& colour) {
    QPen pen = axis->basePen();
    pen.setColor(colour);
    axis->setBasePen(pen);
    axis->setTickPen(pen);
    axis->setSubTickPen(pen);
    axis->setTickLabelColor(colour);
    axis->setLabelColor(colour);
}

void StyleAxis(QCPAxis* axis, const QString& title, int tickLabelPadding, int labelPadding) {
    axis->setLabel(title);
    axis->setNumberFormat("f");
    axis->setNumberPrecision(0);
    axis->setTickLabelFont(AxisFont());
    axis->setLabelFont(AxisFont());
    axis->setTickLabelPadding(tickLabelPadding);
    axis->setLabelPadding(labelPadding);
}

QCPGraph* AddSeries(QCustomPlot* plot, QCPAxis* valueAxis, const QString& name,
                    const QColor& colour) {
    QCPGraph* graph = plot->addGraph(plot->xAxis, valueAxis);
    graph->setName(name);
    graph->setLineStyle(QCPGraph::lsLine);
    graph->setPen(QPen(colour, 2));
    // Filled: a ring marks a result that had not settled.
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, 5));
    return graph;
}

// One row into both series of a chart: column 2 on the left axis, column 3
// on the phase axis. Rows come in result order, which a plan makes
// ascending; adding by key keeps a hand-edited list drawable too.
void AddRow(QCustomPlot* plot, const std::array<double, 3>& row) {
    plot->graph(0)->addData(row[0], row[1]);
    plot->graph(1)->addData(row[0], row[2]);
}

// Frames every point of the chart with a margin: the frequency axis from
// base outwards, each value axis around its own curve.
void FitAxes(QCustomPlot* plot, const QCPRange& base) {
    bool found = false;
    const QCPRange keys = plot->graph(0)->getKeyRange(found, QCP::sdPositive);
    plot->xAxis->setRange(FrequencyAxisRange(base, found ? std::optional(keys) : std::nullopt));
    for (int g = 0; g < plot->graphCount(); ++g) {
        // Marks over a curve's points (no line of their own) frame nothing.
        if (plot->graph(g)->lineStyle() == QCPGraph::lsNone) continue;
        const QCPRange values = plot->graph(g)->getValueRange(found);
        if (found) plot->graph(g)->valueAxis()->setRange(PaddedRange(values));
    }
}

void StyleLegend(QCustomPlot* plot) {
    QCPLegend* legend = plot->legend;
    legend->setVisible(true);
    QFont font("Arial");
    font.setPixelSize(10);
    legend->setFont(font);
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst); // one row
    legend->setColumnSpacing(10);
    legend->setIconSize(18, 8);
    legend->setMargins(QMargins(4, 1, 4, 1));
    legend->setBrush(Qt::NoBrush);
    legend->setBorderPen(Qt::NoPen);
    QCPLayoutInset* inset = plot->axisRect()->insetLayout();
    inset->setInsetPlacement(0, QCPLayoutInset::ipFree);
    inset->setMargins(QMargins()); // the legend's place is measured from the plot area
}

} // namespace aurivo
