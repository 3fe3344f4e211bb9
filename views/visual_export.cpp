/*
 * Builds the exports of the visual result window. A snapshot is composed from the grabbed view
 * frame: the colour bar is drawn one row per table entry, beside its maximum and minimum labels.
 * That picture is saved as BMP or put on the clipboard. Separately, the current result's three
 * float fields are reordered into a VTK image and written to a .vti file through a temporary file
 * that is renamed only after a full write. The popup menu on the view sends each action to a
 * handler that asks for a path and reports errors through ExportDialogs(), one shared set of
 * replaceable callbacks. A double-click shows the same bar as a label over the view until the menu
 * closes.
 */
#include "visual_export.h"

#include "export_path.h"
#include "safe_write.h"
#include "tarvo_project.h"
#include "visual_result.h"
#include "watermark.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTemporaryFile>

#include <vtkErrorCode.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkXMLImageDataWriter.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace aurivo {

namespace {

// The bar's geometry in view pixels: 256 rows ending at kBarBottom span y = 8 … 263, and x runs
// from 8 to 24 inclusive, so the bar is 17 pixels wide. kLabelLeft starts the labels one pixel
// right of the bar, and kLabelTop lines the maximum label up with the bar's top row.
constexpr int kBarLeft = 8;
constexpr int kBarRight = 24;
constexpr int kBarBottom = 263;
constexpr int kLabelLeft = 25;
constexpr int kLabelTop = 8;

// One font for the overlay and the labels, so the font metrics used to place the texts belong to
// the font that draws them.
QFont OverlayFont() {
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(8);
    return font;
}

// Texts are placed by their top left corner, like the labels beside the bar.
// Dark with a light halo: readable on the light background and on any layer.
void DrawTextAt(QPainter& painter, int x, int y, const QString& text) {
    // The rectangle only anchors the text's top left corner; 1 << 14 = 16384 pixels each way
    // leaves room for any label.
    const auto draw = [&](int dx, int dy) {
        painter.drawText(QRect(x + dx, y + dy, 1 << 14, 1 << 14), Qt::AlignLeft | Qt::AlignTop,
                         text);
    };
    // Eight white copies at every one-pixel offset except the centre form the halo; the dark copy
    // is drawn last so it sits on top of them.
    painter.setPen(QColor(255, 255, 255));
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dy != 0) draw(dx, dy);
    painter.setPen(QColor(26, 26, 26));
    draw(0, 0);
}

// Shared wording for every write failure; what "the file", path "/tmp/a.vti" and why "the VTK
// writer failed" give: Cannot write the file "/tmp/a.vti": the VTK writer failed.
QString ResultMessage(const QString& what, const QString& path, const QString& why) {
    return QStringLiteral("Cannot write %1 \"%2\": %3").arg(what, path, why);
}

} // namespace

// Entry 0 lands on the bottom row y = 263 and entry 255 on the top row y = 8, so the table must
// hold at least 256 entries. Callers that want the bar elsewhere translate the painter first, as
// GLSViewDblClick does.
void DrawSnapshotColorBar(QPainter& painter, const ColorTableArray& table) {
    for (int i = 0; i < 256; ++i) {
        const Rgba& c = table[static_cast<std::size_t>(i)];
        painter.setPen(QColor(c.r, c.g, c.b));
        painter.drawLine(kBarLeft, kBarBottom - i, kBarRight, kBarBottom - i);
    }
}

void DrawSnapshotOverlay(QPainter& painter, QSize size, const QString& frequency) {
    painter.setFont(OverlayFont());
    const QFontMetrics metrics = painter.fontMetrics();
    // Both texts share one top edge, one line height plus 8 pixels above the bottom of the
    // picture.
    const int y = size.height() - metrics.height() - 8;
    const QString mark = QString::fromUtf8(kWatermarkText);
    // The watermark is measured so that its right edge ends 4 pixels inside the border; a width of
    // 600 and an advance of 120 put it at x = 476.
    DrawTextAt(painter, size.width() - metrics.horizontalAdvance(mark) - 4, y, mark);
    if (!frequency.isEmpty()) DrawTextAt(painter, 5, y, frequency);
}

QImage ComposeSnapshot(const QImage& view, const ColorTableArray& table,
                       const SnapshotTexts& texts) {
    // Nothing to draw on: the caller gets a null image and reports it, as SaveSnapshotBmp and
    // CopyToClipboard1Click do.
    if (view.isNull()) return {};
    // The painter draws on a separate 24-bit copy, so the caller's frame is left as it was.
    QImage image = view.convertToFormat(QImage::Format_RGB888);
    QPainter painter(&image);
    if (texts.overlay) DrawSnapshotOverlay(painter, image.size(), texts.frequency);
    // Set again here because the overlay, which also sets it, is skipped when texts.overlay is
    // false.
    painter.setFont(OverlayFont());
    DrawTextAt(painter, kLabelLeft, kLabelTop, texts.maximum);
    // The minimum label ends at the bar's bottom row: with a line height of 13 its top is at y =
    // 250.
    DrawTextAt(painter, kLabelLeft, kBarBottom - painter.fontMetrics().height(), texts.minimum);
    // After the labels: their halo must not cover the bar's last column.
    DrawSnapshotColorBar(painter, table);
    return image;
}

bool SaveSnapshotBmp(const QImage& image, const QString& path, QString& error) {
    if (image.isNull()) {
        error = QStringLiteral("There is no picture of the view to save.");
        return false;
    }
    // Encoded in memory first: an encoder failure and a full disk each give
    // their own reason, and the old file is replaced only by a complete one.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP")) {
        error = ResultMessage(QStringLiteral("the picture"), path,
                              QStringLiteral("the picture cannot be encoded"));
        return false;
    }
    QString reason;
    // WriteFileSafely supplies its own reason text, which is passed on unchanged inside the shared
    // message.
    if (!WriteFileSafely(path, bytes, reason)) {
        error = ResultMessage(QStringLiteral("the picture"), path, reason);
        return false;
    }
    return true;
}

// The storage is a z-fastest block, so StrideY is the z count, StrideX is ny × nz and Count is nx
// × ny × nz. Count 6000, StrideX 300 and StrideY 20 give nz = 20, ny = 15, nx = 20. A zero stride
// yields a zero dimension, which the check below rejects instead of dividing by zero.
bool ExportResultToVti(const TTarvoSingleFreq& result, const QString& path, QString& error) {
    const TCustomDataStorage* storage = result.Storage.get();
    const int nz = result.StrideY;
    const int ny = nz > 0 ? result.StrideX / nz : 0;
    const int nx = result.StrideX > 0 ? result.Count / result.StrideX : 0;
    // Cells() must cover Count so that every index read in the copy loop stays inside the stored
    // arrays.
    if (!storage || !storage->HasArrays() || nx <= 0 || ny <= 0 || nz <= 0 ||
        storage->Cells() < result.Count) {
        error = QStringLiteral("The selected result holds no field data in memory.");
        return false;
    }

    vtkNew<vtkImageData> image;
    image->SetDimensions(nx, ny, nz);
    // The same spacing on all three axes gives cubic cells, with the first point at the origin.
    const double spacing = double(result.Factor) * double(result.GridSize);
    image->SetSpacing(spacing, spacing, spacing);
    image->SetOrigin(0, 0, 0);
    // The sources and the names are kept in the same order; each field becomes one named point
    // array.
    const float* sources[3] = {storage->Waves.get(), storage->SPL.get(), storage->Phase.get()};
    const char* names[3] = {"Waves", "SPL", "Phase"};
    for (int f = 0; f < 3; ++f) {
        vtkNew<vtkFloatArray> array;
        array->SetName(names[f]);
        array->SetNumberOfTuples(result.Count);
        // SetNumberOfTuples has allocated Count single-component values, so the raw pointer is
        // filled directly.
        float* out = array->GetPointer(0);
        // The storage runs z fastest; VTK image data runs x fastest.
        vtkIdType n = 0;
        for (int k = 0; k < nz; ++k)
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i)
                    out[n++] = sources[f][i * result.StrideX + j * result.StrideY + k];
        image->GetPointData()->AddArray(array);
    }

    const QFileInfo target(path);
    // The temporary file sits in the target's own folder, so the final rename stays on one file
    // system. QTemporaryFile replaces the XXXXXX with unique characters, and the leading dot keeps
    // the file hidden.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!temp.open()) {
        error = ResultMessage(QStringLiteral("the file"), path, temp.errorString());
        return false;
    }
    // QTemporaryFile creates its file readable by the owner only; these bits give the exported
    // file the usual owner-write, all-read access.
    temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    // The name is taken before closing. Closing lets VTK open the path itself, but the object
    // still owns the file: on any early return below, its destructor removes the leftover
    // temporary.
    const QByteArray tempName = QFile::encodeName(temp.fileName());
    temp.close();

    vtkNew<vtkXMLImageDataWriter> writer;
    writer->SetFileName(tempName.constData());
    writer->SetInputData(image);
    // Write() can return 1 and still leave an error code, so both are checked. A full disk is
    // reported with the system's text for ENOSPC.
    if (writer->Write() != 1 || writer->GetErrorCode() != 0) {
        error = ResultMessage(QStringLiteral("the file"), path,
                              writer->GetErrorCode() == vtkErrorCode::OutOfDiskSpaceError
                                  ? QString::fromLocal8Bit(std::strerror(ENOSPC))
                                  : QStringLiteral("the VTK writer failed"));
        return false;
    }
    std::error_code ec;
    // std::filesystem::rename replaces an existing file at path; until this step, any earlier
    // export at that path is untouched.
    std::filesystem::rename(tempName.constData(), QFile::encodeName(path).constData(), ec);
    if (ec) {
        error =
            ResultMessage(QStringLiteral("the file"), path, QString::fromStdString(ec.message()));
        return false;
    }
    return true;
}

namespace {

VisualExportDialogs DefaultDialogs() {
    VisualExportDialogs d;
    d.saveName = [](QWidget* parent, const QString& caption, const QString& filter,
                    const QString& defaultSuffix, const QString& suggested) {
        QFileDialog dialog(parent, caption, suggested, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(defaultSuffix);
        // The first selected file is returned only when the dialog is accepted. setDefaultSuffix
        // adds "bmp" or "vti" when the typed name has no suffix.
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().first()
                   : QString();
    };
    d.showError = [](QWidget* parent, const QString& message) {
        QMessageBox::critical(parent, QStringLiteral("Error"), message);
    };
    return d;
}

// Found by the object name that InstallVisualPopupMenu gives the label; null when that function
// has not run for this window.
QLabel* BarOverlay(TfrmVisualResult& window) {
    return window.findChild<QLabel*>(QStringLiteral("ColorBarOverlay"));
}

} // namespace

// A function-local static built on the first call. Every handler reads through it, so replacing a
// member changes all later exports until ResetExportDialogs.
VisualExportDialogs& ExportDialogs() {
    static VisualExportDialogs dialogs = DefaultDialogs();
    return dialogs;
}

void ResetExportDialogs() {
    ExportDialogs() = DefaultDialogs();
}

// The menu is a child of the window and both are found again by object name: GLSViewDblClick looks
// up "PopupMenu" and "ColorBarOverlay".
QMenu* InstallVisualPopupMenu(TfrmVisualResult& window, QWidget* view) {
    auto* menu = new QMenu(&window);
    menu->setObjectName(QStringLiteral("PopupMenu"));
    TfrmVisualResult* w = &window;
    auto add = [&](const char* name, const char* text, void (*handler)(TfrmVisualResult&)) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setObjectName(QString::fromUtf8(name));
        // The window is the connection's context, so the action stops calling the handler once the
        // window is destroyed.
        QObject::connect(action, &QAction::triggered, w, [w, handler] { handler(*w); });
    };
    add("ExportToBMP1", "Export To BMP", &ExportToBMP1Click);
    add("CopyToClipboard1", "Copy To Clipboard", &CopyToClipboard1Click);
    add("ExportToVTI1", "Export To VTI...", &ExportToVTI1Click);

    // The bar shown by a double-click: a child over the view, so the 3D
    // drawing needs no change; it goes when the menu closes.
    auto* bar = new QLabel(view);
    bar->setObjectName(QStringLiteral("ColorBarOverlay"));
    // Clicks pass through the label to the view beneath it.
    bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    bar->hide();
    QObject::connect(menu, &QMenu::aboutToHide, bar, &QWidget::hide);

    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, menu,
                     [menu, view](const QPoint& pos) { menu->popup(view->mapToGlobal(pos)); });
    return menu;
}

void ExportToBMP1Click(TfrmVisualResult& window) {
    auto& dialogs = ExportDialogs();
    const QString path = dialogs.saveName(
        &window, QStringLiteral("Export To BMP"),
        QStringLiteral("Bmp files (*.bmp);;All files (*)"), QStringLiteral("bmp"),
        SuggestedExportPath(window.Project(), QStringLiteral("view"), QStringLiteral("bmp")));
    if (path.isEmpty()) return;
    QString error;
    // The snapshot is taken after the dialog closes, so the file shows the view as it is at that
    // moment. A cancelled dialog returns an empty path, and the function has already returned
    // before this point.
    if (!SaveSnapshotBmp(window.TakeSnapshot(), path, error)) dialogs.showError(&window, error);
}

// TakeSnapshot is null while the window has no VTK view.
void CopyToClipboard1Click(TfrmVisualResult& window) {
    const QImage image = window.TakeSnapshot();
    if (image.isNull()) {
        ExportDialogs().showError(&window,
                                  QStringLiteral("There is no picture of the view to copy."));
        return;
    }
    QGuiApplication::clipboard()->setImage(image);
}

void ExportToVTI1Click(TfrmVisualResult& window) {
    auto& dialogs = ExportDialogs();
    // Without a project or a selected result, the user sees an error before any save dialog opens.
    const TTarvoSingleFreq* result = window.Project() ? window.Project()->Data.Current() : nullptr;
    if (!result) {
        dialogs.showError(&window, QStringLiteral("There is no selected result to export."));
        return;
    }
    const QString path = dialogs.saveName(
        &window, QStringLiteral("Export To VTI"),
        QStringLiteral("VTK image files (*.vti);;All files (*)"), QStringLiteral("vti"),
        SuggestedExportPath(window.Project(),
                            QString::number(double(result->Frequency), 'f', 1) +
                                QStringLiteral("Hz"),
                            QStringLiteral("vti")));
    if (path.isEmpty()) return;
    QString error;
    if (!ExportResultToVti(*result, path, error)) dialogs.showError(&window, error);
}

void GLSViewDblClick(TfrmVisualResult& window, QWidget* view) {
    auto* menu = window.findChild<QMenu*>(QStringLiteral("PopupMenu"));
    if (QLabel* bar = BarOverlay(window); bar && view) {
        // The bar's rows 8 … 263 of the view, the same as in the snapshot.
        QImage picture(kBarRight - kBarLeft + 1, 256, QImage::Format_RGB888);
        picture.fill(Qt::black);
        {
            QPainter painter(&picture);
            // The shift by (−8, −8) maps the bar's view rows 8 … 263 onto picture rows 0 … 255.
            // The painter's scope closes before the pixmap is made, so the drawing is finished by
            // then.
            painter.translate(-kBarLeft, -(kBarBottom - 255));
            DrawSnapshotColorBar(painter, ColorTable());
        }
        bar->setPixmap(QPixmap::fromImage(picture));
        // Placed exactly where DrawSnapshotColorBar puts the bar in a snapshot.
        bar->setGeometry(kBarLeft, kBarBottom - 255, picture.width(), picture.height());
        bar->show();
        bar->raise();
    }
    // The menu opens at the window's top left corner even when the bar label cannot be found.
    if (menu) menu->popup(window.mapToGlobal(QPoint(0, 0)));
}

} // namespace aurivo
