// The visual result window's popup menu on a display: its commands write
// their files through the dialog seam, and a double-click opens it.
#include "tarvo_project.h"
#include "visual_export.h"
#include "visual_result.h"

#include <QAction>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace aurivo {
namespace {

TEST(VisualExportMenu, CommandsWriteTheirFilesAndADoubleClickOpensTheMenu) {
    QTemporaryDir dir;
    QString chosen, shownError, suggested;
    ExportDialogs().saveName = [&](QWidget*, const QString&, const QString&, const QString&,
                                   const QString& start) {
        suggested = start;
        return chosen;
    };
    ExportDialogs().showError = [&](QWidget*, const QString& m) { shownError = m; };

    TfrmVisualResult w;
    w.resize(700, 500);
    w.show();
    auto* menu = w.findChild<QMenu*>(QStringLiteral("PopupMenu"));
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Export To BMP", "Copy To Clipboard", "Export To VTI..."}));

    // Cancelled: nothing written; without a result the VTI command says so.
    // The dialog starts in the project's folder with the project's name.
    QTemporaryDir projectDir;
    TTarvoProject project;
    project.SetFileName(projectDir.filePath("room.avo").toStdString());
    w.SetProject(&project);
    ExportToBMP1Click(w);
    EXPECT_EQ(suggested, projectDir.filePath("room-view.bmp"));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    ExportToVTI1Click(w);
    EXPECT_FALSE(shownError.isEmpty());

    chosen = dir.filePath("view.bmp");
    shownError.clear();
    ExportToBMP1Click(w);
    if (w.HasRenderer()) {
        EXPECT_TRUE(shownError.isEmpty()) << shownError.toStdString();
        EXPECT_EQ(QImageReader(chosen).format(), "bmp");
    }

    GLSViewDblClick(w, w.findChild<QWidget*>(QStringLiteral("GLSViewHost")));
    EXPECT_TRUE(menu->isVisible());
    auto* bar = w.findChild<QLabel*>(QStringLiteral("ColorBarOverlay"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    menu->hide();
    EXPECT_FALSE(bar->isVisible());
    w.SetProject(nullptr);
    ResetExportDialogs();
}

} // namespace
} // namespace aurivo
