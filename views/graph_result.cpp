#include "graph_result.h"

#include "chart_axes.h"
#include "chart_readout.h"
#include "watermark.h"
#include "window_bounds.h"
#include "xml_util.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QSplitter>
#include <QStatusBar>
#include <QSvgGenerator>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace aurivo {

namespace {

const QColor kChartBackground(0xE6, 0xE6, 0xE6);
constexpr int kMarginLeft = 56, kMarginRight = 56, kMarginTop = 6, kMarginBottom = 42;
constexpr int kEventsEvery = 11; // entries between two runs of pending messages

QFont AxisFont() {
    QFont font("Arial");
    font.setPixelSize(11);
    font.setBold(true);
    return font;
}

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

// A linear ticker with a fixed number of minor ticks between major ones.
class SubTicker : public QCPAxisTicker {
public:
    explicit SubTicker(int subTicks) : subTicks_(subTicks) {}

protected:
    int getSubTickCount(double) override { return subTicks_; }

private:
    int subTicks_;
};

QCPGraph* AddSeries(QCustomPlot* plot, QCPAxis* valueAxis, const QString& name,
                    const QColor& colour) {
    QCPGraph* graph = plot->addGraph(plot->xAxis, valueAxis);
    graph->setName(name);
    graph->setLineStyle(QCPGraph::lsLine);
    graph->setPen(QPen(colour, 2));
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, colour, 5));
    return graph;
}

// One row into both series of a chart: column 2 on the left axis, column 3
// on the phase axis. Rows come in result order, which a plan makes
// ascending; adding by key keeps a hand-edited list drawable too.
void AddRow(QCustomPlot* plot, const TfrmGraphResult::Row& row) {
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

// The legend sits in the bottom margin, right of the frequency axis title,
// where it hides no point. A plot area too narrow for both takes it inside
// its top right corner, on a see-through box. Margins are fixed, so the sizes
// are known before the layout runs.
void PlaceLegend(QCustomPlot* plot) {
    QCPAxisRect* area = plot->axisRect();
    const QMargins margins = area->margins();
    const double width = plot->viewport().width() - margins.left() - margins.right();
    const double height = plot->viewport().height() - margins.top() - margins.bottom();
    if (width <= 0 || height <= 0) return;
    QCPLegend* legend = plot->legend;
    const QSizeF size = legend->minimumOuterSizeHint();
    const QFontMetrics title(plot->xAxis->labelFont());
    const double titleRight = width / 2 + title.horizontalAdvance(plot->xAxis->label()) / 2.0;
    QPointF topLeft(width - size.width(), height + margins.bottom() - size.height() - 2);
    if (topLeft.x() < titleRight + 12) {
        topLeft = QPointF(width - size.width() - 6, 6);
        legend->setBrush(QColor(255, 255, 255, 170));
        legend->setBorderPen(QPen(QColor(0, 0, 0, 80)));
    } else {
        legend->setBrush(Qt::NoBrush);
        legend->setBorderPen(Qt::NoPen);
    }
    area->insetLayout()->setInsetRect(0, QRectF(topLeft.x() / width, topLeft.y() / height,
                                                size.width() / width, size.height() / height));
}

QString PointText(const ChartReadout::Row& row, const char* unit, int decimals) {
    return QString("%1 Hz: %2 %3, %4\u00B0")
        .arg(QString::number(row[0], 'f', 1), QString::number(row[1], 'f', decimals),
             QString::fromUtf8(unit), QString::number(row[2], 'f', 1));
}

bool ReadInt(pugi::xml_node element, const char* name, int32_t& value) {
    pugi::xml_node child = element.child(name);
    return child && ParseInt(child.text().get(), value);
}

bool ValidFrequencyRange(float low, float high) {
    return std::isfinite(low) && std::isfinite(high) && low > 0 && high > low;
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
    popup_->addSeparator();
    connect(popup_->addAction("Reset Zoom"), &QAction::triggered, this,
            [this] { ResetZoom(TargetPlot()); });

    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setHandleWidth(6);
    splitter_->setChildrenCollapsible(false);
    plotMic_ = CreatePlot("SPL (dB)", Qt::red);
    plotImp_ = CreatePlot("|Z| (\u03A9)", Qt::black);
    AddSeries(plotMic_, plotMic_->yAxis, "SPL", Qt::red);
    AddSeries(plotMic_, plotMic_->yAxis2, "Phase", Qt::blue);
    AddSeries(plotImp_, plotImp_->yAxis, "|Z|", Qt::black);
    AddSeries(plotImp_, plotImp_->yAxis2, "Phase", Qt::blue);
    micReadout_ = new ChartReadout(
        plotMic_, [](const ChartReadout::Row& row) { return PointText(row, "dB", 1); });
    impReadout_ = new ChartReadout(
        plotImp_, [](const ChartReadout::Row& row) { return PointText(row, "\u03A9", 2); });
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

QCustomPlot* TfrmGraphResult::CreatePlot(const QString& leftTitle, const QColor& leftColor) {
    auto* plot = new QCustomPlot();
    plot->setBackground(kChartBackground);
    plot->axisRect()->setAutoMargins(QCP::msNone);
    plot->axisRect()->setMargins(QMargins(kMarginLeft, kMarginTop, kMarginRight, kMarginBottom));
    // Dragging a rectangle zooms into it, the wheel zooms about the mouse,
    // a drag with Ctrl held pans; a double-click frames all points again.
    plot->setSelectionRectMode(QCP::srmZoom);
    plot->setInteractions(QCP::iRangeZoom | QCP::iRangeDrag);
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
    connect(plot, &QCustomPlot::mouseMove, this, [this, plot](QMouseEvent* event) {
        const double x = plot->xAxis->pixelToCoord(event->pos().x());
        const double y = plot->yAxis->pixelToCoord(event->pos().y());
        ShowStatus(QString("X: %1 Y: %2")
                       .arg(QString::fromStdString(FormatFixed(x, 1)),
                            QString::fromStdString(FormatFixed(y, 2))));
    });

    QCPAxis* x = plot->xAxis;
    StyleAxis(x, "Frequency (Hz)", 3, 3);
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
    right->setRange(-180, 180);
    right->grid()->setVisible(true);
    ColourAxis(right, Qt::blue);

    plot->xAxis2->setVisible(false);
    StyleLegend(plot);
    connect(plot, &QCustomPlot::beforeReplot, plot, [plot] { PlaceLegend(plot); });
    return plot;
}

void TfrmGraphResult::SetProject(TTarvoProject* project) {
    project_ = project;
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
    const int upper = std::max(0, total / 2 - 8);
    splitter_->setSizes({upper, std::max(0, total - upper - splitter_->handleWidth())});
}

// Messages arrive from the event loop, which must not see an exception; the
// status bar tells what went wrong instead.
template <typename Action> void TfrmGraphResult::Guarded(Action action) {
    try {
        action();
    } catch (const std::exception& e) {
        ShowStatus(QString::fromStdString(e.what()));
    }
}

void TfrmGraphResult::ResultsChanged(TTarvoProject* project) {
    if (project && project == project_) Guarded([this] { RefreshResults(); });
}

void TfrmGraphResult::ProjectChanged(TTarvoProject* project) {
    if (project && project == project_) Guarded([this] { RefreshResults(); });
}

void TfrmGraphResult::MicrophoneMoved(TTarvoProject* project) {
    if (project && project == project_) Guarded([this] { Replot(); });
}

void TfrmGraphResult::RefreshResults() {
    frequencies_.clear();
    if (project_) frequencies_ = project_->FillFrequencyList();
    Replot();
}

void TfrmGraphResult::Replot() {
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
    const QCPRange base = projectRange
                              ? QCPRange(double(project->FreqMin), double(project->FreqMax))
                              : plotMic_->xAxis->range();
    micRows_.clear();
    impRows_.clear();
    // The charts fill row by row: a long list shows its first points while
    // the rest are still read.
    for (QCustomPlot* plot : {plotImp_, plotMic_}) {
        for (int g = 0; g < plot->graphCount(); ++g) plot->graph(g)->data()->clear();
        FitAxes(plot, base);
    }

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
                impRows_.push_back({double(result->Frequency), double(result->ImpedanceMagnitude),
                                    double(result->ImpedancePhase)});
                AddRow(plotImp_, impRows_.back());
                // Fields that could not be read would plot as 0 dB.
                if (result->Damage.empty()) {
                    float spl = 0, phase = 0;
                    result->GetMicResponse(project->MicX, project->MicY, project->MicZ, spl, phase);
                    micRows_.push_back({double(result->Frequency), double(spl), double(phase)});
                    AddRow(plotMic_, micRows_.back());
                } else {
                    ++damaged;
                }
            }
        }
        if (++sinceEvents == kEventsEvery) {
            // Drawn while the pending messages run, once per batch.
            for (QCustomPlot* plot : {plotImp_, plotMic_}) {
                FitAxes(plot, base);
                plot->replot(QCustomPlot::rpQueuedReplot);
            }
            QApplication::processEvents();
            if (!stillAttached()) return;
            sinceEvents = 0;
        }
    }
    // The rows are in the graphs already; the full set decides the scale.
    for (QCustomPlot* plot : {plotImp_, plotMic_}) {
        FitAxes(plot, base);
        plot->replot();
    }
    if (damaged > 0)
        ShowStatus(QStringLiteral("%1 result(s) left out of the response: their file cannot be "
                                  "read")
                       .arg(damaged));
}

void TfrmGraphResult::ResetZoom(QCustomPlot* plot) {
    if (plot != plotMic_ && plot != plotImp_) return;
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

std::vector<TfrmGraphResult::Row> TfrmGraphResult::TargetRows(ExportTarget target) {
    std::vector<Row> rows;
    if (!project_) return rows;
    TTarvoData& results = project_->Data;
    for (const FrequencyItem& item : frequencies_) {
        if (item.index < 0 || item.index >= results.Count()) continue;
        if (target == ExportTarget::Impedance) {
            // Scalars are there in every storage mode; no need to load fields.
            const TTarvoSingleFreq* result = results.At(item.index);
            if (!result) continue;
            rows.push_back({double(result->Frequency), double(result->ImpedanceMagnitude),
                            double(result->ImpedancePhase)});
        } else {
            results.Select(item.index);
            const TTarvoSingleFreq* result = results.Current();
            if (!result || !result->Damage.empty()) continue;
            float spl = 0, phase = 0;
            result->GetMicResponse(project_->MicX, project_->MicY, project_->MicZ, spl, phase);
            rows.push_back({double(result->Frequency), double(spl), double(phase)});
        }
    }
    return rows;
}

std::string TfrmGraphResult::FormatTextLine(const Row& row) {
    return FormatFixed(row[0], 2) + " \t " + FormatFixed(row[1], 4) + " \t " +
           FormatFixed(row[2], 4);
}

bool TfrmGraphResult::WriteLines(const QString& fileName, const std::vector<std::string>& header,
                                 const std::vector<Row>& rows) {
    QByteArray bytes;
    for (const std::string& line : header) bytes.append(line.c_str()).append("\r\n");
    for (const Row& row : rows) bytes.append(FormatTextLine(row).c_str()).append("\r\n");
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        ShowStatus("Cannot write " + fileName);
        return false;
    }
    return true;
}

bool TfrmGraphResult::ExportText(const QString& fileName) {
    if (!project_) return false;
    return WriteLines(fileName, {}, TargetRows(target_));
}

bool TfrmGraphResult::ExportFrd(const QString& fileName) {
    if (!project_) return false;
    const std::string mic = "* Microphone cell: " + FormatInt(project_->MicX) + " " +
                            FormatInt(project_->MicY) + " " + FormatInt(project_->MicZ);
    return WriteLines(
        fileName,
        {"* Aurivo: SPL and phase at the microphone", mic, "* Freq(Hz) \t SPL(dB) \t Phase(deg)"},
        TargetRows(ExportTarget::Microphone));
}

bool TfrmGraphResult::ExportZma(const QString& fileName) {
    if (!project_) return false;
    return WriteLines(
        fileName,
        {"* Aurivo: impedance of the driver", "* Freq(Hz) \t Impedance(Ohm) \t Phase(deg)"},
        TargetRows(ExportTarget::Impedance));
}

QImage TfrmGraphResult::RenderBitmap() {
    QCustomPlot* plot = TargetPlot();
    HideReadouts(); // follows the mouse; no part of the picture
    const int width = std::max(1, plot->width());
    const int height = std::max(1, plot->height());
    QImage image = plot->toPixmap(width, height, 1.0).toImage();
    QPainter painter(&image);
    QFont font("Verdana");
    font.setPointSize(8);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics metrics(font, &image);
    const QString text = QString::fromUtf8(kWatermarkText);
    const int x = image.width() - metrics.horizontalAdvance(text) - 4;
    const int top = image.height() - metrics.height() - 1;
    painter.drawText(x, top + metrics.ascent(), text);
    painter.end();
    return image;
}

bool TfrmGraphResult::ExportBitmap(const QString& fileName) {
    if (!RenderBitmap().save(fileName, "BMP")) {
        ShowStatus("Cannot write " + fileName);
        return false;
    }
    return true;
}

bool TfrmGraphResult::ExportVector(const QString& fileName) {
    QCustomPlot* plot = TargetPlot();
    HideReadouts();
    const int width = std::max(1, plot->width());
    const int height = std::max(1, plot->height());
    bool ok = false;
    if (fileName.endsWith(".pdf", Qt::CaseInsensitive)) {
        ok = plot->savePdf(fileName, width, height, QCP::epNoCosmetic, "Aurivo", windowTitle());
    } else {
        QSvgGenerator svg;
        svg.setFileName(fileName);
        svg.setSize(QSize(width, height));
        svg.setViewBox(QRect(0, 0, width, height));
        svg.setTitle(windowTitle());
        QCPPainter painter;
        ok = painter.begin(&svg);
        if (ok) {
            plot->toPainter(&painter, width, height);
            ok = painter.end();
        }
        ok = ok && QFile::exists(fileName);
    }
    if (!ok) ShowStatus("Cannot write " + fileName);
    return ok;
}

void TfrmGraphResult::HideReadouts() {
    micReadout_->Hide();
    impReadout_->Hide();
}

QString TfrmGraphResult::AskFileName(const QString& extension, const QString& filter) {
    SaveRequest request;
    request.fileName = target_ == ExportTarget::Microphone ? "Microphone" : "Impedance";
    request.folder = project_ ? QString::fromStdString(project_->DataFolder().string()) : QString();
    request.defaultSuffix = extension;
    request.filter = filter;
    if (prompt_) return prompt_(request);
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDirectory(request.folder);
    dialog.selectFile(request.fileName);
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.setNameFilter(request.filter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

namespace {
QString Filter(const QString& extension) {
    return QString("%1 (*.%1);;All files (*.*)").arg(extension);
}
} // namespace

void TfrmGraphResult::AsTextClick() {
    const QString name = AskFileName("txt", Filter("txt"));
    if (!name.isEmpty()) Guarded([&] { ExportText(name); });
}

void TfrmGraphResult::AsFrdZmaClick() {
    const bool mic = target_ == ExportTarget::Microphone;
    const QString extension = mic ? "frd" : "zma";
    const QString name = AskFileName(extension, Filter(extension));
    if (name.isEmpty()) return;
    Guarded([&] { mic ? ExportFrd(name) : ExportZma(name); });
}

void TfrmGraphResult::AsBitmapClick() {
    const QString name = AskFileName("bmp", Filter("bmp"));
    if (!name.isEmpty()) ExportBitmap(name);
}

void TfrmGraphResult::AsVectorClick() {
    const QString name = AskFileName("svg", "svg (*.svg);;pdf (*.pdf);;All files (*.*)");
    if (!name.isEmpty()) ExportVector(name);
}

QWidget* TfrmGraphResult::StateWidget() {
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) return frame;
    return this;
}

void TfrmGraphResult::SaveWindowState(pugi::xml_node element) {
    if (!element) return;
    try {
        QWidget* window = StateWidget();
        const Qt::WindowStates state = window->windowState();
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
    if (!element || !element.child("Left")) return;
    int32_t width = 0, height = 0, top = 0, left = 0;
    if (!ReadInt(element, "Width", width) || !ReadInt(element, "Height", height) ||
        !ReadInt(element, "Top", top) || !ReadInt(element, "Left", left))
        return;
    QWidget* window = StateWidget();
    window->setGeometry(StoredBounds(*window, left, top, width, height));

    int32_t code = 0;
    if (!ReadInt(element, "winState", code)) return;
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
