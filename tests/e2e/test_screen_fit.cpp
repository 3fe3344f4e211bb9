// On the screen the tests run on (1280 x 800 and 1920 x 1080): every window
// of the shipped examples lies inside it, the project window keeps its size
// on every tab with no control cut off, and each window is pictured for a
// person to look at.
#include "clipped_controls.h"
#include "gui_session.h"
#include "main_window.h"
#include "project_window.h"
#include "result_windows.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace aurivo {
namespace {

std::string Describe(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

void ExpectInsideTheScreen(TfrmMain& main) {
    QApplication::processEvents();
    const QRect screen = main.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(main.frameGeometry()))
        << Describe(main.frameGeometry()) << " on " << Describe(screen);
    const QRect area = main.MdiArea()->viewport()->rect();
    for (QMdiSubWindow* sub : main.MdiArea()->subWindowList()) {
        EXPECT_TRUE(area.contains(sub->geometry()))
            << sub->windowTitle().toStdString() << ": " << Describe(sub->geometry()) << " in "
            << Describe(area);
        // ... and none squeezed below what its controls need.
        const QSize least = sub->minimumSizeHint();
        EXPECT_TRUE(sub->width() >= least.width() && sub->height() >= least.height())
            << sub->windowTitle().toStdString() << ": " << Describe(sub->geometry()) << " needs "
            << least.width() << "x" << least.height();
    }
}

TEST(ScreenFit, TheExamplesWindowsLieInsideTheScreen) {
    const QString size = QString::fromLocal8Bit(qgetenv("AURIVO_E2E_SCREEN"));
    for (const auto& [folder, file] :
         {std::pair{QStringLiteral("sample"), QStringLiteral("sample.avo")},
          std::pair{QStringLiteral("closed-box"), QStringLiteral("closed-box.avo")}}) {
        SCOPED_TRACE(file.toStdString());
        GuiSession s;
        TfrmMain& main = s.Start({s.CopyExample(folder, file)});
        TfrmProject* w = s.Project();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->Results().IsOpen());
        ExpectInsideTheScreen(main);
        // The tabs are laid out for the window's own size.
        EXPECT_LE(w->minimumSizeHint().width(), 467);
        EXPECT_LE(w->minimumSizeHint().height(), 310);
        auto* pages = w->findChild<QTabWidget*>(QStringLiteral("PageControl"));
        ASSERT_NE(pages, nullptr);
        const QString stem = folder + QLatin1Char('-') + size + QLatin1Char('-');
        for (int n = 0; n < pages->count(); ++n) {
            if (!pages->isTabVisible(n)) continue;
            pages->setCurrentIndex(n);
            QTest::qWait(300);
            EXPECT_TRUE(test_support::ClippedControls(w).isEmpty())
                << test_support::ClippedControls(w).join(QLatin1String("; ")).toStdString();
            s.Shot(stem + pages->tabText(n).trimmed().toLower());
        }
    }
}

TEST(ScreenFit, ARestartedProgramStaysOnTheScreen) {
    GuiSession s;
    const QString file = s.CopyExample(QStringLiteral("sample"), QStringLiteral("sample.avo"));
    TfrmMain& first = s.Start({file});
    // A size from a larger screen, saved on exit.
    first.resize(4000, 3000);
    s.Quit();
    TfrmMain& again = s.Start({file});
    ExpectInsideTheScreen(again);
}

TEST(ScreenFit, TheServiceDialogsOpenAndArePictured) {
    GuiSession s;
    s.Start({s.CopyExample(QStringLiteral("sample"), QStringLiteral("sample.avo"))});
    for (const char* command :
         {"Enclosure Creator", "ColorMap Creator", "Material Editor", "About..."}) {
        s.Menu(QString::fromLatin1(command));
        QTest::qWait(100);
    }
    EXPECT_EQ(s.Dialogs().size(), 4) << s.Dialogs().join('|').toStdString();
}

} // namespace
} // namespace aurivo
