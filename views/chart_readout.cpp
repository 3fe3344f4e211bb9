/*
 * Draws a read-out as one text box and two circle markers on the plot's overlay layer, with the
 * markers taking their colour and value axis from the plot's first two graphs; all of them start
 * hidden. Track picks the row whose frequency lies nearest the mouse in pixels, passes it to the
 * formatter and moves each marker to that row's value for its curve. Hide, and the plot's Leave
 * event through the filter, hide them again. SetVisible redraws only the overlay once afterReplot
 * has set drawn_, and queues a full replot before that.
 */
#include "chart_readout.h"

#include <QEvent>

#include <qcustomplot.h>

#include <cmath>
#include <limits>

namespace aurivo {

namespace {
// Above the curves, the axes and the legend; buffered on its own, so moving
// the read-out redraws nothing else.
const char* const kLayer = "overlay";
// Pixels from the plot area's top-left corner to the box's top-left corner.
const QPoint kTextOffset(6, 4);
} // namespace

ChartReadout::ChartReadout(QCustomPlot* plot, Formatter format)
    : QObject(plot), plot_(plot), format_(std::move(format)) {
    text_ = new QCPItemText(plot);
    text_->setLayer(kLayer);
    // Absolute means widget pixels, so the box keeps its place whatever the axis ranges are.
    text_->position->setType(QCPItemPosition::ptAbsolute);
    text_->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setTextAlignment(Qt::AlignLeft);
    QFont font("Arial");
    font.setPixelSize(11);
    text_->setFont(font);
    text_->setColor(Qt::black);
    text_->setBrush(QColor(255, 255, 255, 210));
    text_->setPen(QPen(QColor(0, 0, 0, 90)));
    text_->setPadding(QMargins(4, 2, 4, 2));
    // The plot must already hold its first two graphs here, since each one's pen and value axis
    // are read.
    for (std::size_t i = 0; i < markers_.size(); ++i) {
        QCPGraph* graph = plot->graph(int(i));
        auto* marker = new QCPItemTracer(plot);
        marker->setLayer(kLayer);
        marker->setStyle(QCPItemTracer::tsCircle);
        marker->setSize(11);
        marker->setPen(QPen(graph->pen().color(), 1.5));
        marker->setBrush(Qt::NoBrush);
        // Keys on the frequency axis and values on the curve's own axis, so Track can set
        // coordinates in data units.
        marker->position->setAxes(plot->xAxis, graph->valueAxis());
        markers_[i] = marker;
    }
    text_->setVisible(false);
    for (QCPItemTracer* marker : markers_) marker->setVisible(false);
    plot->installEventFilter(this);
    connect(plot, &QCustomPlot::afterReplot, this, [this] { drawn_ = true; });
}

void ChartReadout::Track(const QPoint& mouse, const std::vector<Row>& rows) {
    QCPAxisRect* area = plot_->axisRect();
    // The area's rect and the mouse are both in widget pixels.
    if (rows.empty() || !area->rect().contains(mouse)) {
        Hide();
        return;
    }
    // Nearest along the axis as drawn: on a log axis that is not the nearest
    // frequency in hertz.
    const Row* nearest = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (const Row& row : rows) {
        // Skips frequencies that are not positive, and NaN, which the negated test also catches;
        // the strict comparison below keeps the earlier row on a tie, so with the mouse at x = 200
        // and rows drawn at 190 and 210 the first row is chosen.
        if (!(row[0] > 0)) continue;
        const double distance = std::abs(plot_->xAxis->coordToPixel(row[0]) - mouse.x());
        if (distance < best) {
            best = distance;
            nearest = &row;
        }
    }
    // Every row was skipped.
    if (!nearest) {
        Hide();
        return;
    }
    text_->setText(format_(*nearest));
    text_->position->setCoords(QPointF(area->topLeft() + kTextOffset));
    // Marker 0 takes column 1 (first curve) and marker 1 takes column 2 (second curve).
    for (std::size_t i = 0; i < markers_.size(); ++i)
        markers_[i]->position->setCoords((*nearest)[0], (*nearest)[i + 1]);
    SetVisible(true);
}

void ChartReadout::Hide() {
    // The check stops repeated moves outside the area and Leave events from redrawing again and
    // again.
    if (text_->visible()) SetVisible(false);
}

QString ChartReadout::Text() const {
    return text_->visible() ? text_->text() : QString();
}

void ChartReadout::SetVisible(bool visible) {
    text_->setVisible(visible);
    for (QCPItemTracer* marker : markers_) marker->setVisible(visible);
    // The layer has its own buffer only once the whole plot was drawn.
    if (drawn_)
        plot_->layer(kLayer)->replot();
    else
        plot_->replot(QCustomPlot::rpQueuedReplot);
}

bool ChartReadout::eventFilter(QObject* watched, QEvent* event) {
    // The event is passed on, so the plot still gets its Leave.
    if (watched == plot_ && event->type() == QEvent::Leave) Hide();
    return QObject::eventFilter(watched, event);
}

} // namespace aurivo
