/*
 * Tests TEnclosure as a list of bitmap layers with counts. The tests cover how BuildWalls stamps
 * the layers into a byte grid around a driver cell and how ScanSegments reports dark runs row by
 * row. They also cover how BuildPreview turns runs into boxes, and how layers are edited, saved to
 * XML and loaded back. The EnclosureModel fixture owns a temporary data folder and an enclosure on
 * it. AddBitmap saves a bitmap there and appends it as a layer. Stamp runs BuildWalls on a grid
 * prefilled with 7 and returns the nonzero cells. The marker fields, L, W, H and HalfDepth are
 * read only after one of BuildWalls, ScanSegments or BuildPreview has run.
 */
#include "enclosure.h"
#include "enclosure_test_util.h"
#include "project_types.h"
#include "tarvo_project.h"

#include <fstream>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <set>
#include <tuple>
#include <vector>

namespace aurivo {
namespace {

using test::DrawBitmap;
using test::SaveBitmap;
using test::TempDir;
using Cell = std::tuple<int, int, int>;

// The wall cells of a grid as (x1, x2, x3).
std::set<Cell> WallCells(const std::vector<uint8_t>& walls, int X, int Y, int Z) {
    // Uses the same x1-major layout as BuildWalls, index (i * Y + j) * Z + k.
    std::set<Cell> cells;
    for (int i = 0; i < X; ++i)
        for (int j = 0; j < Y; ++j)
            for (int k = 0; k < Z; ++k)
                if (walls[static_cast<size_t>((i * Y + j) * Z + k)]) cells.insert({i, j, k});
    return cells;
}

class EnclosureModel : public ::testing::Test {
protected:
    // One layer of the bitmap under `name` in the data folder.
    void AddBitmap(const QImage& image, const std::string& count, const std::string& name) {
        // Inserting at LayerCount() appends, so layers stack in the order a test adds them.
        SaveBitmap(image, dir / name);
        enclosure.InsertLayer(enclosure.LayerCount(), dir / name, count);
    }
    // The 5 x 3 example: rows B B W B B, W W R W W, W W W W W.
    void AddExample(const std::string& count = "3") {
        // The letters follow DrawBitmap: B dark, W white and R the red marker pixel; the row cases
        // further down also use G for grey.
        AddBitmap(DrawBitmap({"BBWBB", "WWRWW", "WWWWW"}), count, "example.bmp");
    }
    std::set<Cell> Stamp(int x1, int x2, int x3, int X, int Y, int Z) {
        // Every cell starts at 7, so a cell that BuildWalls neither stamps nor clears would show
        // up as a wall. The exact sets compared below therefore also prove that the rest was
        // zeroed.
        std::vector<uint8_t> walls(static_cast<size_t>(X * Y * Z), 7);
        enclosure.BuildWalls(x1, x2, x3, walls.data(), X, Y, Z);
        return WallCells(walls, X, Y, Z);
    }

    TempDir dir;
    TEnclosure enclosure{dir.path()};
};

TEST_F(EnclosureModel, ExampleBitmapStampsFifteenWallCellsAroundTheDriver) {
    AddExample();
    std::set<Cell> expected;
    // Three layers of count 3, with the marker in the first, give x2 = 10, 9, 8. Row 0 lands at x3
    // = 11, and its dark columns 0, 1, 3 and 4 land at x1 = 8, 9, 11 and 12. The red pixel itself
    // is a wall at (10, x2, 10), so each layer adds 5 cells, 15 in all.
    for (int x2 : {10, 9, 8}) {
        for (int x1 : {8, 9, 11, 12}) expected.insert({x1, x2, 11});
        expected.insert({10, x2, 10});
    }
    EXPECT_EQ(Stamp(10, 10, 10, 20, 20, 20), expected);
    // L is the summed count, 3, and W and H are the bitmap's 5 x 3 size.
    EXPECT_EQ(enclosure.markerColumn, 2);
    EXPECT_EQ(enclosure.markerOffset, 0);
    EXPECT_EQ(enclosure.markerRow, 1);
    EXPECT_EQ(enclosure.W, 5);
    EXPECT_EQ(enclosure.H, 3);
    EXPECT_EQ(enclosure.L, 3);
}

TEST_F(EnclosureModel, CellsOutsideTheGridAreSkipped) {
    // At (0, 0, 0) the layers would run on to x2 = −1 and −2, and columns 0 and 1 would fall at x1
    // = −2 and −1. Those cells are dropped, leaving columns 3 and 4 of row 0 at x3 = 1 and the
    // marker cell.
    AddExample();
    // Driver in the grid's corner: only the cells at non-negative coordinates remain.
    EXPECT_EQ(Stamp(0, 0, 0, 20, 20, 20), (std::set<Cell>{{0, 0, 0}, {1, 0, 1}, {2, 0, 1}}));
}

TEST_F(EnclosureModel, WithoutLayersOrGridTheArrayIsLeftAlone) {
    // Each call lacks one input in turn: there are no layers, then the first grid size is zero,
    // then the array is null. None of them may write a byte.
    std::vector<uint8_t> walls(8, 7);
    enclosure.BuildWalls(1, 1, 1, walls.data(), 2, 2, 2);
    EXPECT_EQ(walls, std::vector<uint8_t>(8, 7));
    AddExample();
    enclosure.BuildWalls(1, 1, 1, walls.data(), 0, 2, 2);
    enclosure.BuildWalls(1, 1, 1, nullptr, 2, 2, 2);
    EXPECT_EQ(walls, std::vector<uint8_t>(8, 7));
}

// A one-row bitmap and the runs ScanSegments must report for it, in order.
struct RowCase {
    const char* row;
    std::vector<std::tuple<int, int, bool>> segments; // c0, length, marker
};

// Parameterised over RowCase while reusing the fixture's folder and enclosure.
class ScanRow : public EnclosureModel, public ::testing::WithParamInterface<RowCase> {};

TEST_P(ScanRow, EmitsTheRunsOfTheRow) {
    AddBitmap(DrawBitmap({GetParam().row}), "1", "row.bmp");
    std::vector<std::tuple<int, int, bool>> got;
    // A bitmap of one row can only yield row 0.
    enclosure.ScanSegments([&](const TEnclosure::Segment& s) {
        EXPECT_EQ(s.row, 0);
        got.emplace_back(s.c0, s.length, s.marker);
    });
    EXPECT_EQ(got, GetParam().segments) << GetParam().row;
}

// As the cases show, grey joins a run when it lies between dark pixels and is dropped between
// whites, yet it makes a run of its own in the last column. A red pixel ends the dark run before
// it and forms a one-pixel marker run.
INSTANTIATE_TEST_SUITE_P(
    Pixels, ScanRow,
    ::testing::Values(RowCase{"BBBRW", {{0, 3, false}, {3, 1, true}}}, // the marker ends the run
                      RowCase{"BGBWW", {{0, 3, false}}},               // grey between blacks
                      RowCase{"WGWWW", {}},                            // grey between whites
                      RowCase{"WWWWG", {{4, 1, false}}},               // grey in the last column
                      RowCase{"WBBBB", {{1, 4, false}}},               // run up to the last column
                      RowCase{"BWBWB", {{0, 1, false}, {2, 1, false}, {4, 1, false}}},
                      RowCase{"WWWWW", {}}));

TEST_F(EnclosureModel, LayersStackWithOffsetsAlongDecreasingX2) {
    AddBitmap(DrawBitmap({"BB", "BB"}), "2", "first.bmp");
    AddBitmap(DrawBitmap({"RB", "WW"}), "3", "second.bmp");
    std::vector<int> offsets;
    enclosure.ScanSegments([&](const TEnclosure::Segment& s) { offsets.push_back(s.offset); });
    // Each run carries the summed counts of the layers before its own: 0 for the first layer and 2
    // for the second.
    EXPECT_EQ(offsets, (std::vector<int>{0, 0, 2, 2}));
    EXPECT_EQ(enclosure.L, 5);
    EXPECT_EQ(enclosure.markerOffset, 2);
    EXPECT_FLOAT_EQ(enclosure.HalfDepth, 2.5f);

    // Marker at (5, 5, 5): the second layer covers x2 5..3, the first 7..6.
    std::set<Cell> expected;
    // The marker layer (count 3) covers x2 = 5, 4, 3, and its row 0, "RB", puts cells at x1 = 5
    // and 6 on x3 = 5.
    for (int x2 : {5, 4, 3}) expected.insert({5, x2, 5}), expected.insert({6, x2, 5});
    // The first layer lies above it at x2 = 7 and 6; all four of its pixels are dark, and its rows
    // 0 and 1 land at x3 = 5 and 4.
    for (int x2 : {7, 6})
        for (int x1 : {5, 6})
            for (int x3 : {5, 4}) expected.insert({x1, x2, x3});
    EXPECT_EQ(Stamp(5, 5, 5, 10, 10, 10), expected);
}

TEST_F(EnclosureModel, ANonIntegerCountRaisesAndLeavesTheWallsAlone) {
    AddExample("3");
    AddExample("three");
    // Filled with 7 to show the throw comes before any cell is written.
    std::vector<uint8_t> walls(1000, 7);
    EXPECT_THROW(enclosure.BuildWalls(5, 5, 5, walls.data(), 10, 10, 10), Error);
    EXPECT_EQ(walls, std::vector<uint8_t>(1000, 7));
    // BuildPreview reads the counts as well, and throws on the same text.
    EXPECT_THROW(enclosure.BuildPreview(), Error);
    try {
        // The bad count is in the second layer, yet no segment of the first layer may be reported
        // before the throw, so all counts are parsed before scanning begins.
        enclosure.ScanSegments(
            [](const TEnclosure::Segment&) { FAIL() << "segment before error"; });
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "'three' is not a valid integer value");
    }
}

// The bitmap has no red pixel, so the marker fields set by hand decide placement. Column 1 at x1 =
// 3 puts the two dark pixels at x1 = 2 and 3.
TEST_F(EnclosureModel, WithoutRedPixelTheMarkerFieldsPlaceTheEnclosure) {
    AddBitmap(DrawBitmap({"BB"}), "1", "plain.bmp");
    enclosure.markerColumn = 1;
    enclosure.markerOffset = 0;
    enclosure.markerRow = 0;
    EXPECT_EQ(Stamp(3, 3, 3, 6, 6, 6), (std::set<Cell>{{2, 3, 3}, {3, 3, 3}}));
}

// Bitmaps wider and higher than 256 pixels, runs and counts beyond 255 and a
// layer offset of 300 must all land where they belong, not wrap.
TEST_F(EnclosureModel, StampsBeyondOneByteValuesWithoutWrapping) {
    // The width, the height and the count of 300 all exceed 255.
    const int w = 270, h = 262;
    QImage thick(w, h, QImage::Format_RGB32);
    thick.fill(qRgb(0, 0, 0));
    QImage driver = thick;
    driver.setPixel(265, 259, qRgb(255, 0, 0));
    AddBitmap(thick, "300", "thick.bmp");
    AddBitmap(driver, "1", "driver.bmp");

    // Y = 301 holds exactly the 300 + 1 layers, and X and Z equal the bitmap's size, so every cell
    // of the grid should become wall.
    const int X = w, Y = 301, Z = h;
    std::vector<uint8_t> walls(static_cast<size_t>(X) * Y * Z, 7);
    // The marker pixel (column 265, row 259) placed at (265, 0, 2) maps column c to x1 = c and row
    // r to x3 = 261 − r. The driver layer sits at x2 = 0 with the thick layer's 300 above it.
    enclosure.BuildWalls(265, 0, 2, walls.data(), X, Y, Z);
    EXPECT_EQ(enclosure.markerOffset, 300);
    // Every cell holds 1; a wrapped coordinate would leave some cell at 7.
    EXPECT_EQ(std::count(walls.begin(), walls.end(), uint8_t{1}), int64_t{X} * Y * Z);

    // A count far beyond any grid only stamps the grid's share of it.
    enclosure.ClearLayers();
    // Of a count of two billion, only x2 = 2, 1 and 0 fit below the marker at x2 = 2, and both
    // pixels of the row become walls there.
    AddBitmap(DrawBitmap({"RB"}), "2000000000", "deep.bmp");
    EXPECT_EQ(Stamp(0, 2, 0, 2, 4, 1),
              (std::set<Cell>{{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}}));
}

TEST_F(EnclosureModel, PreviewBoxesAreCentredAndTheMarkerIsRed) {
    AddExample();
    enclosure.Alpha = 0.25f;
    const EnclosurePreview preview = enclosure.BuildPreview();
    ASSERT_EQ(preview.boxes.size(), 3u);
    struct Want {
        float centre[3], size[3];
        bool marker;
    };
    // Boxes come in scan order: the two dark runs of row 0, at columns 0–1 and 3–4, centred at
    // ±1.5 across five columns, then the one-pixel marker. Each box is 3 deep, the layer's count.
    const Want want[] = {{{0, -1.5f, -1.5f}, {3, 1, 2}, false},
                         {{0, -1.5f, 1.5f}, {3, 1, 2}, false},
                         {{0, -0.5f, 0}, {3, 1, 1}, true}};
    for (size_t b = 0; b < 3; ++b) {
        const PreviewBox& box = preview.boxes[b];
        for (int a = 0; a < 3; ++a) {
            EXPECT_FLOAT_EQ(box.centre[a], want[b].centre[a]) << b << a;
            EXPECT_FLOAT_EQ(box.size[a], want[b].size[a]) << b << a;
        }
        EXPECT_EQ(box.marker, want[b].marker);
        EXPECT_FLOAT_EQ(box.colour[0], 0.5f);
        EXPECT_FLOAT_EQ(box.colour[3], 0.25f);
        EXPECT_FLOAT_EQ(box.emission[0], box.marker ? 1.f : 0.f);
    }
    // The marker box's centre is also stored in the enclosure's MarkerPosition and in the
    // preview's markerPosition.
    for (int a = 0; a < 3; ++a) {
        EXPECT_FLOAT_EQ(enclosure.MarkerPosition[a], want[2].centre[a]);
        EXPECT_FLOAT_EQ(preview.markerPosition[a], want[2].centre[a]);
    }

    // Without layers the preview is empty and the marker position stays.
    enclosure.ClearLayers();
    const EnclosurePreview empty = enclosure.BuildPreview();
    EXPECT_TRUE(empty.boxes.empty());
    EXPECT_FLOAT_EQ(empty.markerPosition[1], -0.5f);
}

// A bitmap of many runs (a checkerboard has one per dark pixel) previews as
// the enclosure's outline with the marker once the runs pass the bound.
TEST_F(EnclosureModel, PreviewOfTooManyRunsIsTheOutlineWithTheMarker) {
    // Every dark or red pixel stands alone, giving 3 + 2 + 3 = 8 runs.
    AddBitmap(DrawBitmap({"BWBWB", "WRWBW", "BWBWB"}), "2", "chequered.bmp");
    const EnclosurePreview all = enclosure.BuildPreview(8);
    EXPECT_EQ(all.runs, 8u);
    EXPECT_FALSE(all.outlineOnly);
    EXPECT_EQ(all.boxes.size(), 8u);

    // A bound of 8 still draws all eight boxes; a bound of 7 falls back to one outline box plus
    // the marker box, while runs still reports 8.
    const EnclosurePreview outline = enclosure.BuildPreview(7);
    EXPECT_EQ(outline.runs, 8u);
    EXPECT_TRUE(outline.outlineOnly);
    ASSERT_EQ(outline.boxes.size(), 2u);
    const PreviewBox& box = outline.boxes[0];
    const float centre[3] = {0, -0.5f, 0}, size[3] = {2, 3, 5}; // layers, rows, columns
    for (int a = 0; a < 3; ++a) {
        EXPECT_FLOAT_EQ(box.centre[a], centre[a]) << a;
        EXPECT_FLOAT_EQ(box.size[a], size[a]) << a;
        // The marker box sits where the full preview put it.
        EXPECT_FLOAT_EQ(outline.boxes[1].centre[a], outline.markerPosition[a]) << a;
        EXPECT_FLOAT_EQ(outline.markerPosition[a], all.markerPosition[a]) << a;
    }
    EXPECT_FALSE(box.marker);
    EXPECT_FLOAT_EQ(box.colour[3], enclosure.Alpha);
    EXPECT_TRUE(outline.boxes[1].marker);
}

TEST_F(EnclosureModel, InsertLayerCopiesForeignBitmapsAndIgnoresMissingFiles) {
    TempDir elsewhere;
    const auto outside = SaveBitmap(DrawBitmap({"BR"}), elsewhere / "in.bmp");
    // A file that does not exist adds no layer and does not throw.
    enclosure.InsertLayer(0, dir / "missing.bmp", "1");
    EXPECT_EQ(enclosure.LayerCount(), 0);

    // The bitmap lives outside the data folder, so it is copied in under its own name; the byte
    // comparison below checks the copy.
    enclosure.AddLayer(outside, 4);
    ASSERT_EQ(enclosure.LayerCount(), 1);
    EXPECT_EQ(enclosure.LayerFileName(0), "in.bmp");
    EXPECT_EQ(enclosure.LayerCountText(0), "4");
    EXPECT_EQ(enclosure.LayerImage(0).size(), QSize(2, 1));
    EXPECT_EQ(test::ReadBytes(dir / "in.bmp"), test::ReadBytes(outside));

    // A bitmap already in the folder, named with a trailing separator, is not copied onto itself.
    const auto inside = SaveBitmap(DrawBitmap({"WB"}), dir / "own.bmp");
    const auto before = test::ReadBytes(inside);
    // Appending "" gives the folder a trailing separator, and the layer path goes through ".". The
    // two spellings differ but name the same file.
    TEnclosure trailing(dir.path() / "");
    trailing.InsertLayer(0, dir.path() / "." / "own.bmp", "1");
    EXPECT_EQ(trailing.LayerFileName(0), "own.bmp");
    // The bytes are unchanged, because the file was recognised as already in the folder.
    EXPECT_EQ(test::ReadBytes(inside), before);

    // A file with a bitmap name but text inside.
    std::ofstream(elsewhere / "junk.bmp") << "not a bitmap";
    EXPECT_THROW(enclosure.InsertLayer(0, elsewhere / "junk.bmp", "1"), Error);
    EXPECT_EQ(enclosure.LayerCount(), 1);
}

TEST_F(EnclosureModel, LayerListEditing) {
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) AddBitmap(DrawBitmap({"B"}), "1", name);
    const auto names = [&] {
        std::string s;
        for (int i = 0; i < enclosure.LayerCount(); ++i)
            s += enclosure.LayerCountText(i) + "=" + enclosure.LayerFileName(i) + " ";
        return s;
    };
    // Moving index 0 to 2 takes a from the front and shifts b and c forward.
    enclosure.MoveLayer(0, 2);
    EXPECT_EQ(names(), "1=b.bmp 1=c.bmp 1=a.bmp ");
    // Moving it back restores a, b, c; swapping 1 and 2 then gives a, c, b.
    enclosure.MoveLayer(2, 0);
    enclosure.SwapLayers(1, 2);
    EXPECT_EQ(names(), "1=a.bmp 1=c.bmp 1=b.bmp ");

    // UpdateLayer replaces both the file name and the count text at an existing index.
    enclosure.UpdateLayer(1, "c.bmp", "5");
    enclosure.UpdateLayer(3, "x.bmp", "9"); // not a layer: nothing
    EXPECT_EQ(names(), "1=a.bmp 5=c.bmp 1=b.bmp ");
    enclosure.DeleteLayer(0);
    EXPECT_EQ(names(), "5=c.bmp 1=b.bmp ");
    // Only two layers remain, so index 2 is out of range, as are −1 and an insert at 5.
    EXPECT_THROW(enclosure.DeleteLayer(2), Error);
    EXPECT_THROW(enclosure.LayerFileName(-1), Error);
    EXPECT_THROW(enclosure.InsertLayer(5, dir / "a.bmp", "1"), Error);
}

TEST_F(EnclosureModel, XmlRoundTripKeepsLayersPositionAndMarker) {
    AddExample("3");
    AddBitmap(DrawBitmap({"BBBBB", "BWWWB", "BBBBB"}), "12", "frame.bmp");
    enclosure.pos[0] = 4, enclosure.pos[1] = -5, enclosure.pos[2] = 6;
    // Scanning here reads the marker from the red pixel before the save.
    enclosure.ScanSegments([](const TEnclosure::Segment&) {});

    pugi::xml_document doc;
    pugi::xml_node element = doc.append_child("Enclosure");
    element.append_child("stale"); // removed by the save
    enclosure.SaveToXML(element);
    EXPECT_FALSE(element.child("stale"));
    // Layers are written in list order, so the last child is frame.bmp with its count.
    EXPECT_STREQ(element.child("layers").last_child().child_value("image"), "frame.bmp");
    EXPECT_STREQ(element.child("layers").last_child().child_value("count"), "12");
    // The driver's y carries the marker's layer offset, which is 0 here.
    EXPECT_STREQ(element.child("driver").child_value("y"), "0");

    TEnclosure loaded(dir.path());
    loaded.LoadFromXML(element);
    ASSERT_EQ(loaded.LayerCount(), 2);
    EXPECT_EQ(loaded.LayerFileName(0), "example.bmp");
    EXPECT_EQ(loaded.LayerCountText(1), "12");
    // The loaded layer reads its bitmap from the same folder, giving an equal image.
    EXPECT_EQ(loaded.LayerImage(1), enclosure.LayerImage(1));
    EXPECT_EQ(std::vector<int>(loaded.pos, loaded.pos + 3), (std::vector<int>{4, -5, 6}));
    // Column 2 and row 1 come back through the driver element.
    EXPECT_EQ(loaded.markerColumn, 2);
    EXPECT_EQ(loaded.markerRow, 1);
}

// A parse failure marks the test failed without stopping it. The Enclosure root is returned, and
// it is an empty node when absent.
pugi::xml_node Parse(pugi::xml_document& doc, const char* text) {
    EXPECT_TRUE(doc.load_string(text));
    return doc.child("Enclosure");
}

// A layer whose bitmap is missing, unreadable or named outside the folder is
// kept without image (never read through such a name), reported, saved back
// as listed, and makes the job refuse to run rather than stamp a hole.
TEST_F(EnclosureModel, UnreadableLayersAreKeptReportedAndNeverReadOutsideTheFolder) {
    // Real bitmaps wait where a name with a folder part would lead.
    const auto data = dir / "data";
    // Real bitmaps lie wherever a name with a folder part could lead, so a null image shows the
    // name was refused rather than merely not found.
    std::filesystem::create_directories(data / "sub");
    SaveBitmap(DrawBitmap({"B"}), data / "ok.bmp");
    SaveBitmap(DrawBitmap({"B"}), dir / "evil.bmp");
    SaveBitmap(DrawBitmap({"B"}), data / "sub" / "x.bmp");
    const std::string absolute = PathToUtf8(dir / "evil.bmp");
    const std::string text = "<Enclosure><pos><x>1</x></pos><layers>"
                             "<layer><image>ok.bmp</image><count>2</count></layer>"
                             "<layer><image>gone.bmp</image><count>3</count></layer>"
                             "<layer><image>../evil.bmp</image><count>1</count></layer>"
                             "<layer><image>sub/x.bmp</image><count>1</count></layer>"
                             "<layer><image>sub\\x.bmp</image><count>1</count></layer>"
                             "<layer><image>" +
                             absolute +
                             "</image><count>1</count></layer>"
                             "<layer><image></image><count>1</count></layer>"
                             "<layer><count>1</count></layer>"
                             "</layers><driver><x>1</x><y>2</y><z>3</z></driver></Enclosure>";
    // A file that exists in the folder but holds no bitmap.
    std::ofstream(data / "text.bmp") << "not a bitmap";
    // Spliced in just before </layers>, as the ninth layer.
    const std::string withText = text.substr(0, text.find("</layers>")) +
                                 "<layer><image>text.bmp</image><count>1</count></layer>" +
                                 text.substr(text.find("</layers>"));
    pugi::xml_document doc;
    TEnclosure loaded(data);
    loaded.LoadFromXML(Parse(doc, withText.c_str()));
    ASSERT_EQ(loaded.LayerCount(), 9);
    EXPECT_EQ(loaded.LayerFileName(0), "ok.bmp");
    EXPECT_FALSE(loaded.LayerImage(0).isNull());
    // Only ok.bmp gets an image; the other eight are kept as null.
    for (int n = 1; n < 9; ++n) EXPECT_TRUE(loaded.LayerImage(n).isNull()) << n;
    const std::vector<std::string> problems = loaded.Problems();
    // There is one problem per layer without an image.
    ASSERT_EQ(problems.size(), 8u);
    // Problems number layers from one, so gone.bmp is layer 2.
    EXPECT_EQ(problems[0].rfind("layer 2 has no bitmap: ", 0), 0u) << problems[0];
    EXPECT_NE(problems[1].find("\"../evil.bmp\" is not a plain file name"), std::string::npos)
        << problems[1];
    // pos has no y element, so y reads 0; a missing position value is not an error, unlike a
    // missing driver value.
    EXPECT_EQ(loaded.pos[0], 1);
    EXPECT_EQ(loaded.pos[1], 0);
    // markerRow comes from the driver's z of 3.
    EXPECT_EQ(loaded.markerRow, 3);

    // Saved back exactly as listed.
    pugi::xml_document saved;
    loaded.SaveToXML(saved.append_child("Enclosure"));
    std::vector<std::string> names;
    for (pugi::xml_node layer : saved.child("Enclosure").child("layers").children("layer"))
        names.push_back(layer.child("image").text().as_string());
    // Two empty names are saved: the empty image element and the layer with none.
    EXPECT_EQ(names, (std::vector<std::string>{"ok.bmp", "gone.bmp", "../evil.bmp", "sub/x.bmp",
                                               "sub\\x.bmp", absolute, "", "", "text.bmp"}));

    // The layers that are there still scan in place: the missing ones keep
    // their depth in the stack.
    std::vector<int32_t> offsets;
    loaded.ScanSegments([&](const TEnclosure::Segment& s) { offsets.push_back(s.offset); });
    // Only ok.bmp scans, at offset 0. L still sums every listed count, 2 + 3 + seven ones = 12.
    EXPECT_EQ(offsets, std::vector<int32_t>{0});
    EXPECT_EQ(loaded.L, 12);

    TTarvoProject project;
    // The folder is set before loading, so names resolve inside data.
    project.Enclosure.SetFolder(data);
    project.Enclosure.LoadFromXML(Parse(doc, withText.c_str()));
    // The project refuses to plan a run, naming the first layer problem, and passes all eight load
    // problems on.
    EXPECT_NE(project.PlanProblem().find("The enclosure is incomplete: layer 2 has no bitmap"),
              std::string::npos)
        << project.PlanProblem();
    EXPECT_EQ(project.LoadProblems().size(), 8u);
}

// A small list can name one large, well-compressed bitmap many times: the
// layers together are bounded, and what is beyond is neither decoded nor kept.
TEST_F(EnclosureModel, LayersBeyondThePixelsOfAnEnclosureAreKeptWithoutImage) {
    QImage large(4096, 4096, QImage::Format_Mono); // 16 Mpixels in a few kilobytes of PNG
    large.fill(1);
    ASSERT_TRUE(large.save(PathToQString(dir / "large.png"), "PNG"));
    // This many such bitmaps fit under kMaxEnclosurePixels; the list names two more than that.
    const int fit = static_cast<int>(kMaxEnclosurePixels / (4096 * 4096));
    std::string text = "<Enclosure><layers>";
    for (int n = 0; n < fit + 2; ++n)
        text += "<layer><image>large.png</image><count>1</count></layer>";
    text += "</layers><driver><x>0</x><y>0</y><z>0</z></driver></Enclosure>";
    pugi::xml_document doc;
    enclosure.LoadFromXML(Parse(doc, text.c_str()));
    ASSERT_EQ(enclosure.LayerCount(), fit + 2);
    // The decoded layers fill the bound exactly, and nothing beyond it is counted.
    EXPECT_EQ(enclosure.Pixels(), kMaxEnclosurePixels);
    // The two layers past the bound are kept without an image, and each is reported.
    ASSERT_EQ(enclosure.Problems().size(), 2u);
    EXPECT_NE(enclosure.Problems()[0].find(EnclosurePixelsProblem()), std::string::npos);
    // A further layer would pass the bound, so inserting it throws and the list keeps its length.
    EXPECT_THROW(enclosure.InsertLayer(0, dir / "large.png", "1"), Error);
    EXPECT_EQ(enclosure.LayerCount(), fit + 2);
}

TEST_F(EnclosureModel, LoadRaisesOnBadCountOrMissingDriverValue) {
    SaveBitmap(DrawBitmap({"B"}), dir / "ok.bmp");
    // The bad cases are a count of "x", a layer without a count, a driver without y, a y of 1.5,
    // and no driver element at all.
    const char* bad[] = {
        "<Enclosure><layers><layer><image>ok.bmp</image><count>x</count></layer></layers>"
        "<driver><x>0</x><y>0</y><z>0</z></driver></Enclosure>",
        "<Enclosure><layers><layer><image>ok.bmp</image></layer></layers>"
        "<driver><x>0</x><y>0</y><z>0</z></driver></Enclosure>",
        "<Enclosure><layers/><driver><x>0</x><z>0</z></driver></Enclosure>",
        "<Enclosure><layers/><driver><x>0</x><y>1.5</y><z>0</z></driver></Enclosure>",
        "<Enclosure><layers/></Enclosure>"};
    for (const char* text : bad) {
        pugi::xml_document doc;
        EXPECT_THROW(enclosure.LoadFromXML(Parse(doc, text)), Error) << text;
    }
}

TEST(EnclosureText, IntegersAndPlainNames) {
    // Spaces around the number and a leading + are accepted; 2147483647 is the largest value that
    // passes.
    EXPECT_EQ(ParseInteger("12"), 12);
    EXPECT_EQ(ParseInteger(" -7 "), -7);
    EXPECT_EQ(ParseInteger("+3"), 3);
    EXPECT_EQ(ParseInteger("2147483647"), 2147483647);
    for (const char* bad : {"", " ", "1.5", "3x", "2147483648", "+-1", "--1", "0x10"})
        EXPECT_THROW(ParseInteger(bad), Error) << bad;

    // A plain name may contain ".." inside it and may be up to 255 characters long. Separators of
    // either kind, a drive prefix, "." and "..", 256 characters and an embedded NUL are all
    // refused.
    EXPECT_TRUE(IsPlainFileName("box.bmp"));
    EXPECT_TRUE(IsPlainFileName("a..b.bmp"));
    EXPECT_TRUE(IsPlainFileName(std::string(255, 'a')));
    for (const std::string& bad :
         std::vector<std::string>{"", ".", "..", "../a.bmp", "a/b.bmp", "a\\b.bmp", "/a.bmp",
                                  "C:a.bmp", std::string(256, 'a'), std::string("a\0b", 3)})
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}

} // namespace
} // namespace aurivo
