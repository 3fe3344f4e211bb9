// Every tab of the visual result window shows its texts whole at the
// window's smallest size, with the usual font and a larger one.
#include "clipped_controls.h"
#include "visual_result.h"

#include <QApplication>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace aurivo {
namespace {

class VisualResultFont : public ::testing::TestWithParam<double> {};

TEST_P(VisualResultFont, EveryTabShowsItsTextsWhole) {
    test_support::ScaledFont font(GetParam());
    TfrmVisualResult w;
    w.resize(w.minimumSize());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    for (int i = 0; i < w.pgcMain->count(); ++i) {
        w.pgcMain->setCurrentIndex(i);
        QApplication::processEvents();
        EXPECT_EQ(test_support::ClippedControls(&w).join(QLatin1Char('\n')).toStdString(), "")
            << w.pgcMain->tabText(i).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, VisualResultFont, ::testing::Values(1.0, 1.5));

} // namespace
} // namespace aurivo
