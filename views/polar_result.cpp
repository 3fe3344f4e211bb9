/*
 * Shows a project's directivity. Recompute passes the toolbar's radius, step and optional centre
 * to ComputeDirectivity and keeps the resulting PolarSet. ShowPolar draws both planes at the
 * chosen frequency as dB curves on rings. ShowMap draws the chosen plane's level, relative to its
 * on-axis point, as a colour map over angle and log frequency. A frequency change redraws only the
 * polar plot, a plane change only the map, and radius, step or centre changes recompute
 * everything. The exports write both plots side by side as PNG or SVG, or an FRD set through
 * WritePolarSet, and report failures in the status label.
 */
#include "polar_result.h"

#include "enclosure.h"
#include "export_path.h"
#include "tarvo_project.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QSvgGenerator>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace aurivo {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kRange = 40; // dB shown inside the polar plot's outer ring

// A closed curve of the polar plot: radius r at angle a (degrees, 0 up,
// positive angles to the right).
void AddPolarPoint(QVector<double>& x, QVector<double>& y, double a, double r) {
    // Sine for x and cosine for y put 0° at the top and 90° to the right: a = 90 with r = 10 gives
    // (10, 0).
    x.push_back(r * std::sin(a * kPi / 180));
    y.push_back(r * std::cos(a * kPi / 180));
}

QCPCurve* Curve(QCustomPlot* plot, const QPen& pen) {
    auto* curve = new QCPCurve(plot->xAxis, plot->yAxis);
    curve->setPen(pen);
    return curve;
}

QString FrequencyText(double f) {
    // Below 100 Hz one decimal is kept: 31.5 gives "31.5 Hz" and 1000 gives "1000 Hz".
    return QString::number(f, 'f', f < 100 ? 1 : 0) + " Hz";
}

} // namespace

TfrmPolarResult::TfrmPolarResult(QWidget* parent) : QWidget(parent) {
    setWindowTitle(tr("Directivity"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout();
    frequency_ = new QComboBox(this);
    frequency_->setObjectName(QStringLiteral("frequency"));
    plane_box_ = new QComboBox(this);
    plane_box_->addItems({tr("Horizontal"), tr("Vertical")});
    radius_ = new QDoubleSpinBox(this);
    radius_->setRange(0, 100);
    radius_->setDecimals(3);
    radius_->setSingleStep(0.01);
    radius_->setSuffix(QStringLiteral(" m"));
    // At the minimum, 0, the box shows "largest" instead of a number; the 0 itself still reaches
    // PolarOptions.radius in Recompute.
    radius_->setSpecialValueText(tr("largest"));
    // With keyboard tracking off, valueChanged fires only when editing ends or a step is taken, so
    // typing "0.25" does not recompute at 0, 0.2 and so on.
    radius_->setKeyboardTracking(false);
    step_ = new QDoubleSpinBox(this);
    step_->setObjectName(QStringLiteral("step"));
    step_->setRange(1, 90);
    step_->setDecimals(1);
    step_->setValue(5);
    step_->setSuffix(QStringLiteral("°"));
    step_->setKeyboardTracking(false);
    centre_ = new QLineEdit(this);
    centre_->setObjectName(QStringLiteral("centre"));
    centre_->setPlaceholderText(tr("driver"));
    centre_->setToolTip(tr("The circles' centre in cells: X,Y,Z (empty: the driver)"));
    centre_->setMaximumWidth(
        centre_->fontMetrics().horizontalAdvance(QStringLiteral("0000,0000,0000")));
    bar->addWidget(new QLabel(tr("Frequency"), this));
    bar->addWidget(frequency_);
    bar->addWidget(new QLabel(tr("Map"), this));
    bar->addWidget(plane_box_);
    bar->addWidget(new QLabel(tr("Radius"), this));
    bar->addWidget(radius_);
    bar->addWidget(new QLabel(tr("Step"), this));
    bar->addWidget(step_);
    bar->addWidget(new QLabel(tr("Centre"), this));
    bar->addWidget(centre_);
    bar->addStretch();
    auto* png = new QPushButton(tr("PNG..."), this);
    auto* svg = new QPushButton(tr("SVG..."), this);
    auto* frd = new QPushButton(tr("FRD set..."), this);
    for (QPushButton* b : {png, svg, frd}) bar->addWidget(b);
    layout->addLayout(bar);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    polar_ = new QCustomPlot(splitter);
    // Circles stay circles in any shape of the plot.
    connect(polar_, &QCustomPlot::beforeReplot, this, [this] {
        if (polar_->axisRect()->width() > 0 && polar_->axisRect()->height() > 0) {
            const double half = kRange * 1.25; // room for the angle labels
            polar_->yAxis->setRange(-half, half);
            polar_->xAxis->setRange(-half, half);
            if (polar_->axisRect()->width() > polar_->axisRect()->height())
                polar_->xAxis->setScaleRatio(polar_->yAxis, 1.0);
            else
                polar_->yAxis->setScaleRatio(polar_->xAxis, 1.0);
        }
    });
    map_ = new QCustomPlot(splitter);
    splitter->addWidget(polar_);
    splitter->addWidget(map_);
    // The polar plot needs its square; the map takes the rest.
    polar_->setMinimumSize(320, 320);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    // Equal sizes and stretch factors split the width in half; the minimum size still grants the
    // polar plot 320 pixels.
    splitter->setSizes({1000, 1000});
    layout->addWidget(splitter, 1);
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    layout->addWidget(status_);
    resize(1000, 520);

    // The map already holds every frequency, so only the polar plot depends on the chosen one.
    connect(frequency_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { ShowPolar(); });
    connect(plane_box_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int i) { SetPlane(i == 1 ? PolarPlane::Vertical : PolarPlane::Horizontal); });
    connect(radius_, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this] { Recompute(); });
    connect(step_, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this] { Recompute(); });
    // The centre is applied when editing finishes. Text that does not parse leaves the previous
    // centre in force and explains in the status line.
    connect(centre_, &QLineEdit::editingFinished, this, [this] { SetCentre(centre_->text()); });
    connect(png, &QPushButton::clicked, this, [this] {
        const QString name = AskFile(QStringLiteral("png"));
        if (!name.isEmpty()) ExportPng(name);
    });
    connect(svg, &QPushButton::clicked, this, [this] {
        const QString name = AskFile(QStringLiteral("svg"));
        if (!name.isEmpty()) ExportSvg(name);
    });
    connect(frd, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, tr("Folder of the FRD set"),
                                                                 ProjectFolder(project_));
        // Without a project nothing is exported. The set's base name is the stem of the project
        // file.
        if (!folder.isEmpty() && project_ != nullptr)
            ExportFrdSet(folder, QString::fromStdString(PathToUtf8(project_->FileName.stem())));
    });
}

TfrmPolarResult::~TfrmPolarResult() = default;

void TfrmPolarResult::SetProject(TTarvoProject* project) {
    project_ = project;
    Recompute();
}

void TfrmPolarResult::ResultsChanged(TTarvoProject* project) {
    // Results of any other project are ignored.
    if (project == project_) Recompute();
}

QString TfrmPolarResult::StatusText() const {
    return status_->text();
}

void TfrmPolarResult::ShowStatus(const QString& text) {
    status_->setText(text);
}

int TfrmPolarResult::FrequencyIndex() const {
    return frequency_->currentIndex();
}

void TfrmPolarResult::SetFrequencyIndex(int index) {
    frequency_->setCurrentIndex(index);
}

void TfrmPolarResult::SetPlane(PolarPlane plane) {
    plane_ = plane;
    const int index = plane == PolarPlane::Vertical ? 1 : 0;
    // When this runs from the box's own signal, the index already matches. When it runs from code,
    // setting the box re-enters SetPlane once through the signal.
    if (plane_box_->currentIndex() != index) plane_box_->setCurrentIndex(index);
    ShowMap();
}

void TfrmPolarResult::SetRadius(double metres) {
    radius_->setValue(metres);
}

void TfrmPolarResult::SetStep(double degrees) {
    step_->setValue(degrees);
}

// Empty text means the driver (no centre). Otherwise exactly three comma-separated finite numbers
// are needed: "1, 2.5, 3" is accepted, while "1,2" and "a,2,3" are rejected.
bool TfrmPolarResult::SetCentre(const QString& text) {
    const QString trimmed = text.trimmed();
    std::optional<std::array<double, 3>> centre;
    if (!trimmed.isEmpty()) {
        const QStringList parts = trimmed.split(QLatin1Char(','));
        std::array<double, 3> cells{};
        bool ok = parts.size() == 3;
        // The loop stops at the first part that fails, because ok is part of its condition.
        for (int a = 0; ok && a < 3; ++a) {
            cells[std::size_t(a)] = parts[a].trimmed().toDouble(&ok);
            ok = ok && std::isfinite(cells[std::size_t(a)]);
        }
        if (!ok) {
            ShowStatus(tr("The centre wants three numbers of cells, X,Y,Z (empty: the driver)"));
            return false;
        }
        centre = cells;
    }
    // Keeps the box in step with a centre set from code.
    if (centre_->text() != text) centre_->setText(text);
    // An unchanged centre does not recompute, so leaving the box without edits costs nothing.
    if (centre == centreCells_) return true;
    centreCells_ = centre;
    Recompute();
    return true;
}

void TfrmPolarResult::Recompute() {
    // The chosen frequency is kept by index and clamped to the new list. For example, index 12
    // with 10 frequencies becomes 9.
    const int keep = frequency_->currentIndex();
    // The old set is dropped before computing, so after an exception the plots are empty rather
    // than stale.
    set_.reset();
    QStringList notes;
    if (project_ != nullptr) {
        try {
            PolarOptions options;
            options.radius = radius_->value();
            options.step = step_->value();
            if (centreCells_) {
                options.centreSet = true;
                options.centre = *centreCells_;
            }
            set_ = std::make_unique<PolarSet>(ComputeDirectivity(*project_, options));
            // layout.radius times gridSize gives the metres shown in the note.
            notes.push_back(tr("Circles of %1 m around cell (%2, %3, %4); 0° is on axis.")
                                .arg(set_->layout.radius * set_->gridSize, 0, 'f', 3)
                                .arg(set_->layout.centre[0])
                                .arg(set_->layout.centre[1])
                                .arg(set_->layout.centre[2]));
            for (const std::string& line : set_->layout.skipped)
                notes.push_back(QString::fromStdString(line));
            for (const std::string& line : set_->problems)
                notes.push_back(QString::fromStdString(line));
        } catch (const std::exception& e) {
            notes.push_back(QString::fromStdString(e.what()));
        }
    }
    ShowStatus(notes.join(QLatin1Char('\n')));
    // Blocked so that clearing and refilling does not call ShowPolar for each change; it is called
    // once below.
    const QSignalBlocker block(frequency_);
    frequency_->clear();
    if (set_)
        for (float f : set_->frequencies) frequency_->addItem(FrequencyText(f));
    if (frequency_->count() > 0)
        frequency_->setCurrentIndex(std::clamp(keep, 0, frequency_->count() - 1));
    ShowPolar();
    ShowMap();
}

void TfrmPolarResult::ShowPolar() {
    QCustomPlot* plot = polar_;
    plot->clearPlottables();
    plot->clearItems();
    plot->legend->setVisible(false);
    plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignLeft);
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        axis->setRange(-kRange * 1.25, kRange * 1.25);
        axis->setVisible(false);
    }
    // The axes are hidden, so fixed 4-pixel margins give the circles nearly the whole area.
    plot->axisRect()->setAutoMargins(QCP::msNone);
    plot->axisRect()->setMargins(QMargins(4, 4, 4, 4));
    const int index = frequency_->currentIndex();
    if (!set_ || index < 0) {
        plot->replot();
        return;
    }
    // Rings every 10 dB below the loudest point, spokes every 30 degrees.
    double top = -1e9;
    for (const auto& column : set_->spl) top = std::max(top, double(column[std::size_t(index)]));
    // The loudest level across all points at this frequency, rounded up to 5 dB. With 87.2 dB, top
    // is 90, and the rings at 10 to 40 are labelled 60, 70, 80 and 90 dB.
    top = std::ceil(top / 5) * 5;
    const QPen grid(QColor(190, 190, 190), 0);
    for (int ring = 1; ring <= 4; ++ring) {
        QVector<double> x, y;
        for (int a = 0; a <= 360; a += 5) AddPolarPoint(x, y, a, ring * 10.0);
        Curve(plot, grid)->setData(x, y);
        auto* label = new QCPItemText(plot);
        // Between the spokes at 0 and 30 degrees, clear of the angle labels.
        label->position->setCoords(ring * 10.0 * std::sin(0.26), ring * 10.0 * std::cos(0.26));
        label->setText(QString::number(top - kRange + ring * 10) + QStringLiteral(" dB"));
        label->setColor(QColor(120, 120, 120));
    }
    for (int a = 0; a < 360; a += 30) {
        QVector<double> x, y;
        AddPolarPoint(x, y, a, 0);
        AddPolarPoint(x, y, a, kRange);
        Curve(plot, grid)->setData(x, y);
        auto* label = new QCPItemText(plot);
        label->position->setCoords(kRange * 1.08 * std::sin(a * kPi / 180),
                                   kRange * 1.08 * std::cos(a * kPi / 180));
        // Angles above 180 are labelled as negative: 210 shows as -150.
        label->setText(QString::number(a > 180 ? a - 360 : a) + QStringLiteral("°"));
    }
    const struct {
        PolarPlane plane;
        QColor colour;
        QString name;
    } planes[] = {{PolarPlane::Horizontal, QColor(20, 80, 200), tr("horizontal")},
                  {PolarPlane::Vertical, QColor(200, 40, 40), tr("vertical")}};
    for (const auto& p : planes) {
        QVector<double> x, y;
        std::vector<double> angles;
        for (std::size_t i = 0; i < set_->layout.points.size(); ++i) {
            if (set_->layout.points[i].plane != p.plane) continue;
            // With top at 90, a level of 75 dB lands on radius 25. Anything 40 dB or more below
            // the top stays at the centre.
            const double r = std::max(0.0, set_->spl[i][std::size_t(index)] - (top - kRange));
            AddPolarPoint(x, y, set_->layout.points[i].angle, r);
            angles.push_back(set_->layout.points[i].angle);
        }
        // Closed only where no point is missing at the seam (+-180 degrees).
        if (angles.size() > 2 &&
            std::fabs(angles.front() + 360 - angles.back() - (angles[1] - angles[0])) < 1e-6) {
            x.push_back(x.front());
            y.push_back(y.front());
        }
        QCPCurve* curve = Curve(plot, QPen(p.colour, 2));
        curve->setData(x, y);
        curve->setName(p.name);
        plot->legend->setVisible(true);
    }
    // Rings and spokes have no name, so only the two plane curves stay in the legend.
    for (int i = 0; i < plot->plottableCount(); ++i)
        if (plot->plottable(i)->name().isEmpty()) plot->plottable(i)->removeFromLegend();
    auto* title = new QCPItemText(plot);
    // Axis-rect ratio coordinates keep the title in the top-left corner whatever the axis ranges
    // are.
    title->position->setType(QCPItemPosition::ptAxisRectRatio);
    title->position->setCoords(0.02, 0.02);
    title->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    title->setText(frequency_->currentText());
    plot->replot();
}

void TfrmPolarResult::ShowMap() {
    QCustomPlot* plot = map_;
    plot->clearPlottables();
    // Clearing the layout deletes the previous axis rect and colour scale. That is why xAxis and
    // yAxis are pointed at the new rect before any use.
    plot->plotLayout()->clear();
    auto* rect = new QCPAxisRect(plot);
    plot->plotLayout()->addElement(0, 0, rect);
    plot->xAxis = rect->axis(QCPAxis::atBottom);
    plot->yAxis = rect->axis(QCPAxis::atLeft);
    plot->xAxis->setLabel(
        tr("Angle, degrees (%1)")
            .arg(plane_ == PolarPlane::Horizontal ? tr("horizontal") : tr("vertical")));
    plot->yAxis->setLabel(tr("Frequency, Hz"));
    // The on-axis point is the reference of every cell, so without one, or without frequencies,
    // the map stays empty.
    const int axis = set_ ? set_->OnAxis(plane_) : -1;
    if (!set_ || axis < 0 || set_->frequencies.empty()) {
        plot->replot();
        return;
    }
    // Angles of the plane in rising order, at the step of the set.
    std::vector<std::size_t> points;
    for (std::size_t i = 0; i < set_->layout.points.size(); ++i)
        if (set_->layout.points[i].plane == plane_) points.push_back(i);
    const double first = set_->layout.points[points.front()].angle;
    const double last = set_->layout.points[points.back()].angle;
    // The step is the span over the gaps: -180 to 175 with 72 points gives 355/71 = 5. A single
    // point uses a step of 1.
    const double step = points.size() > 1 ? (last - first) / double(points.size() - 1) : 1;
    const auto& f = set_->frequencies;
    // The plan's frequencies rise by a constant ratio: rows in log10(f).
    const int rows = int(f.size());
    const double low = std::log10(double(f.front())), high = std::log10(double(f.back()));
    auto* map = new QCPColorMap(plot->xAxis, plot->yAxis);
    // For the same example there are 72 columns. Angles missing inside the span leave NaN cells,
    // which the gradient draws transparent.
    const int columns = int(std::lround((last - first) / step)) + 1;
    map->data()->setSize(columns, rows);
    // With a single frequency the range is widened by 0.01 so it is never empty.
    map->data()->setRange(QCPRange(first, last), QCPRange(low, rows > 1 ? high : low + 0.01));
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) map->data()->setCell(c, r, NAN);
    for (std::size_t i : points) {
        const int c = int(std::lround((set_->layout.points[i].angle - first) / step));
        if (c < 0 || c >= columns) continue;
        for (int r = 0; r < rows; ++r) {
            // Each row at its own frequency's place, nearest cell.
            const double key = std::log10(double(f[std::size_t(r)]));
            // Frequencies with a constant ratio land exactly on rows 0 to rows - 1. The clamp
            // guards against rounding.
            int row = rows > 1 ? int(std::lround((key - low) / (high - low) * (rows - 1))) : 0;
            row = std::clamp(row, 0, rows - 1);
            // Each cell is the point's level minus the on-axis level at the same frequency, so the
            // on-axis column reads 0 dB.
            map->data()->setCell(c, row,
                                 set_->spl[i][std::size_t(r)] -
                                     set_->spl[std::size_t(axis)][std::size_t(r)]);
        }
    }
    // Down to -30 dB, up to the loudest point (a room can make the back
    // louder than the axis), at least +6 dB.
    double loudest = 6;
    for (std::size_t i : points)
        for (int r = 0; r < rows; ++r)
            loudest = std::max(loudest, double(set_->spl[i][std::size_t(r)] -
                                               set_->spl[std::size_t(axis)][std::size_t(r)]));
    QCPColorGradient gradient(QCPColorGradient::gpJet);
    gradient.setNanHandling(QCPColorGradient::nhTransparent);
    map->setInterpolate(false);
    auto* scale = new QCPColorScale(plot);
    plot->plotLayout()->addElement(0, 1, scale);
    scale->setLabel(tr("dB re on axis"));
    map->setColorScale(scale); // takes the scale's gradient: set it after
    map->setGradient(gradient);
    map->setDataRange(QCPRange(-30, std::ceil(loudest)));
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    // Labelled ticks appear only at these frequencies inside the plotted span, with 1e-9 of slack
    // for rounding; 2000 is labelled "2k".
    for (double v : {10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0})
        if (std::log10(v) >= low - 1e-9 && std::log10(v) <= high + 1e-9)
            ticker->addTick(std::log10(v),
                            v >= 1000 ? QString::number(v / 1000) + "k" : QString::number(v));
    plot->yAxis->setTicker(ticker);
    // Half a step on each side shows the edge columns at full width, since the data range puts the
    // cell centres at first and last.
    plot->xAxis->setRange(first - step / 2, last + step / 2);
    plot->yAxis->setRange(low, rows > 1 ? high : low + 0.01);
    auto angles = QSharedPointer<QCPAxisTickerFixed>::create();
    angles->setTickStep(60);
    plot->xAxis->setTicker(angles);
    plot->replot();
}

QString TfrmPolarResult::AskFile(const QString& suffix) {
    QString name = QFileDialog::getSaveFileName(
        this, tr("Export"), SuggestedExportPath(project_, QStringLiteral("directivity"), suffix),
        suffix.toUpper() + QStringLiteral(" (*.") + suffix + ")");
    // The suffix is added only when missing, ignoring case: "plot" becomes "plot.png", while
    // "plot.PNG" stays as it is.
    if (!name.isEmpty() && !name.endsWith("." + suffix, Qt::CaseInsensitive)) name += "." + suffix;
    return name;
}

bool TfrmPolarResult::ExportPng(const QString& fileName) {
    // The two plots go side by side on white, with the height of the taller one.
    const QPixmap left = polar_->toPixmap(), right = map_->toPixmap();
    QImage image(left.width() + right.width(), std::max(left.height(), right.height()),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, left);
    painter.drawPixmap(left.width(), 0, right);
    painter.end();
    if (!image.save(fileName, "PNG")) {
        ShowStatus(tr("Cannot write %1").arg(fileName));
        return false;
    }
    return true;
}

bool TfrmPolarResult::ExportSvg(const QString& fileName) {
    // At least 1 pixel each, so hidden or unsized plots still give a valid SVG size.
    const int w1 = std::max(1, polar_->width()), w2 = std::max(1, map_->width());
    const int h = std::max({1, polar_->height(), map_->height()});
    QSvgGenerator svg;
    svg.setFileName(fileName);
    svg.setSize(QSize(w1 + w2, h));
    svg.setViewBox(QRect(0, 0, w1 + w2, h));
    svg.setTitle(windowTitle());
    QCPPainter painter;
    bool ok = painter.begin(&svg);
    if (ok) {
        polar_->toPainter(&painter, w1, h);
        // Shifts the origin so the map is drawn to the right of the polar plot.
        painter.translate(w1, 0);
        map_->toPainter(&painter, w2, h);
        ok = painter.end();
    }
    // Success also needs the file to exist afterwards, besides the painter reporting no error.
    ok = ok && QFile::exists(fileName);
    if (!ok) ShowStatus(tr("Cannot write %1").arg(fileName));
    return ok;
}

bool TfrmPolarResult::ExportFrdSet(const QString& folder, const QString& name) {
    if (!set_ || project_ == nullptr) {
        ShowStatus(tr("No directivity to export"));
        return false;
    }
    try {
        // The folder, the base name and the project file path go to WritePolarSet. Its list of
        // files gives the count reported, and any exception becomes the status text.
        const auto files = WritePolarSet(*set_, Utf8ToPath(folder.toStdString()),
                                         name.toStdString(), PathToUtf8(project_->FileName));
        ShowStatus(tr("Wrote %1 FRD files to %2").arg(files.size()).arg(folder));
        return true;
    } catch (const std::exception& e) {
        ShowStatus(QString::fromStdString(e.what()));
        return false;
    }
}

} // namespace aurivo
