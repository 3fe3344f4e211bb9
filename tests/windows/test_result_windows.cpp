// The result windows of a project window: opened, tiled and detached with
// their project window, states stored on Save and restored on reopening.
#include "app_paths.h"
#include "graph_result.h"
#include "main_window.h"
#include "project_window.h"
#include "result_windows.h"
#include "tarvo_project.h"
#include "visual_result.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace aurivo {
namespace {

QString SavedProject(const QTemporaryDir& dir, bool showResult,
                     const QString& name = QStringLiteral("r.avo")) {
    const QString path = dir.filePath(name);
    TTarvoProject p;
    p.SetFileName(path.toStdString());
    p.VisualResult = showResult;
    p.SaveToFile();
    return path;
}

TEST(ResultWindows, ShowResultTilesTheThreeWindowsAndEnlargesTheFrame) {
    QTemporaryDir dir;
    const QString path = SavedProject(dir, false);
    TfrmMain main;
    main.resize(600, 400);
    main.show();
    ASSERT_TRUE(main.OpenProjectFile(path));
    TfrmProject* window = main.CurrentProjectWindow();
    ASSERT_NE(window, nullptr);
    auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    ASSERT_NE(frame, nullptr);
    frame->resize(467, 310);
    EXPECT_FALSE(window->Results().IsOpen());

    auto* box = window->findChild<QCheckBox*>(QStringLiteral("cbVisualResult"));
    ASSERT_NE(box, nullptr);
    box->click();
    ASSERT_TRUE(window->Results().IsOpen());
    EXPECT_TRUE(window->Modified);
    EXPECT_EQ(main.MdiArea()->subWindowList().size(), 3);
    EXPECT_EQ(frame->pos(), QPoint(0, 0));
    auto* graphFrame = qobject_cast<QMdiSubWindow*>(window->Results().Graph()->parentWidget());
    auto* visualFrame = qobject_cast<QMdiSubWindow*>(window->Results().Visual()->parentWidget());
    ASSERT_NE(graphFrame, nullptr);
    ASSERT_NE(visualFrame, nullptr);
    QApplication::processEvents();
    // The frame grows only as far as its screen allows (the offscreen one is
    // small); the windows stay inside the area either way.
    const QRect screen = main.screen()->availableGeometry();
    if (screen.width() >= 1200 && screen.height() >= 900) {
        EXPECT_GE(main.MdiArea()->width(), 2 * 467 + 4);
        EXPECT_GE(main.MdiArea()->height(), 2 * 310 + 34);
        EXPECT_EQ(graphFrame->x(), 467);
        EXPECT_EQ(visualFrame->y(), 310);
    }
    EXPECT_LE(main.width(), screen.width());
    EXPECT_LE(main.height(), screen.height());
    const QRect area = main.MdiArea()->viewport()->rect();
    for (QMdiSubWindow* sub : main.MdiArea()->subWindowList())
        EXPECT_TRUE(area.contains(sub->geometry()))
            << sub->geometry().x() << "," << sub->geometry().y() << " " << sub->width() << "x"
            << sub->height() << " in " << area.width() << "x" << area.height();
    // Materials and colour maps are looked up where the program keeps its data.
    EXPECT_EQ(window->Results().Visual()->DataFolders(), DataSearchPath());

    // Saved: the states go into the document; unticking destroys the windows.
    window->SaveProject();
    EXPECT_TRUE(window->Project().Root().child("graphForm"));
    EXPECT_TRUE(window->Project().Root().child("visualForm"));
    box->click();
    EXPECT_FALSE(window->Results().IsOpen());
    EXPECT_EQ(main.MdiArea()->subWindowList().size(), 1);
}

TEST(ResultWindows, OpeningAProjectSavedWithShowResultOpensThemAndClosingTakesThem) {
    QTemporaryDir dir;
    const QString path = SavedProject(dir, true);
    TfrmMain main;
    main.show();
    ASSERT_TRUE(main.OpenProjectFile(path));
    TfrmProject* window = main.CurrentProjectWindow();
    ASSERT_TRUE(window->Results().IsOpen());
    EXPECT_EQ(main.MdiArea()->subWindowList().size(), 3);
    qobject_cast<QMdiSubWindow*>(window->parentWidget())->close();
    QApplication::processEvents();
    EXPECT_EQ(main.MdiArea()->subWindowList().size(), 0);
}

// With two projects open, each result window names its project, and only the
// active project's windows are shown; Tile and Cascade arrange what is shown.
TEST(ResultWindows, EachNamesItsProjectAndOnlyTheActiveProjectsAreShown) {
    QTemporaryDir dir;
    const QString a = SavedProject(dir, true, QStringLiteral("a.avo"));
    const QString b = SavedProject(dir, true, QStringLiteral("b.avo"));
    TfrmMain main;
    main.show();
    ASSERT_TRUE(main.OpenProjectFile(a));
    TfrmProject* first = main.CurrentProjectWindow();
    ASSERT_TRUE(main.OpenProjectFile(b));
    TfrmProject* second = main.CurrentProjectWindow();
    QApplication::processEvents();
    EXPECT_EQ(first->Results().Graph()->windowTitle(), QStringLiteral("Graph Result \u2014 a.avo"));
    EXPECT_EQ(second->Results().Visual()->windowTitle(),
              QStringLiteral("Visual Result \u2014 b.avo"));
    const auto shown = [](TfrmProject* p) {
        return !p->Results().Graph()->parentWidget()->isHidden() &&
               !p->Results().Visual()->parentWidget()->isHidden();
    };
    const auto hidden = [](TfrmProject* p) {
        return p->Results().Graph()->parentWidget()->isHidden() &&
               p->Results().Visual()->parentWidget()->isHidden();
    };
    EXPECT_TRUE(shown(second));
    EXPECT_TRUE(hidden(first));

    main.MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(first->parentWidget()));
    QApplication::processEvents();
    EXPECT_TRUE(shown(first));
    EXPECT_TRUE(hidden(second));
    EXPECT_EQ(main.CheckedWindowEntry(), a);
    // A result window made active keeps its project's windows shown.
    main.MdiArea()->setActiveSubWindow(
        qobject_cast<QMdiSubWindow*>(first->Results().Graph()->parentWidget()));
    QApplication::processEvents();
    EXPECT_TRUE(shown(first));
    EXPECT_EQ(main.CheckedWindowEntry(), a);

    // A new project opens alone, not over another's result windows.
    main.NewProject();
    QApplication::processEvents();
    EXPECT_TRUE(hidden(first));
    EXPECT_TRUE(hidden(second));
    main.MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(first->parentWidget()));
    QApplication::processEvents();

    // A renamed project renames its result windows.
    first->Project().FileName = dir.filePath(QStringLiteral("c.avo")).toStdString();
    first->ProjectToControls();
    EXPECT_EQ(first->Results().Graph()->windowTitle(), QStringLiteral("Graph Result \u2014 c.avo"));

    QMenu* window = nullptr;
    for (QAction* menu : main.menuBar()->actions())
        if (menu->text().remove(QLatin1Char('&')) == QLatin1String("Window")) window = menu->menu();
    ASSERT_NE(window, nullptr);
    QStringList commands;
    for (QAction* action : window->actions()) commands << action->text();
    EXPECT_TRUE(commands.contains(QStringLiteral("Tile")));
    EXPECT_TRUE(commands.contains(QStringLiteral("Cascade")));
}

} // namespace
} // namespace aurivo
