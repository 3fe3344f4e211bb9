// Colour maps without widgets: spectral colours, the "Default" map, reading and
// writing *.map files, the map list and the table lookup.
#include "color_palette.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace aurivo {
namespace {

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions that return
// void. The QFile closes and flushes when it goes out of scope, before the path is used.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

// Same reasoning as WriteFile: EXPECT keeps the helper returning a value, and a failed open yields
// an empty array.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Fills every entry with a sentinel value, so a test can tell which entries a load or fill left
// untouched.
ColorTableArray Filled(Rgba value) {
    ColorTableArray table;
    table.fill(value);
    return table;
}

// Wavelengths outside 380..780 nm give black, and so do NaN and huge negative values. The edges of
// the range come out dimmed, for example 97 instead of 255.
TEST(ColorMapSpectrum, WavelengthsAndDefaultMap) {
    struct Case {
        double nm;
        Rgb rgb;
    };
    const Case cases[] = {{380, {97, 0, 97}}, {440, {0, 0, 255}},   {490, {0, 255, 255}},
                          {510, {0, 255, 0}}, {580, {255, 255, 0}}, {645, {255, 0, 0}},
                          {700, {255, 0, 0}}, {780, {97, 0, 0}},    {379.9, {0, 0, 0}},
                          {781, {0, 0, 0}},   {NAN, {0, 0, 0}},     {-1e300, {0, 0, 0}}};
    for (const Case& c : cases) EXPECT_EQ(WavelengthToRGB(c.nm), c.rgb) << c.nm;

    // Positions outside 0..1, and NaN, give black.
    for (double t : {-0.1, 1.1, static_cast<double>(NAN)})
        EXPECT_EQ(SpectrumColor(t), (Rgb{0, 0, 0}));
    // Intensity runs from 0 at the first pair of arguments to full 255 at the second.
    EXPECT_EQ(SpectrumIntensity(0.0, 0.0), 0);
    EXPECT_EQ(SpectrumIntensity(1.0, 1.0), 255);

    ColorTableArray table = Filled({1, 2, 3, 4});
    FillDefaultMap(table, kInitialColorTransparency);
    // 0.9 × 255 = 229.5, rounded half to even.
    EXPECT_EQ(table[32], (Rgba{60, 0, 255, 230}));
    EXPECT_EQ(table[128], (Rgba{255, 253, 0, 230}));
    EXPECT_EQ(table[224], (Rgba{197, 0, 0, 230}));
    // Entry 0 is the 380 nm colour from the table above, with the reduced alpha.
    EXPECT_EQ(table[0], (Rgba{97, 0, 97, 230}));
    // Without a transparency argument the alpha stays at the full 255.
    FillDefaultMap(table);
    EXPECT_EQ(table[255].a, 255);
}

// Each number is reduced modulo 256, so 300 reads as 44 and -1 as 255. Alpha is also scaled by the
// transparency factor, so 255 becomes 230.
TEST(ColorMapFile, ReadsBytesModulo256AndKeepsUnreachedEntries) {
    QTemporaryDir dir;
    // Numbers may run over line ends; anything after the fourth is ignored;
    // trailing blank lines add nothing.
    const QString path = WriteFile(dir, QStringLiteral("a.map"),
                                   "300 0 0 255\r\n"
                                   "-1\t2 3 128 extra words\r\n"
                                   "  4 5\r\n6 255\r\n"
                                   "\r\n\r\n");
    ColorTableArray table = Filled({9, 9, 9, 9});
    QString error;
    // On failure, the loader's error text is printed alongside.
    ASSERT_TRUE(LoadColorMap(path, table, error, kInitialColorTransparency)) << error.toStdString();
    EXPECT_EQ(table[0], (Rgba{44, 0, 0, 230}));
    EXPECT_EQ(table[1], (Rgba{255, 2, 3, 115})); // 128 × 0.9 = 115.2
    EXPECT_EQ(table[2], (Rgba{4, 5, 6, 230}));
    // The file holds only three entries, so entries 3 to 255 keep their sentinel.
    EXPECT_EQ(table[3], (Rgba{9, 9, 9, 9}));
    EXPECT_EQ(table[255], (Rgba{9, 9, 9, 9}));
}

// Reading stops after entry 255. The later lines, including the unreadable one, are never parsed,
// so the load still succeeds.
TEST(ColorMapFile, StopsAfterEntry255) {
    QTemporaryDir dir;
    QByteArray text;
    for (int i = 0; i < 300; ++i) text += QByteArray::number(i) + " 0 0 255\r\n";
    text += "not a number\r\n"; // never reached
    ColorTableArray table{};
    QString error;
    EXPECT_TRUE(LoadColorMap(WriteFile(dir, QStringLiteral("b.map"), text), table, error));
    // Entry 255 comes from the line that starts with 255.
    EXPECT_EQ(table[255], (Rgba{255, 0, 0, 255}));
}

// Each row has one bad entry after the good ones: a word, a decimal, a number too large to read, a
// truncated entry, or a bad first line. The load returns false with a message. Entries before the
// bad one are kept, and the bad entry's partial values are never written, so entry 1 keeps its
// sentinel.
TEST(ColorMapFile, BadOrMissingInputKeepsWhatWasReadAndReportsIt) {
    QTemporaryDir dir;
    struct Case {
        QByteArray text;
        int entriesRead;
    };
    const Case cases[] = {
        {"1 2 3 4\r\n5 6 seven 8\r\n9 10 11 12\r\n", 1},
        {"1 2 3 4\r\n5 6 7.5 8\r\n", 1},
        {"1 2 3 4\r\n5 6 99999999999 8\r\n", 1},
        {"1 2 3 4\r\n5 6\r\n", 1}, // file ends inside an entry
        {"x\r\n", 0},
    };
    for (const Case& c : cases) {
        ColorTableArray table = Filled({9, 9, 9, 9});
        QString error;
        EXPECT_FALSE(LoadColorMap(WriteFile(dir, QStringLiteral("bad.map"), c.text), table, error))
            << c.text.toStdString();
        EXPECT_FALSE(error.isEmpty());
        // Entry 0 holds the file's first values only when that entry was read completely.
        const Rgba first = c.entriesRead > 0 ? Rgba{1, 2, 3, 4} : Rgba{9, 9, 9, 9};
        EXPECT_EQ(table[0], first);
        EXPECT_EQ(table[1], (Rgba{9, 9, 9, 9}));
        EXPECT_EQ(table[2], (Rgba{9, 9, 9, 9}));
    }
    ColorTableArray table = Filled({9, 9, 9, 9});
    QString error;
    // A missing file fails and leaves the whole table as it was.
    EXPECT_FALSE(LoadColorMap(dir.filePath(QStringLiteral("none.map")), table, error));
    EXPECT_EQ(table, Filled({9, 9, 9, 9}));
}

// The markers are inserted in reverse order but end up sorted: blue at 0 and red at 255.
TEST(ColorMapFile, CreatorGradientWrittenWithCrLf) {
    QTemporaryDir dir;
    std::vector<ColorMarker> markers;
    InsertMarker(markers, {255, Qt::red});
    InsertMarker(markers, {0, Qt::blue});
    const QString path = dir.filePath(QStringLiteral("c.map"));
    QString error;
    ASSERT_TRUE(SaveColorMap(path, markers, error));
    const QList<QByteArray> lines = ReadFile(path).split('\n');
    ASSERT_EQ(lines.size(), 257); // 256 lines and the empty rest after the last line end
    EXPECT_EQ(lines[0], "0 0 0 255\r");
    EXPECT_EQ(lines[1], "0 0 255 255\r");
    EXPECT_EQ(lines[255], "254 0 1 255\r"); // t = 1/255

    EXPECT_TRUE(lines[256].isEmpty());

    // The written map reads back as it was computed.
    ColorTableArray table{};
    ASSERT_TRUE(LoadColorMap(path, table, error));
    const std::vector<Rgb> expected = ColorMapLines(markers);
    for (size_t i = 0; i < 256; ++i)
        EXPECT_EQ(table[i], (Rgba{expected[i].r, expected[i].g, expected[i].b, 255})) << i;

    // A path under folders that do not exist makes the save fail with a message.
    EXPECT_FALSE(
        SaveColorMap(dir.filePath(QStringLiteral("no/such/folder/x.map")), markers, error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ColorMapFile, MarkerListShapesTheLines) {
    // Two markers at one position: the second adds no line, but its colour
    // starts the next segment.
    std::vector<ColorMarker> markers;
    for (const ColorMarker& m : {ColorMarker{0, Qt::blue}, ColorMarker{10, Qt::white},
                                 ColorMarker{10, Qt::green}, ColorMarker{20, Qt::red}})
        InsertMarker(markers, m);
    EXPECT_EQ(markers[1].color, QColor(Qt::white)); // equal positions keep insertion order
    const std::vector<Rgb> lines = ColorMapLines(markers);
    // Positions 0 to 20 give 21 lines, one per position.
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[11], (Rgb{0, 255, 0})); // t = 1 at the segment's start: the previous colour

    // Without the red end the file stops at the last marker; loading it leaves
    // the higher entries alone.
    markers.pop_back();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("short.map"));
    QString error;
    ASSERT_TRUE(SaveColorMap(path, markers, error));
    ColorTableArray table = Filled({9, 9, 9, 9});
    ASSERT_TRUE(LoadColorMap(path, table, error));
    // Entry 10 was written with full alpha, while entry 11 and above keep the sentinel.
    EXPECT_EQ(table[10].a, 255);
    EXPECT_EQ(table[11], (Rgba{9, 9, 9, 9}));

    // An empty marker list gives no lines.
    EXPECT_TRUE(ColorMapLines({}).empty());
}

TEST(ColorMapFile, BlendTruncatesEachTerm) {
    // Each weighted term is truncated on its own: 255 × 0.5 = 127.5 becomes 127, and black adds 0.
    EXPECT_EQ(BlendColors(Qt::white, Qt::black, 0.5), (Rgb{127, 127, 127}));
    // 1 × 0.5 + 1 × 0.5 becomes 0 + 0, because both halves are truncated before they are added.
    EXPECT_EQ(BlendColors(QColor(1, 1, 1), QColor(1, 1, 1), 0.5), (Rgb{0, 0, 0}));
    // Hue 0 at full saturation and value is pure red, and weight 1.0 keeps it unchanged.
    EXPECT_EQ(BlendColors(QColor::fromHsv(0, 255, 255), Qt::black, 1.0), (Rgb{255, 0, 0}));
}

TEST(ColorMapFile, StripRepaintsTheMarkerColumn) {
    const QImage strip = ColorStripImage({{0, Qt::blue}, {255, Qt::red}});
    // The strip is 255 columns wide and 28 rows tall.
    ASSERT_EQ(strip.size(), QSize(255, 28));
    // Column 0 is black in the first segment, then blue as the next one starts.
    EXPECT_EQ(strip.pixel(0, 27), qRgb(0, 0, 255));
    EXPECT_EQ(strip.pixel(254, 0), qRgb(253, 0, 1)); // t = 2/256
}

TEST(ColorMapList, EarlierFoldersHideTheSameNameAndOtherFilesAreIgnored) {
    QTemporaryDir user, shipped;
    WriteFile(user, QStringLiteral("Mine.map"), "");
    WriteFile(user, QStringLiteral("Gray.map"), "1 2 3 255\r\n");
    WriteFile(shipped, QStringLiteral("Gray.map"), "");
    WriteFile(shipped, QStringLiteral("Uniform.map"), "");
    WriteFile(shipped, QStringLiteral("notes.txt"), "");
    const QStringList folders{user.path(), user.filePath(QStringLiteral("missing")),
                              shipped.path()};
    EXPECT_EQ(ColorMapNames(folders),
              (QStringList{QStringLiteral("Gray.map"), QStringLiteral("Mine.map"),
                           QStringLiteral("Uniform.map")}));
    const QStringList paths = ColorMapPaths(folders);
    // Gray.map resolves to the earlier, user folder, as an absolute path.
    EXPECT_EQ(paths[0], QDir(user.path()).absoluteFilePath(QStringLiteral("Gray.map")));
    // A list with only a missing folder gives no names.
    EXPECT_TRUE(ColorMapNames({user.filePath(QStringLiteral("missing"))}).isEmpty());

    // Entry 0 is "Default"; a bad index falls back to it too.
    QString error;
    // Index 0 selects the built-in default map. Entry 128 matches the default map seen above, but
    // with full alpha 255.
    ASSERT_TRUE(ApplyColorMap(0, paths, 10, error));
    EXPECT_EQ(ColorTable()[128], (Rgba{255, 253, 0, 255}));
    // ColorTable() is global and shared by all tests, so it is saved here and restored at the end.
    const ColorTableArray saved = ColorTable();
    // Index 1 loads the first path, the user's Gray.map, so index i reads paths[i − 1]. Its alpha
    // stays at 255.
    ASSERT_TRUE(ApplyColorMap(1, paths, 10, error));
    EXPECT_EQ(ColorTable()[0], (Rgba{1, 2, 3, 255}));
    EXPECT_EQ(ColorTable()[128], (Rgba{255, 253, 0, 255})); // not in the file: kept
    ColorTable() = saved;
}

// The index is the value times 255, rounded. Inside 0..255 the entry is copied out and the call
// returns true. Otherwise the caller's colour is left untouched and the call returns false. So
// -0.4/255 rounds to entry 0, -0.6/255 rounds to -1 and is rejected, and 255.6/255 rounds to 256
// and is rejected.
TEST(ColorMapLookup, IndexRoundsAndOutOfRangeKeepsTheCallersColour) {
    ColorTableArray& table = ColorTable();
    const ColorTableArray saved = table;
    // Entry i gets red = i, so a colour shows which index was looked up.
    for (size_t i = 0; i < 256; ++i) table[i] = {static_cast<uint8_t>(i), 0, 0, 255};
    struct Case {
        double v;
        int entry; // -1: unchanged
    };
    const Case cases[] = {{1.0, 255},         {0.0, 0},          {-0.4 / 255, 0}, {-0.6 / 255, -1},
                          {254.4 / 255, 254}, {255.6 / 255, -1}, {2.0, -1},       {NAN, -1}};
    for (const Case& c : cases) {
        Rgba colour{1, 2, 3, 4};
        EXPECT_EQ(ColorFromTable(c.v, colour), c.entry >= 0) << c.v;
        const Rgba expected = c.entry >= 0 ? table[static_cast<size_t>(c.entry)] : Rgba{1, 2, 3, 4};
        EXPECT_EQ(colour, expected) << c.v;
    }

    // The bar is 39 pixels wide and 255 rows tall, with row y showing entry 255 − y. Row 0
    // therefore shows entry 255 and row 254 shows entry 1.
    const QImage bar = ColorBarImage(table);
    ASSERT_EQ(bar.size(), QSize(39, 255));
    EXPECT_EQ(bar.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(bar.pixel(38, 254), qRgb(1, 0, 0));
    // Puts back the global table saved at the start of the test.
    table = saved;
}

} // namespace
} // namespace aurivo
