/*
 * Shows the results of a project as two charts in a vertical splitter: SPL with phase, and
 * impedance magnitude with phase. Replot reads each entry of the frequency list from the project
 * and appends unwrapped rows to micRows_ and impRows_. It draws in batches and runs pending
 * messages between them, stopping if the window or the project goes away in the meantime. The
 * finished rows then feed the readouts, the optional curves, the ring marks for unsettled results
 * and the exports. A press on a chart makes it the target of the popup menu. SaveWindowState and
 * LoadWindowState keep the geometry of the window, or of its MDI frame, in an XML element.
 */
#include "graph_result.h"

#include "chart_axes.h"
#include "chart_layout.h"
#include "chart_readout.h"
#include "chart_style.h"
#include "driver_response.h"
#include "settle_report.h"
#include "window_bounds.h"
#include "xml_util.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace aurivo {

namespace {

// Also fills the ring marks, so they look hollow against the chart.
const QColor kChartBackground(0xE6, 0xE6, 0xE6);
// The margins are fixed, since auto margins are turned off. The right margin is also the band
// StackRightAxes starts from.
constexpr int kMarginLeft = 56, kMarginRight = 56, kMarginTop = 6, kMarginBottom = 42;
constexpr int kEventsEvery = 11; // entries between two runs of pending messages

// For example, {120, 87.24, -45}, "dB" and 1 give "120.0 Hz: 87.2 dB, -45.0°".
QString PointText(const ChartReadout::Row& row, const char* unit, int decimals) {
    return QString("%1 Hz: %2 %3, %4\u00B0")
        .arg(QString::number(row[0], 'f', 1), QString::number(row[1], 'f', decimals),
             QString::fromUtf8(unit), QString::number(row[2], 'f', 1));
}

// False when the child is missing or its text does not parse as an integer.
bool ReadInt(pugi::xml_node element, const char* name, int32_t& value) {
    pugi::xml_node child = element.child(name);
    return child && ParseInt(child.text().get(), value);
}

bool ValidFrequencyRange(float low, float high) {
    // Rejects NaN and infinity, a low end of zero or less (which a log axis cannot show) and empty
    // or reversed ranges such as (20, 20).
    return std::isfinite(low) && std::isfinite(high) && low > 0 && high > low;
}

// Stored phases lie in (-180, 180]: a response crossing that edge would draw a
// vertical line across the chart, so the charts show it unwrapped.
void AppendRow(std::vector<TfrmGraphResult::Row>& rows, TfrmGraphResult::Row row) {
    // The first row keeps its stored phase. Each later phase is unwrapped against the previous
    // row's already unwrapped value, so the offset builds up along the list.
    if (!rows.empty()) row[2] = UnwrappedPhase(rows.back()[2], row[2]);
    rows.push_back(row);
}

} // namespace

TfrmGraphResult::TfrmGraphResult(QWidget* parent) : QWidget(parent) {
    setWindowTitle("Graph Result");
    setMinimumSize(460, 320);
    resize(510, 463);

    popup_ = new QMenu(this);
    QMenu* exportMenu = popup_->addMenu("Export");
    connect(exportMenu->addAction("As Bitmap"), &QAction::triggered, this,
            &TfrmGraphResult::AsBitmapClick);
    connect(exportMenu->addAction("As SVG/PDF"), &QAction::triggered, this,
            &TfrmGraphResult::AsVectorClick);
    connect(exportMenu->addAction("As Text"), &QAction::triggered, this,
            &TfrmGraphResult::AsTextClick);
    connect(exportMenu->addAction("As FRD/ZMA"), &QAction::triggered, this,
            &TfrmGraphResult::AsFrdZmaClick);
    connect(popup_->addAction("Directivity..."), &QAction::triggered, this,
            &TfrmGraphResult::directivityRequested);
    popup_->addSeparator();
    connect(popup_->addAction("Reset Zoom"), &QAction::triggered, this,
            [this] { ResetZoom(TargetPlot()); });

    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setHandleWidth(6);
    splitter_->setChildrenCollapsible(false);
    // The two base series must be graphs 0 and 1 of each chart before CreateUnsettledMarks runs,
    // because it copies their value axes and colours.
    plotMic_ = CreatePlot("SPL (dB)", Qt::red);
    plotImp_ = CreatePlot("|Z| (\u03A9)", Qt::black);
    AddSeries(plotMic_, plotMic_->yAxis, "SPL", Qt::red);
    AddSeries(plotMic_, plotMic_->yAxis2, "Phase", Qt::blue);
    AddSeries(plotImp_, plotImp_->yAxis, "|Z|", Qt::black);
    AddSeries(plotImp_, plotImp_->yAxis2, "Phase", Qt::blue);
    CreateExtraCurves();
    CreateUnsettledMarks();
    // Each readout formats the row nearest the mouse and adds the unsettled hint through
    // ReadoutLine.
    micReadout_ = new ChartReadout(
        plotMic_, [this](const ChartReadout::Row& row) { return ReadoutLine(row, "dB", 1); });
    impReadout_ = new ChartReadout(
        plotImp_, [this](const ChartReadout::Row& row) { return ReadoutLine(row, "\u03A9", 2); });
    for (QCustomPlot* plot : {plotMic_, plotImp_}) {
        auto* frame = new QFrame(splitter_);
        frame->setFrameShape(QFrame::Box);
        frame->setLineWidth(1);
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(1, 1, 1, 1);
        frameLayout->addWidget(plot);
        splitter_->addWidget(frame);
    }
    // The press picks the chart the popup then exports, whatever the button.
    connect(plotMic_, &QCustomPlot::mousePress, this,
            [this](QMouseEvent*) { target_ = ExportTarget::Microphone; });
    connect(plotImp_, &QCustomPlot::mousePress, this,
            [this](QMouseEvent*) { target_ = ExportTarget::Impedance; });
    // The readouts search the same row lists Replot fills, so they show nothing until the first
    // replot.
    connect(plotMic_, &QCustomPlot::mouseMove, this,
            [this](QMouseEvent* event) { micReadout_->Track(event->pos(), micRows_); });
    connect(plotImp_, &QCustomPlot::mouseMove, this,
            [this](QMouseEvent* event) { impReadout_->Track(event->pos(), impRows_); });

    stb_ = new QStatusBar(this);
    stb_->setSizeGripEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(splitter_, 1);
    layout->addWidget(stb_);
}

TfrmGraphResult::~TfrmGraphResult() = default;

// The plot is created without a parent; the constructor then puts it inside a framed splitter
// pane.
QCustomPlot* TfrmGraphResult::CreatePlot(const QString& leftTitle, const QColor& leftColor) {
    auto* plot = new QCustomPlot();
    plot->setBackground(kChartBackground);
    plot->axisRect()->setAutoMargins(QCP::msNone);
    plot->axisRect()->setMargins(QMargins(kMarginLeft, kMarginTop, kMarginRight, kMarginBottom));
    // Dragging a rectangle zooms into it, the wheel zooms about the mouse,
    // a drag with Ctrl held pans; a double-click frames all points again.
    plot->setSelectionRectMode(QCP::srmZoom);
    plot->setInteractions(QCP::iRangeZoom | QCP::iRangeDrag);
    // Zooming and dragging act on frequency and on both value axes together.
    const QList<QCPAxis*> axes{plot->xAxis, plot->yAxis, plot->yAxis2};
    plot->axisRect()->setRangeZoomAxes(axes);
    plot->axisRect()->setRangeDragAxes(axes);
    connect(plot, &QCustomPlot::mousePress, plot, [plot](QMouseEvent* event) {
        // The plot asks for the mode only after this signal.
        plot->setSelectionRectMode(event->modifiers() & Qt::ControlModifier ? QCP::srmNone
                                                                            : QCP::srmZoom);
    });
    connect(plot, &QCustomPlot::mouseDoubleClick, this, [this, plot] { ResetZoom(plot); });
    plot->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(plot, &QWidget::customContextMenuRequested, this,
            [this, plot](const QPoint& pos) { popup_->popup(plot->mapToGlobal(pos)); });
    // The status shows the mouse position in frequency and in the left axis's units, not in phase.
    connect(plot, &QCustomPlot::mouseMove, this, [this, plot](QMouseEvent* event) {
        const double x = plot->xAxis->pixelToCoord(event->pos().x());
        const double y = plot->yAxis->pixelToCoord(event->pos().y());
        ShowStatus(QString("X: %1 Y: %2")
                       .arg(QString::fromStdString(FormatFixed(x, 1)),
                            QString::fromStdString(FormatFixed(y, 2))));
    });

    QCPAxis* x = plot->xAxis;
    StyleAxis(x, "Frequency (Hz)", 3, 3);
    // Logarithmic frequency axis, starting at 10 to 1000 Hz until Replot or ResetZoom frames it.
    x->setScaleType(QCPAxis::stLogarithmic);
    x->setTicker(QSharedPointer<FrequencyTicker>::create(x));
    x->setRange(10, 1000);
    x->grid()->setVisible(true);
    x->grid()->setSubGridVisible(false);
    ColourAxis(x, palette().color(QPalette::Disabled, QPalette::WindowText));
    x->setLabelColor(Qt::black);
    x->setTickLabelColor(Qt::black);

    QCPAxis* left = plot->yAxis;
    StyleAxis(left, leftTitle, 4, 4);
    // Shortest form: a narrow impedance range (6.5 to 7.5 ohm) would otherwise
    // label its ticks 6, 7, 7.
    left->setNumberFormat("g");
    left->setNumberPrecision(4);
    left->setTicker(QSharedPointer<SubTicker>::create(2));
    left->setRange(0, 100);
    left->grid()->setVisible(false);
    ColourAxis(left, leftColor);

    QCPAxis* right = plot->yAxis2;
    right->setVisible(true);
    StyleAxis(right, "Phase (\u00B0)", 5, 4);
    right->setTicker(QSharedPointer<PhaseTicker>::create());
    // The phase axis starts at ±180, the range the stored phases lie in before unwrapping.
    right->setRange(-180, 180);
    right->grid()->setVisible(true);
    ColourAxis(right, Qt::blue);

    plot->xAxis2->setVisible(false);
    StyleLegend(plot);
    // Before the ticks are made: the frequency ticker measures the plot area
    // from the margins these set.
    connect(plot, &QCustomPlot::beforeReplot, plot, [plot] {
        StackRightAxes(plot, kMarginRight);
        PlaceLegend(plot, kMarginTop);
    });
    return plot;
}

void TfrmGraphResult::SetProject(TTarvoProject* project) {
    project_ = project;
    // Clears busy_ so that a replot can start for the new project. The charts keep the old rows
    // until the next refresh.
    busy_ = false;
    // Indices of another project's list mean nothing here.
    frequencies_.clear();
}

QCustomPlot* TfrmGraphResult::TargetPlot() const {
    return target_ == ExportTarget::Microphone ? plotMic_ : plotImp_;
}

QString TfrmGraphResult::StatusText() const {
    return stb_->currentMessage();
}

void TfrmGraphResult::ShowStatus(const QString& text) {
    stb_->showMessage(text);
}

void TfrmGraphResult::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The microphone chart takes the upper half.
    const int total = splitter_->height();
    // For a splitter 400 px high, the upper chart gets 192 px and the lower one 202 px after the 6
    // px handle.
    const int upper = std::max(0, total / 2 - 8);
    splitter_->setSizes({upper, std::max(0, total - upper - splitter_->handleWidth())});
}

void TfrmGraphResult::ResultsChanged(TTarvoProject* project) {
    // Signals about other projects are ignored.
    if (project && project == project_) Guarded([this] { RefreshResults(); });
}

void TfrmGraphResult::ProjectChanged(TTarvoProject* project) {
    if (project && project == project_) Guarded([this] { RefreshResults(); });
}

void TfrmGraphResult::MicrophoneMoved(TTarvoProject* project) {
    // Moving the microphone changes only the response values, so the existing frequency list is
    // reused.
    if (project && project == project_) Guarded([this] { Replot(); });
}

void TfrmGraphResult::RefreshResults() {
    frequencies_.clear();
    // The list is filled again, because the results may have been added, removed or reordered.
    if (project_) frequencies_ = project_->FillFrequencyList();
    Replot();
}

void TfrmGraphResult::Replot() {
    // busy_ turns away a replot started while pending messages run inside this one; that replot is
    // dropped, not queued.
    if (busy_ || !project_) return;
    TTarvoProject* const project = project_;
    QPointer<TfrmGraphResult> self(this);
    busy_ = true;
    setCursor(Qt::WaitCursor);
    // Restores the window even when the loop throws; the window itself may
    // have gone while pending messages ran.
    struct Restore {
        QPointer<TfrmGraphResult>& window;
        ~Restore() {
            if (!window) return;
            window->unsetCursor();
            window->busy_ = false;
        }
    } restore{self};
    // Pending messages may detach the project (before it is freed) or
    // destroy this window; either ends the replot without touching it.
    auto stillAttached = [&] { return self && self->project_ == project; };

    QApplication::processEvents();
    if (!stillAttached()) return;

    // The project's range frames the charts; a range a log axis cannot show
    // leaves them as they are. Points beyond it widen the frame.
    const bool projectRange = ValidFrequencyRange(project->FreqMin, project->FreqMax);
    // Without a usable project range, the frame falls back to the current axis range of the
    // microphone chart.
    const QCPRange base = projectRange
                              ? QCPRange(double(project->FreqMin), double(project->FreqMax))
                              : plotMic_->xAxis->range();
    micRows_.clear();
    impRows_.clear();
    unsettled_.clear();
    // The charts fill row by row: a long list shows its first points while
    // the rest are still read.
    for (QCustomPlot* plot : {plotImp_, plotMic_}) {
        for (int g = 0; g < plot->graphCount(); ++g) plot->graph(g)->data()->clear();
        FitAxes(plot, base);
    }

    // A copy, because a refresh during pending messages clears frequencies_ while this loop is
    // still running.
    const std::vector<FrequencyItem> items = frequencies_;
    const int n = int(items.size());
    int sinceEvents = 0;
    int damaged = 0;
    for (int i = 0; i < n; ++i) {
        if (project->Hooks.progress)
            project->Hooks.progress(n > 1 ? ProgressPercent(i, n - 1) : 100);
        // The list may have shrunk since it was filled.
        const int index = items[std::size_t(i)].index;
        if (index >= 0 && index < project->Data.Count()) {
            project->Data.Select(index);
            if (const TTarvoSingleFreq* result = project->Data.Current()) {
                AppendRow(impRows_, {double(result->Frequency), double(result->ImpedanceMagnitude),
                                     double(result->ImpedancePhase)});
                // Unsettled results are recorded by frequency, which IsUnsettled later matches
                // exactly.
                if (result->Unsettled()) unsettled_.push_back(double(result->Frequency));
                // Impedance rows include results whose fields are damaged; only the microphone row
                // is skipped for them.
                AddRow(plotImp_, impRows_.back());
                // Fields that could not be read would plot as 0 dB.
                if (result->Damage.empty()) {
                    float spl = 0, phase = 0;
                    result->GetMicResponse(project->MicX, project->MicY, project->MicZ, spl, phase);
                    AppendRow(micRows_, {double(result->Frequency), double(spl), double(phase)});
                    AddRow(plotMic_, micRows_.back());
                } else {
                    ++damaged;
                }
            }
        }
        // With 30 entries, messages run after entries 11 and 22 and the last 8 are drawn after the
        // loop.
        if (++sinceEvents == kEventsEvery) {
            // Drawn while the pending messages run, once per batch.
            for (QCustomPlot* plot : {plotImp_, plotMic_}) {
                FitAxes(plot, base);
                // Queued, so the drawing happens inside the following processEvents instead of
                // blocking here.
                plot->replot(QCustomPlot::rpQueuedReplot);
            }
            QApplication::processEvents();
            if (!stillAttached()) return;
            sinceEvents = 0;
        }
    }
    // The optional curves and the ring marks need the complete rows, so they are filled once after
    // the loop.
    FillExtraCurves();
    FillUnsettledMarks();
    // The rows are in the graphs already; the full set decides the scale.
    for (QCustomPlot* plot : {plotImp_, plotMic_}) {
        FitAxes(plot, base);
        plot->replot();
    }
    QStringList notes;
    if (damaged > 0)
        notes << QStringLiteral("%1 result(s) left out of the response: their file cannot be "
                                "read")
                     .arg(damaged);
    if (!unsettled_.empty())
        notes << QString::fromStdString(SettleSummary(*project)) + QStringLiteral(" (rings)");
    // Without notes, the status bar keeps whatever message it had.
    if (!notes.isEmpty()) ShowStatus(notes.join(QStringLiteral("; ")));
}

void TfrmGraphResult::CreateUnsettledMarks() {
    // Drawn over the filled points in the chart's background colour: a ring.
    std::size_t n = 0;
    for (QCustomPlot* plot : {plotMic_, plotImp_})
        for (int curve = 0; curve < 2; ++curve) {
            QCPGraph* series = plot->graph(curve);
            QCPGraph* marks = plot->addGraph(plot->xAxis, series->valueAxis());
            marks->setName(QStringLiteral("Not settled"));
            marks->setLineStyle(QCPGraph::lsNone);
            marks->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, series->pen().color(),
                                                   kChartBackground, 7));
            marks->removeFromLegend();
            unsettledMarks_[n++] = marks;
        }
}

void TfrmGraphResult::FillUnsettledMarks() {
    // An even n plots row[1] (SPL or |Z|) and an odd n plots row[2] (phase). For example, n = 3
    // takes impRows_ with its phase.
    const std::array<const std::vector<Row>*, 4> rows = {&micRows_, &micRows_, &impRows_,
                                                         &impRows_};
    for (std::size_t n = 0; n < unsettledMarks_.size(); ++n) {
        unsettledMarks_[n]->data()->clear();
        for (const Row& row : *rows[n])
            if (IsUnsettled(row[0])) unsettledMarks_[n]->addData(row[0], row[1 + n % 2]);
    }
}

bool TfrmGraphResult::IsUnsettled(double frequency) const {
    // Exact equality works here because unsettled_ and the rows come from the same float-to-double
    // conversion of each result's frequency.
    return std::find(unsettled_.begin(), unsettled_.end(), frequency) != unsettled_.end();
}

QString TfrmGraphResult::ReadoutLine(const Row& row, const char* unit, int decimals) const {
    QString text = PointText(row, unit, decimals);
    if (IsUnsettled(row[0]))
        text += QStringLiteral("\nnot settled: lengthen the window or use Broadband");
    return text;
}

void TfrmGraphResult::ResetZoom(QCustomPlot* plot) {
    if (plot != plotMic_ && plot != plotImp_) return;
    // Uses the project's range first. Failing that, it uses the positive frequency range of graph
    // 0's points, and otherwise it keeps the current range.
    QCPRange base = plot->xAxis->range();
    bool found = false;
    if (project_ && ValidFrequencyRange(project_->FreqMin, project_->FreqMax))
        base = QCPRange(double(project_->FreqMin), double(project_->FreqMax));
    else if (const QCPRange keys = plot->graph(0)->getKeyRange(found, QCP::sdPositive); found)
        base = keys;
    FitAxes(plot, base);
    plot->replot();
}

QString TfrmGraphResult::ReadoutText(const QCustomPlot* plot) const {
    if (plot == plotMic_) return micReadout_->Text();
    if (plot == plotImp_) return impReadout_->Text();
    return {};
}

QWidget* TfrmGraphResult::StateWidget() {
    // Inside an MDI area, the geometry and state belong to the sub-window frame, not to this
    // widget.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) return frame;
    return this;
}

void TfrmGraphResult::SaveWindowState(pugi::xml_node element) {
    if (!element) return;
    try {
        QWidget* window = StateWidget();
        const Qt::WindowStates state = window->windowState();
        // Code 0 is normal, 1 minimized and 2 maximized; minimized wins when both flags are set.
        // Bounds are written only for the normal state, so a minimized or maximized window keeps
        // its older stored bounds.
        int code = 0;
        if (state & Qt::WindowMinimized)
            code = 1;
        else if (state & Qt::WindowMaximized)
            code = 2;
        if (code == 0) {
            const QRect bounds = window->geometry();
            SetChildText(element, "Top", FormatInt(bounds.top()));
            SetChildText(element, "Left", FormatInt(bounds.left()));
            SetChildText(element, "Width", FormatInt(bounds.width()));
            SetChildText(element, "Height", FormatInt(bounds.height()));
        }
        SetChildText(element, "winState", FormatInt(code));
    } catch (...) {
        // A window state that cannot be stored is not worth an error.
    }
}

void TfrmGraphResult::LoadWindowState(pugi::xml_node element) {
    // All four bounds must read correctly; otherwise nothing at all is changed, including the
    // state.
    if (!element || !element.child("Left")) return;
    int32_t width = 0, height = 0, top = 0, left = 0;
    if (!ReadInt(element, "Width", width) || !ReadInt(element, "Height", height) ||
        !ReadInt(element, "Top", top) || !ReadInt(element, "Left", left))
        return;
    QWidget* window = StateWidget();
    window->setGeometry(StoredBounds(*window, left, top, width, height));

    int32_t code = 0;
    if (!ReadInt(element, "winState", code)) return;
    // Only the minimized and maximized flags are replaced; any other state flags are kept.
    const Qt::WindowStates others =
        window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    switch (code) {
    case 0:
        window->setWindowState(others);
        break;
    case 1:
        window->setWindowState(others | Qt::WindowMinimized);
        break;
    case 2:
        window->setWindowState(others | Qt::WindowMaximized);
        break;
    default:
        break; // not a state this window knows
    }
}

} // namespace aurivo
