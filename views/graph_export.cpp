// The graph window's exports: the target chart's rows as a text table, the
// microphone's FRD and the impedance's ZMA file, the chart as a bitmap with
// the watermark or as a vector picture, and the popup menu's save prompts.
#include "graph_result.h"

#include "chart_readout.h"
#include "watermark.h"
#include "xml_util.h"

#include <QFile>
#include <QFileDialog>
#include <QPainter>
#include <QSvgGenerator>

#include <qcustomplot.h>

#include <algorithm>

namespace aurivo {

// Builds one row per entry of frequencies_ and returns none without a project. Entries whose index
// is outside the current results are skipped, because the list can be older than the data.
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
            // Select makes this result the project's current one, which the microphone response
            // needs. It is a side effect on the project that stays after the export.
            results.Select(item.index);
            const TTarvoSingleFreq* result = results.Current();
            // Results whose fields cannot be read are left out rather than written with empty
            // values.
            if (!result || !result->Damage.empty()) continue;
            float spl = 0, phase = 0;
            result->GetMicResponse(project_->MicX, project_->MicY, project_->MicZ, spl, phase);
            rows.push_back({double(result->Frequency), double(spl), double(phase)});
        }
    }
    return rows;
}

std::string TfrmGraphResult::FormatTextLine(const Row& row) {
    // Frequency with two decimals and the other columns with four, separated by a tab with spaces
    // on both sides.
    return FormatFixed(row[0], 2) + " \t " + FormatFixed(row[1], 4) + " \t " +
           FormatFixed(row[2], 4);
}

bool TfrmGraphResult::WriteLines(const QString& fileName, const std::vector<std::string>& header,
                                 const std::vector<Row>& rows) {
    QByteArray bytes;
    // Header lines come before the rows, and every line ends in CRLF.
    for (const std::string& line : header) bytes.append(line.c_str()).append("\r\n");
    for (const Row& row : rows) bytes.append(FormatTextLine(row).c_str()).append("\r\n");
    QFile file(fileName);
    // A failed open, a short write or a failed flush are all reported the same way, in the status
    // bar.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        ShowStatus("Cannot write " + fileName);
        return false;
    }
    return true;
}

bool TfrmGraphResult::ExportText(const QString& fileName) {
    if (!project_) return false;
    // Writes the chart that was pressed last, with no header lines.
    return WriteLines(fileName, {}, TargetRows(target_));
}

bool TfrmGraphResult::ExportFrd(const QString& fileName) {
    if (!project_) return false;
    const std::string mic = "* Microphone cell: " + FormatInt(project_->MicX) + " " +
                            FormatInt(project_->MicY) + " " + FormatInt(project_->MicZ);
    // Always writes the microphone rows, whichever chart is the current target. The header lines
    // start with "*".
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
    // Clamped to 1 so a chart that has not been laid out still renders a valid image.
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
    // The text ends 4 px from the right edge, and its line box ends 1 px above the bottom. For a
    // 500×300 image, 120 px of text, a height of 13 and an ascent of 10, x is 376 and the baseline
    // is at 296.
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
    // Only a ".pdf" ending, in any letter case, chooses PDF; every other name is written as SVG.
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
        // Success also requires that the file exists afterwards, so a painter that ended without
        // writing still counts as a failure.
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
    // The suggested name follows the chart that was pressed last, and the dialog starts in the
    // project's data folder.
    request.fileName = target_ == ExportTarget::Microphone ? "Microphone" : "Impedance";
    request.folder = project_ ? QString::fromStdString(project_->DataFolder().string()) : QString();
    request.defaultSuffix = extension;
    request.filter = filter;
    // When prompt_ is set, it replaces the dialog and its answer is used as it stands.
    if (prompt_) return prompt_(request);
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDirectory(request.folder);
    dialog.selectFile(request.fileName);
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.setNameFilter(request.filter);
    // An empty result means cancelled, and every caller then writes nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

namespace {
QString Filter(const QString& extension) {
    // For example, "txt" gives "txt (*.txt);;All files (*.*)".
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
    // Writes FRD for the microphone chart and ZMA for the impedance chart, which is the same
    // choice the suggested extension was based on.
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

} // namespace aurivo
