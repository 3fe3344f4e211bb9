// Exports of the visual result window without a display: the composed
// snapshot, its BMP file and the fields written as VTK image data.
#include "single_freq.h"
#include "visual_export.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkXMLImageDataReader.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace aurivo {
namespace {

// Entry i is (i, 255 − i, i / 2) with a low alpha the bar must ignore.
ColorTableArray RampTable() {
    // The table starts zeroed and the loop below fills all 256 entries; for example, entry 128
    // becomes (128, 127, 64, 10).
    ColorTableArray t{};
    for (int i = 0; i < 256; ++i)
        t[std::size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 10};
    return t;
}

// Reports whether any pixel inside the area, clipped to the image, has a grey level above 150. On
// a black view, only drawn text can get that light.
bool HasText(const QImage& image, const QRect& area) {
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) > 150) return true; // text is anti-aliased
    return false;
}

TEST(VisualExport, SnapshotDrawsTheBarItsLabelsAndTheOverlayOnlyWhenAsked) {
    QImage view(400, 300, QImage::Format_ARGB32);
    view.fill(Qt::black);
    const ColorTableArray table = RampTable();
    // The options as used in these tests are the top label, the bottom label, whether to draw the
    // overlay, and the overlay text.
    const QImage plain = ComposeSnapshot(view, table, {"MAX", "MIN", false, {}});
    ASSERT_EQ(plain.size(), view.size());
    EXPECT_EQ(plain.format(), QImage::Format_RGB888);
    // The bar maps entry i to row 263 − i and spans columns 8 to 24. For example, entry 128 must
    // sit at row 135 as exactly (128, 127, 64). An alpha of 10 blended over black would darken it,
    // so the exact match shows that the table's alpha is ignored.
    for (int i : {0, 1, 128, 255})
        for (int x : {8, 16, 24})
            EXPECT_EQ(plain.pixelColor(x, 263 - i), QColor(i, 255 - i, i / 2)) << i << " " << x;
    // Columns 7 and 25 and row 264 stay black, which pins the bar to columns 8 to 24 and rows 8 to
    // 263.
    EXPECT_EQ(plain.pixelColor(7, 100), QColor(Qt::black));
    EXPECT_EQ(plain.pixelColor(25, 100), QColor(Qt::black));
    EXPECT_EQ(plain.pixelColor(16, 264), QColor(Qt::black));
    EXPECT_TRUE(HasText(plain, QRect(25, 8, 80, 20)));    // maximum at the top
    EXPECT_TRUE(HasText(plain, QRect(25, 240, 80, 24)));  // minimum at the bottom
    // The strip from row 270 down holds the overlay, so it must stay empty when the overlay is
    // off.
    EXPECT_FALSE(HasText(plain, QRect(0, 270, 400, 30))); // no overlay

    // With empty labels and the overlay on, text appears only in the two bottom corners. The check
    // at the top-right of the bar below shows that an empty maximum label draws nothing.
    const QImage overlaid = ComposeSnapshot(view, table, {"", "", true, "100.0 HZ"});
    EXPECT_TRUE(HasText(overlaid, QRect(300, 270, 100, 30))); // watermark
    EXPECT_TRUE(HasText(overlaid, QRect(0, 270, 60, 30)));    // frequency
    EXPECT_FALSE(HasText(overlaid, QRect(25, 8, 80, 20)));

    // A null view yields a null image, even with default options.
    EXPECT_TRUE(ComposeSnapshot(QImage(), table, {}).isNull());
}

// Some pixel of the area stands out from the background: the text can be read.
bool Readable(const QImage& image, const QRect& area, const QColor& background) {
    // The area is clipped to the image, so boxes that reach past the edge can be passed as they
    // are.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (std::abs(qGray(image.pixel(x, y)) - qGray(background.rgb())) > 120) return true;
    return false;
}

TEST(VisualExport, SnapshotTextsAreReadableOnLightAndDarkViews) {
    // The view's own light grey, and the two extremes a layer can bring.
    for (const QColor& background :
         {QColor(0xE6, 0xE6, 0xE6), QColor(Qt::white), QColor(Qt::black)}) {
        SCOPED_TRACE(background.name().toStdString());
        QImage view(400, 300, QImage::Format_RGB32);
        view.fill(background);
        // Every text is drawn at once, so each region below is checked on the same image.
        const QImage shot = ComposeSnapshot(view, RampTable(), {"MAX", "MIN", true, "100.0 HZ"});
        EXPECT_TRUE(Readable(shot, QRect(25, 8, 80, 20), background));     // maximum
        EXPECT_TRUE(Readable(shot, QRect(25, 240, 80, 24), background));   // minimum
        EXPECT_TRUE(Readable(shot, QRect(300, 270, 100, 30), background)); // watermark
        EXPECT_TRUE(Readable(shot, QRect(0, 270, 60, 30), background));    // frequency
    }
}

// The view is only 100 rows high. The bar keeps its scale and is cut off rather than squeezed to
// fit.
TEST(VisualExport, ASnapshotOfALowViewCutsTheBarAtTheBottom) {
    QImage view(60, 100, QImage::Format_RGB32);
    view.fill(Qt::black);
    const QImage shot = ComposeSnapshot(view, RampTable(), {"1", "0", false, {}});
    ASSERT_EQ(shot.height(), 100);
    // Row 99 shows entry 263 − 99 = 164, which is (164, 255 − 164, 164 / 2) = (164, 91, 82).
    EXPECT_EQ(shot.pixelColor(10, 99), QColor(164, 91, 82)); // entry 263 − 99
    // The top of the bar is still entry 255 at row 8, which is (255, 0, 127).
    EXPECT_EQ(shot.pixelColor(10, 8), QColor(255, 0, 127));
}

TEST(VisualExport, BmpIsWrittenWholeOrNotAtAll) {
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.bmp");
    QImage image(30, 20, QImage::Format_RGB888);
    image.fill(QColor(10, 20, 30));
    QString error;
    ASSERT_TRUE(SaveSnapshotBmp(image, path, error)) << error.toStdString();
    QImageReader reader(path);
    // The format is read from the file's contents, so this proves a real BMP was written whatever
    // the suffix.
    EXPECT_EQ(reader.format(), "bmp");
    const QImage back = reader.read();
    EXPECT_EQ(back.size(), image.size());
    EXPECT_EQ(back.pixelColor(5, 5), QColor(10, 20, 30));

    // A failure keeps the old file and says why.
    EXPECT_FALSE(SaveSnapshotBmp(QImage(), path, error));
    EXPECT_FALSE(error.isEmpty());
    // The file written above still loads at 30 x 20, so a failed save left it as it was.
    EXPECT_EQ(QImage(path).size(), image.size());
    error.clear();
    EXPECT_FALSE(SaveSnapshotBmp(image, dir.filePath("missing/shot.bmp"), error));
    EXPECT_TRUE(error.contains("missing/shot.bmp"));
    // The directory still holds only shot.bmp. The failed save left no partial or hidden temporary
    // file behind; hidden files are counted too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A 6 x 4 x 10 grid: stored fields of 3 x 2 x 5 cells, each value telling
// its own cell.
TTarvoSingleFreq FieldResult(uint8_t mode) {
    // The stored fields are half the 6 x 4 x 10 grid in each direction.
    TTarvoSingleFreq r(mode, "", 2);
    std::vector<float> pressure(6 * 4 * 10, 0.0f), spl(3 * 2 * 5), phase(spl.size());
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 5; ++k) {
                // Stored order has k fastest, then j, then i. For example, (1, 0, 3) gives n = 13,
                // so SPL is 103 and phase is −13.
                const std::size_t n = std::size_t((i * 2 + j) * 5 + k);
                spl[n] = float(100 * i + 10 * j + k);
                phase[n] = -float(10 * i + 3 * j + k); // inside ±180: kept as is
            }
    // Each pressure value equals its own index in the full grid.
    for (std::size_t n = 0; n < pressure.size(); ++n) pressure[n] = float(n);
    r.SetFieldData(pressure.data(), spl.data(), phase.data(), 100.0f, 6, 4, 10, 0.05f);
    return r;
}

// VTK orders points with x fastest, while the stored fields run k fastest, so the export has to
// reorder them.
TEST(VisualExport, VtiHoldsTheThreeStoredFieldsInVtkOrder) {
    QTemporaryDir dir;
    const QString path = dir.filePath("result.vti");
    // Nothing can exist at the path beforehand, so the single file counted below can only be the
    // export.
    QFile::remove(path);
    const TTarvoSingleFreq result = FieldResult(kDataModeMemory);
    QString error;
    ASSERT_TRUE(ExportResultToVti(result, path, error)) << error.toStdString();
    // Exactly one file remains, so no temporary file was left next to the export.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    vtkNew<vtkXMLImageDataReader> reader;
    reader->SetFileName(QFile::encodeName(path).constData());
    reader->Update();
    vtkImageData* image = reader->GetOutput();
    int dims[3];
    image->GetDimensions(dims);
    // The image takes the stored 3 x 2 x 5 dimensions, not the full grid.
    EXPECT_EQ(dims[0], 3);
    EXPECT_EQ(dims[1], 2);
    EXPECT_EQ(dims[2], 5);
    double spacing[3];
    image->GetSpacing(spacing);
    // The tests expect a spacing of 0.1, twice the 0.05 passed to SetFieldData, matching the
    // coarser stored grid.
    for (double s : spacing) EXPECT_NEAR(s, 0.1, 1e-6);
    vtkDataArray* waves = image->GetPointData()->GetArray("Waves");
    vtkDataArray* spl = image->GetPointData()->GetArray("SPL");
    vtkDataArray* phase = image->GetPointData()->GetArray("Phase");
    ASSERT_TRUE(waves && spl && phase);
    float norm = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 5; ++k) {
                const int pos[3] = {i, j, k};
                // The const_cast only makes the coordinates fit the pointer parameter of
                // ComputePointId. For example, (1, 0, 3) maps to id 1 + 3 × (0 + 2 × 3) = 19.
                const vtkIdType id = image->ComputePointId(const_cast<int*>(pos));
                EXPECT_EQ(spl->GetTuple1(id), 100 * i + 10 * j + k);
                // Expected phase and waves come from the result's own getters, at full-grid cells
                // inside stored cell (i, j, k). The export must agree with them, and norm is not
                // checked.
                EXPECT_EQ(phase->GetTuple1(id), result.GetPhase(2 * i + 1, 2 * j, 2 * k + 1, norm));
                EXPECT_EQ(waves->GetTuple1(id), result.GetWaves(2 * i, 2 * j + 1, 2 * k, norm));
            }
}

TEST(VisualExport, VtiFailuresSayWhyAndLeaveNoFile) {
    QTemporaryDir dir;
    QString error;
    TTarvoSingleFreq freed = FieldResult(kDataModeMemory);
    freed.FreeData();
    // A result whose data has been freed cannot be exported and must say why.
    EXPECT_FALSE(ExportResultToVti(freed, dir.filePath("a.vti"), error));
    EXPECT_FALSE(error.isEmpty());

    error.clear();
    const TTarvoSingleFreq result = FieldResult(kDataModeMemory);
    EXPECT_FALSE(ExportResultToVti(result, dir.filePath("missing/a.vti"), error));
    EXPECT_TRUE(error.contains("missing/a.vti"));
    // Neither failed export created a file, not even a partial a.vti.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
} // namespace aurivo
