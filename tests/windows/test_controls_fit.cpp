// Every tab of the project window shows its texts whole at its opening size,
// with the usual font and a larger one.
#include "clipped_controls.h"
#include "project_window.h"

#include <QApplication>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace aurivo {
namespace {

class ProjectWindowFont : public ::testing::TestWithParam<double> {};

TEST_P(ProjectWindowFont, EveryTabShowsItsTextsWhole) {
    test_support::ScaledFont font(GetParam());
    TfrmProject w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.ShowTraceTab();
    auto* pages = w.Control<QTabWidget>(QStringLiteral("PageControl"));
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        QApplication::processEvents();
        EXPECT_EQ(test_support::ClippedControls(&w).join(QLatin1Char('\n')).toStdString(), "")
            << pages->tabText(i).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, ProjectWindowFont, ::testing::Values(1.0, 1.5));

} // namespace
} // namespace aurivo
