// Two shipped examples open at once, as a designer compares them: every
// result window names its project, and only the active project's result
// windows are shown, whichever project window the user clicks.
#include "graph_result.h"
#include "gui_session.h"
#include "main_window.h"
#include "polar_result.h"
#include "project_window.h"
#include "result_windows.h"
#include "visual_result.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace aurivo {
namespace {

bool ResultsShown(TfrmProject* project) {
    const ResultWindows& r = project->Results();
    return r.Graph()->isVisible() && r.Visual()->isVisible();
}

bool ResultsHidden(TfrmProject* project) {
    const ResultWindows& r = project->Results();
    return !r.Graph()->isVisible() && !r.Visual()->isVisible();
}

TEST(TwoProjects, EachResultWindowNamesItsProjectAndShowsOnlyWithIt) {
    GuiSession s;
    const QString sample = s.CopyExample(QStringLiteral("sample"), QStringLiteral("sample.avo"));
    const QString box =
        s.CopyExample(QStringLiteral("closed-box"), QStringLiteral("closed-box.avo"));
    s.Start({sample});
    TfrmProject* first = s.Project();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(s.Main()->OpenProjectFile(box));
    TfrmProject* second = s.Project();
    ASSERT_NE(second, first);
    QTest::qWait(200);
    s.Shot(QStringLiteral("two-projects-second-active"));

    EXPECT_EQ(first->Results().Graph()->windowTitle(),
              QStringLiteral("Graph Result \u2014 sample.avo"));
    EXPECT_EQ(first->Results().Visual()->windowTitle(),
              QStringLiteral("Visual Result \u2014 sample.avo"));
    EXPECT_EQ(second->Results().Graph()->windowTitle(),
              QStringLiteral("Graph Result \u2014 closed-box.avo"));
    EXPECT_TRUE(ResultsShown(second));
    EXPECT_TRUE(ResultsHidden(first));

    // A click on the first project's window brings its results back, alone.
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    QTest::qWait(100);
    s.Shot(QStringLiteral("two-projects-first-active"));
    EXPECT_TRUE(ResultsShown(first));
    EXPECT_TRUE(ResultsHidden(second));
    EXPECT_EQ(s.Main()->CheckedWindowEntry(), sample);

    s.Quit();
    EXPECT_TRUE(s.Messages().isEmpty()) << s.Messages().join('|').toStdString();
}

} // namespace
} // namespace aurivo
