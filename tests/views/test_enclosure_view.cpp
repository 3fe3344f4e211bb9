// The enclosure preview drawn by VTK on a (virtual) display.
#include "enclosure.h"
#include "enclosure_view.h"
#include "project_window.h"

#include <QImage>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace aurivo {
namespace {

// Pixels that differ clearly from the view's light grey background.
int DrawnPixels(const QImage& frame) {
    int n = 0;
    const QImage rgb = frame.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (qGray(rgb.pixel(x, y)) < 200) ++n;
    return n;
}

TEST(EnclosureView, DrawsTheBoxesAndTheSlicesCutThem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A solid 20 x 20 slab with the marker in its middle, ten layers deep.
    QImage layer(20, 20, QImage::Format_RGB32);
    layer.fill(Qt::black);
    layer.setPixel(10, 10, qRgb(255, 0, 0));
    const QString file = dir.filePath(QStringLiteral("slab.bmp"));
    ASSERT_TRUE(layer.save(file, "BMP"));
    TEnclosure enclosure(std::filesystem::path(dir.path().toStdWString()));
    enclosure.AddLayer(std::filesystem::path(file.toStdWString()), 10);

    EnclosureView view;
    view.resize(300, 240);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(view.HasRenderer());
    view.SetPreview(enclosure.BuildPreview());
    for (int i = 0; i < 20; ++i) view.Zoom(120); // close enough to fill part of the view
    const QImage whole = view.GrabFrame();
    ASSERT_FALSE(whole.isNull());
    const int drawn = DrawnPixels(whole);
    EXPECT_GT(drawn, 500);

    view.SetSlices(true, true);
    const int cut = DrawnPixels(view.GrabFrame());
    EXPECT_GT(cut, 0);
    EXPECT_LT(cut, drawn);

    view.SetSlices(false, false);
    EXPECT_EQ(DrawnPixels(view.GrabFrame()), drawn);
}

// On a display the project window makes its renderer once the tab is shown.
TEST(EnclosureView, ProjectWindowDrawsItsPreviewOnceTheTabIsShown) {
    TfrmProject window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(window.Preview()->HasRenderer());
    window.Control<QTabWidget>(QStringLiteral("PageControl"))->setCurrentIndex(1);
    QTest::qWait(50);
    ASSERT_TRUE(window.Preview()->HasRenderer());
    window.ProjectToControls();
    EXPECT_FALSE(window.Preview()->GrabFrame().isNull());
}

} // namespace
} // namespace aurivo
