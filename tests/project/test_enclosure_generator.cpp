/*
 * Runs the box and baffle generators into a temporary folder, then checks the layer list, the
 * saved bitmaps and what BuildWalls and ScanSegments make of them. Each test builds a TEnclosure
 * on a folder and calls GenerateBox or GenerateBaffle. It then reads the files back through Saved
 * and counts colours with CountColour. The marker and L fields are checked only after a BuildWalls
 * or ScanSegments call. OddInputs checks that impossible sizes throw Error and leave the earlier
 * three layers in place.
 */
#include "enclosure.h"
#include "enclosure_generator.h"
#include "enclosure_test_util.h"
#include "project_types.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace aurivo {
namespace {

using test::TempDir;

// Pairs each layer's file name with its count text, in stack order, so a whole layer list compares
// in one EXPECT_EQ.
std::vector<std::pair<std::string, std::string>> Layers(const TEnclosure& enclosure) {
    std::vector<std::pair<std::string, std::string>> layers;
    for (int i = 0; i < enclosure.LayerCount(); ++i)
        layers.emplace_back(enclosure.LayerFileName(i), enclosure.LayerCountText(i));
    return layers;
}

// Both sides are masked with 0xFFFFFF so the alpha byte is ignored and a file pixel compares equal
// to a plain qRgb value.
int CountColour(const QImage& image, QRgb colour) {
    int n = 0;
    for (int r = 0; r < image.height(); ++r)
        for (int c = 0; c < image.width(); ++c)
            if ((image.pixel(c, r) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
    return n;
}

// Converting to Format_RGB32 makes pixel() give comparable values whatever format the file was
// saved in.
QImage Saved(const TempDir& dir, const char* name) {
    return QImage(PathToQString(dir / name)).convertToFormat(QImage::Format_RGB32);
}

TEST(EnclosureGenerator, BoxWithTheDesignValues) {
    TempDir dir;
    const auto data = dir / "project"; // not there yet: generation creates it
    TEnclosure enclosure(data);
    // With height 80, a total of 41, width 50 and driver values 20 and 60, the counts split 1 + 19
    // + 1 + 19 + 1 and the marker lands on row 80 − 60 = 20, as the checks below show.
    GenerateBox(enclosure, data, 80, 41, 50, 20, 60);

    using L = std::vector<std::pair<std::string, std::string>>;
    // The driver layer sits after 1 + 19 = 20 layers, which is the markerOffset checked further
    // down.
    EXPECT_EQ(Layers(enclosure), (L{{"wall.bmp", "1"},
                                    {"box.bmp", "19"},
                                    {"driver.bmp", "1"},
                                    {"box.bmp", "19"},
                                    {"wall.bmp", "1"}}));
    for (const char* name : {"wall.bmp", "box.bmp", "driver.bmp"})
        EXPECT_EQ(Saved(dir, ("project/" + std::string(name)).c_str()).size(), QSize(50, 80));
    // Only driver.bmp carries the red marker pixel; the box layers have none.
    EXPECT_EQ(CountColour(Saved(dir, "project/box.bmp"), qRgb(255, 0, 0)), 0);
    // All 50 x 80 pixels of the wall layer are black, so the two end layers are solid.
    EXPECT_EQ(CountColour(Saved(dir, "project/wall.bmp"), qRgb(0, 0, 0)), 50 * 80);
    const QImage driver = Saved(dir, "project/driver.bmp");
    EXPECT_EQ(CountColour(driver, qRgb(255, 0, 0)), 1);
    // The red pixel is at column 0, row 20, matching markerColumn 0 and markerRow 20 after
    // BuildWalls.
    EXPECT_EQ(driver.pixel(0, 20) & 0xFFFFFF, 0xFF0000u);

    // Stamped with a margin of one cell all round, the walls enclose exactly
    // 39 x 48 x 78 cells of air.
    const int X = 52, Y = 43, Z = 82;
    // Value-initialised to zero, so any cell BuildWalls leaves alone reads as air.
    std::vector<uint8_t> walls(static_cast<size_t>(X * Y * Z));
    // With the marker at (1, 21, 60), column 0 lands at x1 = 1. The 41 layers run from x2 = 41
    // down to 1 around the layer 20 deep, and row r lands at x3 = 80 − r. That puts the box at
    // 1..50 x 1..41 x 1..80.
    enclosure.BuildWalls(1, 21, 60, walls.data(), X, Y, Z);
    EXPECT_EQ(enclosure.markerColumn, 0);
    EXPECT_EQ(enclosure.markerOffset, 20);
    EXPECT_EQ(enclosure.markerRow, 20);
    EXPECT_EQ(enclosure.L, 41);
    int inside = 0, mismatches = 0;
    for (int i = 0; i < X; ++i)
        for (int j = 0; j < Y; ++j)
            for (int k = 0; k < Z; ++k) {
                // Grid layout is x1-major, then x2, then x3: index (i * Y + j) * Z + k.
                const bool isWall = walls[static_cast<size_t>((i * Y + j) * Z + k)] != 0;
                const bool inBox = i >= 1 && i <= 50 && j >= 1 && j <= 41 && k >= 1 && k <= 80;
                const bool inAir = i >= 2 && i <= 49 && j >= 2 && j <= 40 && k >= 2 && k <= 79;
                // A cell counts as a mismatch when it is wall off the one-cell shell, or when it
                // is shell but left empty; the driver cell at i = 1 lies on the shell.
                mismatches += isWall != (inBox && !inAir);
                inside += inAir && !isWall;
            }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(inside, 39 * 48 * 78);
    EXPECT_EQ(walls[static_cast<size_t>((1 * Y + 21) * Z + 60)], 1); // the driver cell
}

// Baffle arguments are height 80, total 41 and driver values 20 and 60. This gives two box layers
// of 20 around one driver layer, each bitmap 2 pixels wide and 80 high.
TEST(EnclosureGenerator, BaffleWithTheDesignValues) {
    TempDir dir;
    TEnclosure enclosure(dir.path());
    GenerateBaffle(enclosure, dir.path(), 80, 41, 20, 60);

    using L = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(Layers(enclosure), (L{{"box.bmp", "20"}, {"driver.bmp", "1"}, {"box.bmp", "20"}}));
    for (int i = 0; i < enclosure.LayerCount(); ++i)
        EXPECT_EQ(enclosure.LayerImage(i).size(), QSize(2, 80));
    const QImage box = Saved(dir, "box.bmp");
    // Each 2 x 80 box bitmap is half black and half white: 80 of each among its 160 pixels.
    EXPECT_EQ(CountColour(box, qRgb(0, 0, 0)), 80);
    EXPECT_EQ(CountColour(box, qRgb(255, 255, 255)), 80);
    EXPECT_EQ(CountColour(box, qRgb(255, 0, 0)), 0);
    EXPECT_EQ(Saved(dir, "driver.bmp").pixel(0, 20) & 0xFFFFFF, 0xFF0000u);

    // Runs with an empty callback; the call matters for setting markerOffset, markerRow and L,
    // which are checked next.
    enclosure.ScanSegments([](const TEnclosure::Segment&) {});
    EXPECT_EQ(enclosure.markerOffset, 20);
    EXPECT_EQ(enclosure.markerRow, 20);
    EXPECT_EQ(enclosure.L, 41);
}

TEST(EnclosureGenerator, OddInputs) {
    TempDir dir;
    TEnclosure enclosure(dir.path());
    // A driver above the bitmap leaves it without marker; counts below one stay as they are.
    GenerateBaffle(enclosure, dir.path(), 10, 5, 0, 11);
    // A total of 5 with the driver 0 deep splits as 0 + 1 + 4, and the count of zero is kept as
    // written rather than raised.
    EXPECT_EQ(enclosure.LayerCountText(0), "0");
    EXPECT_EQ(enclosure.LayerCountText(2), "4");
    // Row 10 − 11 = −1 lies above the bitmap, so no red pixel is drawn.
    EXPECT_EQ(CountColour(Saved(dir, "driver.bmp"), qRgb(255, 0, 0)), 0);

    // A size no bitmap can have is refused before the layers change.
    EXPECT_THROW(GenerateBox(enclosure, dir.path(), 0, 41, 50, 20, 60), Error);
    EXPECT_THROW(GenerateBox(enclosure, dir.path(), 80, 41, -3, 20, 60), Error);
    EXPECT_THROW(GenerateBaffle(enclosure, dir.path(), 1 << 20, 41, 20, 60), Error);
    // Both sides here are the same 16000, so this case is refused for its area.
    EXPECT_THROW(GenerateBox(enclosure, dir.path(), 16000, 41, 16000, 20, 60), Error);
    // Still the three layers of the first call: the failed calls left the list untouched.
    EXPECT_EQ(enclosure.LayerCount(), 3);
}

} // namespace
} // namespace aurivo
