// The directivity window: opened on a project with fields, the frequency and
// the map's plane changed, the plots exported as PNG and SVG, the FRD set.
#include "polar_result.h"

#include "tarvo_project.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <cmath>

using aurivo::PolarPlane;
using aurivo::TfrmPolarResult;
using aurivo::TTarvoProject;

namespace {

// Two results on a 20 x 16 x 12 grid, driver at (10, 8, 6) facing -x: a
// level that falls off behind the driver, louder at 200 Hz.
void AddResults(TTarvoProject& project) {
    project.SetDimensions(20, 16, 12);
    project.Driver.x1 = 10;
    project.Driver.x2 = 8;
    project.Driver.x3 = 6;
    project.MicX = 2;
    project.MicY = 8;
    project.MicZ = 6;
    for (float f : {100.0f, 200.0f}) {
        std::vector<float> pressure(20 * 16 * 12, 0), spl(10 * 8 * 6), phase(spl.size(), 0);
        for (int i = 0; i < 10; ++i)
            for (int n = 0; n < 48; ++n)
                spl[std::size_t(i * 48 + n)] = 90 - 2.0f * float(i) + f / 100;
        project.AddResult(pressure.data(), spl.data(), phase.data(), f, 8, 0);
    }
}

TEST(PolarResult, ShowsChangesAndExports) {
    TTarvoProject project;
    AddResults(project);
    TfrmPolarResult window;
    window.SetProject(&project);
    window.show();
    ASSERT_NE(window.Set(), nullptr) << window.StatusText().toStdString();
    EXPECT_TRUE(window.StatusText().contains("0.040 m")) << window.StatusText().toStdString();
    auto* frequency = window.findChild<QComboBox*>(QStringLiteral("frequency"));
    ASSERT_NE(frequency, nullptr);
    ASSERT_EQ(frequency->count(), 2);
    EXPECT_EQ(frequency->itemText(1), QStringLiteral("200 Hz"));

    // Two circles on the polar plot (besides the grid), their radius the
    // level: the front (x = 6) is louder than the back (x = 14).
    auto curveCount = [&] {
        int named = 0;
        for (int i = 0; i < window.PolarPlot()->plottableCount(); ++i)
            named += window.PolarPlot()->plottable(i)->name().isEmpty() ? 0 : 1;
        return named;
    };
    EXPECT_EQ(curveCount(), 2);
    const aurivo::PolarSet& set = *window.Set();
    const int front = set.Find(PolarPlane::Horizontal, 0),
              back = set.Find(PolarPlane::Horizontal, 180);
    EXPECT_NEAR(set.spl[std::size_t(front)][0] - set.spl[std::size_t(back)][0], 8, 1e-3);

    window.SetFrequencyIndex(1);
    EXPECT_EQ(window.FrequencyIndex(), 1);
    window.SetPlane(PolarPlane::Vertical);
    EXPECT_EQ(window.MapPlot()->plottableCount(), 1); // the colour map

    QTemporaryDir dir;
    const QString png = dir.filePath("polar.png"), svg = dir.filePath("polar.svg");
    ASSERT_TRUE(window.ExportPng(png));
    ASSERT_TRUE(window.ExportSvg(svg));
    const QImage image(png);
    EXPECT_GT(image.width(), image.height());
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<svg"));
    EXPECT_FALSE(window.ExportPng(dir.filePath("missing/polar.png")));

    ASSERT_TRUE(window.ExportFrdSet(dir.filePath("set"), QStringLiteral("box")));
    EXPECT_TRUE(QFile::exists(dir.filePath("set/box hor -90.frd")));
    EXPECT_EQ(QDir(dir.filePath("set")).entryList(QDir::Files).size(), 2 * 72);

    // Every 15 degrees around a centre of the user's: 24 points a circle.
    window.SetStep(15);
    ASSERT_TRUE(window.SetCentre(QStringLiteral("9, 8, 6")));
    ASSERT_NE(window.Set(), nullptr) << window.StatusText().toStdString();
    EXPECT_TRUE(window.StatusText().contains("(9, 8, 6)")) << window.StatusText().toStdString();
    EXPECT_EQ(window.Set()->layout.points.size(), 2u * 24);
    // Text that is not a centre is refused and changes nothing.
    for (const char* bad : {"9,8", "a,b,c", "9,8,6,1", "nan,8,6"})
        EXPECT_FALSE(window.SetCentre(QString::fromLatin1(bad))) << bad;
    EXPECT_TRUE(window.StatusText().contains("three numbers"));
    ASSERT_TRUE(window.SetCentre(QString()));
    window.SetStep(5);
    EXPECT_TRUE(window.StatusText().contains("(10, 8, 6)")) << window.StatusText().toStdString();

    // A larger radius than fits: the window says what it left out.
    window.SetRadius(0.07);
    ASSERT_NE(window.Set(), nullptr);
    EXPECT_TRUE(window.StatusText().contains("outside the grid"));
    window.SetProject(nullptr);
    EXPECT_EQ(window.Set(), nullptr);
    EXPECT_EQ(frequency->count(), 0);
}

TEST(PolarResult, SaysWhyThereIsNothingToShow) {
    TTarvoProject project; // no results
    TfrmPolarResult window;
    window.SetProject(&project);
    EXPECT_EQ(window.Set(), nullptr);
    EXPECT_TRUE(window.StatusText().contains("no results"));
    EXPECT_FALSE(window.ExportFrdSet(QStringLiteral("/tmp"), QStringLiteral("x")));
}

} // namespace
