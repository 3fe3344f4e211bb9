// The graph window's optional curves: group delay at the microphone and the
// diaphragm's peak excursion, from the rows the charts show.
#include "graph_result.h"

#include "chart_style.h"
#include "driver_response.h"

#include <QAction>
#include <QMenu>

#include <qcustomplot.h>

namespace aurivo {
namespace {

QCPGraph* AddExtraCurve(QCustomPlot* plot, const QString& title, const QString& name,
                        const QColor& colour) {
    QCPAxis* axis = plot->axisRect()->addAxis(QCPAxis::atRight);
    StyleAxis(axis, title, 5, 4);
    axis->setNumberFormat("g");
    axis->setNumberPrecision(3);
    ColourAxis(axis, colour);
    axis->setVisible(false);
    QCPGraph* graph = AddSeries(plot, axis, name, colour);
    graph->setVisible(false);
    graph->removeFromLegend();
    return graph;
}

void ShowCurve(QCPGraph* graph, bool on) {
    graph->setVisible(on);
    graph->valueAxis()->setVisible(on);
    if (on)
        graph->addToLegend();
    else
        graph->removeFromLegend();
    // The replot gives the axis its band beside the others (chart_layout).
    graph->parentPlot()->replot();
}

} // namespace

void TfrmGraphResult::CreateExtraCurves() {
    delayCurve_ = AddExtraCurve(plotMic_, "Group delay (ms)", "Group delay", QColor(0, 140, 0));
    excursionCurve_ = AddExtraCurve(plotImp_, "Excursion (mm)", "Excursion", QColor(160, 0, 160));
    popup_->addSeparator();
    delayAction_ = popup_->addAction("Show Group Delay");
    delayAction_->setCheckable(true);
    connect(delayAction_, &QAction::toggled, this, [this](bool on) { ShowGroupDelay(on); });
    excursionAction_ = popup_->addAction("Show Excursion");
    excursionAction_->setCheckable(true);
    connect(excursionAction_, &QAction::toggled, this, [this](bool on) { ShowExcursion(on); });
}

void TfrmGraphResult::ShowGroupDelay(bool on) {
    if (delayAction_->isChecked() != on) delayAction_->setChecked(on);
    ShowCurve(delayCurve_, on);
}

void TfrmGraphResult::ShowExcursion(bool on) {
    if (excursionAction_->isChecked() != on) excursionAction_->setChecked(on);
    ShowCurve(excursionCurve_, on);
}

void TfrmGraphResult::FillExtraCurves() {
    delayCurve_->data()->clear();
    excursionCurve_->data()->clear();
    // Group delay includes the time of flight to the microphone unless the
    // job compensates the phase for it.
    std::vector<double> f, phase;
    for (const Row& row : micRows_) {
        f.push_back(row[0]);
        phase.push_back(row[2]);
    }
    const std::vector<double> delay = GroupDelay(f, phase);
    for (std::size_t i = 0; i < delay.size(); ++i) delayCurve_->addData(f[i], 1000 * delay[i]);
    if (project_ == nullptr) return;
    for (const Row& row : impRows_)
        excursionCurve_->addData(
            row[0], 1000 * PeakExcursion(project_->Driver, project_->Job, row[0], row[1], row[2]));
}

} // namespace aurivo
