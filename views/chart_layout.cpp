#include "chart_layout.h"

#include <algorithm>

namespace aurivo {

namespace {

constexpr int kLegendGap = 12; // between the frequency axis title and the legend
constexpr int kEdgeGap = 4;    // between the legend and the chart's edge
constexpr int kLegendRise = 2; // the legend's baseline above the margin's edge

QRect TextBounds(const QFont& font, const QString& text) {
    // As the chart measures its own labels.
    return QFontMetrics(font).boundingRect(0, 0, 0, 0,
                                           int(Qt::TextDontClip) | int(Qt::AlignHCenter), text);
}

} // namespace

int AxisDepth(QCPAxis* axis) {
    if (!axis->visible()) return 0;
    const bool vertical = axis->orientation() == Qt::Vertical;
    int depth = axis->padding() + std::max({0, axis->tickLengthOut(), axis->subTickLengthOut()});
    if (axis->tickLabels()) {
        QVector<double> ticks;
        QVector<QString> labels;
        const QString format = axis->numberFormat();
        axis->ticker()->generate(axis->range(), axis->parentPlot()->locale(),
                                 format.isEmpty() ? QChar('g') : format.at(0),
                                 axis->numberPrecision(), ticks, nullptr, &labels);
        int widest = 0;
        for (const QString& label : labels) {
            const QRect bounds = TextBounds(axis->tickLabelFont(), label);
            widest = std::max(widest, vertical ? bounds.width() : bounds.height());
        }
        if (widest > 0) depth += widest + axis->tickLabelPadding();
    }
    if (!axis->label().isEmpty())
        depth += TextBounds(axis->labelFont(), axis->label()).height() + axis->labelPadding();
    return depth;
}

void StackRightAxes(QCustomPlot* plot, int baseRight) {
    QCPAxisRect* area = plot->axisRect();
    int offset = 0;
    bool first = true;
    for (QCPAxis* axis : area->axes(QCPAxis::atRight)) {
        if (!axis->visible()) continue;
        // An outer axis' inward ticks would cut into the labels of the one inside it.
        if (!first) offset += axis->tickLengthIn();
        first = false;
        axis->setOffset(offset);
        offset += AxisDepth(axis);
    }
    QMargins margins = area->margins();
    margins.setRight(std::max(baseRight, offset));
    area->setMargins(margins);
}

void PlaceLegend(QCustomPlot* plot, int baseTop) {
    QCPAxisRect* area = plot->axisRect();
    QMargins margins = area->margins();
    QCPLegend* legend = plot->legend;
    const QSizeF size = legend->minimumOuterSizeHint();
    const double width = plot->viewport().width() - margins.left() - margins.right();
    if (width <= 0) return;
    // In the title's row of the bottom margin, reaching under the right-hand axes.
    const double titleRight =
        width / 2 +
        QFontMetrics(plot->xAxis->labelFont()).horizontalAdvance(plot->xAxis->label()) / 2.0;
    const double right = width + margins.right() - kEdgeGap;
    const bool belowFits = right - size.width() >= titleRight + kLegendGap;
    margins.setTop(belowFits ? baseTop : std::max(baseTop, int(size.height()) + 2 * kLegendRise));
    area->setMargins(margins);
    const double height = plot->viewport().height() - margins.top() - margins.bottom();
    if (height <= 0) return;
    // Otherwise above the plot area, right-aligned with it.
    const QPointF topLeft =
        belowFits
            ? QPointF(right - size.width(), height + margins.bottom() - size.height() - kLegendRise)
            : QPointF(std::max(-double(margins.left()), width - size.width()),
                      -size.height() - kLegendRise);
    area->insetLayout()->setInsetRect(0, QRectF(topLeft.x() / width, topLeft.y() / height,
                                                size.width() / width, size.height() / height));
}

} // namespace aurivo
