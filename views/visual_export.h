// Exports of the visual result window: the snapshot (view picture with the
// colour bar, its extremes and the overlay) as a BMP file or on the
// clipboard, the current result's fields as a VTK image file (.vti), and the
// view's popup menu that offers them. The picture and file work is plain
// functions so it runs without a display.
#pragma once

#include "color_palette.h"

#include <QImage>
#include <QString>

#include <functional>

class QMenu;
class QPainter;
class QWidget;

namespace aurivo {

class TfrmVisualResult;
class TTarvoSingleFreq;

// The colour bar as drawn over the view: entry i as a line from x = 8 to
// x = 24 at y = 263 − i, without alpha. Rows outside the picture are cut.
void DrawSnapshotColorBar(QPainter& painter, const ColorTableArray& table);

// The watermark at the bottom right and, when not empty, the frequency text
// at the bottom left of a picture of `size`.
void DrawSnapshotOverlay(QPainter& painter, QSize size, const QString& frequency);

struct SnapshotTexts {
    QString maximum; // beside the top of the bar
    QString minimum; // beside the bottom of the bar
    // The VTK frame already carries the overlay; a picture from elsewhere
    // asks for it here.
    bool overlay = false;
    QString frequency;
};

// A 24-bit copy of `view` with the colour bar, its two labels and, when
// asked, the overlay. A null view gives a null image.
QImage ComposeSnapshot(const QImage& view, const ColorTableArray& table,
                       const SnapshotTexts& texts);

// Writes `image` as BMP through a temporary file. False with `error` set when
// the image is null or the file cannot be written; an old file then stays.
bool SaveSnapshotBmp(const QImage& image, const QString& path, QString& error);

// Writes the three stored half-resolution fields of `result` ("Waves",
// "SPL", "Phase") as VTK XML image data, spacing Factor × GridSize, through a
// temporary file. False with `error` set when the fields are not in memory
// or the file cannot be written.
bool ExportResultToVti(const TTarvoSingleFreq& result, const QString& path, QString& error);

// Dialog seams: tests replace them so no dialog opens. saveName returns an
// empty string when the user cancels.
struct VisualExportDialogs {
    std::function<QString(QWidget* parent, const QString& caption, const QString& filter,
                          const QString& defaultSuffix, const QString& suggested)>
        saveName;
    std::function<void(QWidget* parent, const QString& message)> showError;
};
VisualExportDialogs& ExportDialogs();
// Puts back the real file dialog and message box.
void ResetExportDialogs();

// The window's popup menu "PopupMenu" (a child of the window) with
// "Export To BMP", "Copy To Clipboard" and "Export To VTI...", opened by a
// context-menu request on `view` (the window itself opens it on a right click
// and drops the mouse's requests, which would take a right drag).
QMenu* InstallVisualPopupMenu(TfrmVisualResult& window, QWidget* view);

void ExportToBMP1Click(TfrmVisualResult& window);
void CopyToClipboard1Click(TfrmVisualResult& window);
void ExportToVTI1Click(TfrmVisualResult& window);
// Shows the colour bar over the view's top left corner and opens the popup
// menu at the window's client origin; the bar goes when the menu closes.
void GLSViewDblClick(TfrmVisualResult& window, QWidget* view);

} // namespace aurivo
