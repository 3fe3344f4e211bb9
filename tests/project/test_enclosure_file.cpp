/*
 * Tests the enclosure file: ExportEnclosure writes a TEnclosure's XML description and its layer
 * bitmaps into one zlib stream, and ImportEnclosure reads that stream into another folder. The
 * helpers below build the uncompressed content by hand and compress it, so files can be made with
 * exactly one rule broken. Each such file must be refused with Error, with the folders and the
 * receiving enclosure left as they were. The fixture draws two bitmaps into a source folder and
 * gives them three layers, one bitmap used twice.
 */
#include "enclosure.h"
#include "enclosure_file.h"
#include "enclosure_generator.h"
#include "enclosure_test_util.h"
#include "project_types.h"

#include <QBuffer>

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include <zlib.h>

namespace aurivo {
namespace {

using test::DrawBitmap;
using test::ListFiles;
using test::ReadBytes;
using test::SaveBitmap;
using test::TempDir;
namespace fs = std::filesystem;

// Little-endian bytes of the two's-complement value, matching the length fields of the format. For
// example, 1000 gives E8 03 00 00 and -1 gives four FF bytes.
std::string Int32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    return {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
            static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
}

// The whole file as a string, so streams compare directly with literals and with each other.
std::string Bytes(const fs::path& file) {
    const auto v = ReadBytes(file);
    return {v.begin(), v.end()};
}

// The default output mode truncates, and the temporary stream closes at the end of the statement,
// so the bytes are on disk before the next call reads them.
void WriteRaw(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Level 9, the level whose header LayoutOfTheFile expects from the export. compressBound gives
// room for the worst case, and compress2 lowers size to the real length, which the resize keeps.
std::string Compress(const std::string& content) {
    uLongf size = compressBound(static_cast<uLong>(content.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(content.data()),
                        static_cast<uLong>(content.size()), 9),
              Z_OK);
    out.resize(size);
    return out;
}

// Inflates in 4096-byte passes for as long as zlib reports Z_OK. A complete stream ends with
// Z_STREAM_END, and any other final code fails the expectation.
std::string Decompress(const std::string& stream) {
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    std::string out;
    char buffer[4096];
    int ret = Z_OK;
    while (ret == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        ret = inflate(&z, Z_NO_FLUSH);
        // The bytes produced in this pass are the buffer size minus the space inflate left unused.
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    EXPECT_EQ(ret, Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

// A minimal valid description: CRLF line ends, position and driver at zero, and the given layers
// inserted verbatim.
std::string Document(const std::string& layers) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Enclosure><pos><x>0</x><y>0</y><z>0</z>"
           "</pos><layers>" +
           layers + "</layers><driver><x>0</x><y>0</y><z>0</z></driver></Enclosure>\r\n";
}

// The count is text, so a non-integer count can be written.
std::string Layer(const std::string& image, const std::string& count = "1") {
    return "<layer><image>" + image + "</image><count>" + count + "</count></layer>";
}

// The uncompressed content of an enclosure file.
std::string Content(const std::string& text,
                    const std::vector<std::pair<std::string, std::string>>& bitmaps) {
    // The text is prefixed with its length, then each bitmap follows as name length, name, byte
    // count and bytes. With empty text the result starts with four zero bytes, which callers strip
    // with substr(4).
    std::string out = Int32(static_cast<int32_t>(text.size())) + text;
    for (const auto& [name, bytes] : bitmaps)
        out += Int32(static_cast<int32_t>(name.size())) + name +
               Int32(static_cast<int32_t>(bytes.size())) + bytes;
    return out;
}

class EnclosureFile : public ::testing::Test {
protected:
    EnclosureFile() {
        fs::create_directories(source);
        // The single R of the first picture sits at column 2, row 1, the marker position the
        // round-trip test expects after import.
        SaveBitmap(DrawBitmap({"BBWBB", "WWRWW", "WWWWW"}), source / "front.bmp");
        SaveBitmap(DrawBitmap({"BBBBB", "BWWWB", "BBBBB"}), source / "frame.bmp");
        original.AddLayer(source / "front.bmp", 1);
        original.AddLayer(source / "frame.bmp", 7);
        original.AddLayer(source / "front.bmp", 2); // a bitmap shared by two layers
        original.pos[0] = 3, original.pos[1] = 4, original.pos[2] = -5;
        original.ScanSegments([](const TEnclosure::Segment&) {});
        // The raw bytes of frame.bmp, used both to build hand-made streams and to compare what an
        // import writes.
        bmp = Bytes(source / "frame.bmp");
    }

    // Members initialise in declaration order, so dir must come before the paths built from it,
    // and source before original.
    TempDir dir;
    const fs::path source = dir / "source";
    const fs::path target = dir / "target";
    const fs::path file = dir / "box.e3z";
    TEnclosure original{source};
    std::string bmp;
};

// The target receives each distinct bitmap once, although front.bmp serves two layers.
TEST_F(EnclosureFile, ExportAndImportGiveTheSameEnclosure) {
    ExportEnclosure(original, source, file);
    TEnclosure imported(target);
    ImportEnclosure(imported, target, file);

    ASSERT_EQ(imported.LayerCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(imported.LayerFileName(i), original.LayerFileName(i));
        EXPECT_EQ(imported.LayerCountText(i), original.LayerCountText(i));
        EXPECT_EQ(imported.LayerImage(i), original.LayerImage(i));
    }
    for (const char* name : {"front.bmp", "frame.bmp"})
        EXPECT_EQ(Bytes(target / name), Bytes(source / name));
    EXPECT_EQ(ListFiles(target), (std::vector<std::string>{"frame.bmp", "front.bmp"}));
    EXPECT_EQ(imported.markerColumn, 2);
    EXPECT_EQ(imported.markerRow, 1);
    EXPECT_EQ(std::vector<int>(imported.pos, imported.pos + 3), (std::vector<int>{3, 4, -5}));
    EXPECT_EQ(imported.Folder(), target);
}

// A generated enclosure not yet saved has its bitmaps in memory only: the
// export takes them from there, and the folder stays empty.
TEST_F(EnclosureFile, AnUnsavedEnclosureExportsItsBitmapsFromMemory) {
    const fs::path unsavedFolder = dir / "unsaved";
    TEnclosure generated(unsavedFolder);
    GenerateBaffle(generated, 12, 5, 2, 4);
    ASSERT_TRUE(generated.HasUnsavedBitmaps());
    ExportEnclosure(generated, unsavedFolder, file);
    // The export reads the bitmaps from memory and must not create the enclosure's folder.
    EXPECT_FALSE(fs::exists(unsavedFolder));
    TEnclosure imported(target);
    ImportEnclosure(imported, target, file);
    ASSERT_EQ(imported.LayerCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(imported.LayerImage(i), generated.LayerImage(i)) << i;
    // Masking with 0xFFFFFF drops the alpha byte, so only the red colour of that pixel is
    // compared.
    EXPECT_EQ(imported.LayerImage(1).pixel(0, 8) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(EnclosureFile, LayoutOfTheFile) {
    ExportEnclosure(original, source, file);
    const std::string stream = Bytes(file);
    ASSERT_GE(stream.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(stream[0]), 0x78); // zlib header of the best level
    EXPECT_EQ(static_cast<unsigned char>(stream[1]), 0xDA);

    const std::string content = Decompress(stream);
    int32_t textSize = 0;
    std::memcpy(&textSize, content.data(), 4); // the test machine is little-endian
    const std::string text = content.substr(4, static_cast<size_t>(textSize));
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Enclosure>", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    size_t bareLineFeeds = 0;
    // Counts line feeds with no carriage return before them: every line break in the text must be
    // CRLF.
    for (size_t i = 0; i < text.size(); ++i)
        bareLineFeeds += text[i] == '\n' && text[i - 1] != '\r';
    EXPECT_EQ(bareLineFeeds, 0u);
    EXPECT_NE(text.find("<image>frame.bmp</image>"), std::string::npos);

    const std::string front = Bytes(source / "front.bmp");
    // The bitmap section repeats front.bmp for each layer that uses it, in layer order, so the
    // shared bitmap is stored twice.
    EXPECT_EQ(
        content.substr(4 + text.size()),
        Content("", {{"front.bmp", front}, {"frame.bmp", bmp}, {"front.bmp", front}}).substr(4));
}

// The old file must keep its bytes, and the folder listing shows no leftover file beside it.
TEST_F(EnclosureFile, ExportWithAMissingBitmapWritesNothing) {
    WriteRaw(file, "previous");
    fs::remove(source / "frame.bmp");
    EXPECT_THROW(ExportEnclosure(original, source, file), Error);
    EXPECT_EQ(Bytes(file), "previous");
    EXPECT_EQ(ListFiles(dir.path()),
              (std::vector<std::string>{"box.e3z", "source", "source/front.bmp"}));
}

struct Hostile {
    const char* what;
    std::string stream; // the file's bytes as stored
};

// Every one of these is refused with an error, and nothing is written: not in
// the data folder, not beside it.
TEST_F(EnclosureFile, HostileFilesAreRefusedAndWriteNothing) {
    // One valid layer: the base for the truncated, checksum-less and bit-flipped cases.
    const std::string good = Compress(Content(Document(Layer("frame.bmp")), {{"frame.bmp", bmp}}));
    // The name in the XML and the stored name are given separately, so a mismatch or an unsafe
    // stored name can be tested on its own.
    const auto one = [&](const std::string& image, const std::string& name) {
        return Compress(Content(Document(Layer(image)), {{name, bmp}}));
    };
    const std::string text = Document(Layer("frame.bmp"));
    std::string huge = bmp; // 10000 x 10000 pixels in its header
    // Bytes 18 to 25 of a BMP info header hold width and height. Only these are replaced, so the
    // file stays small while announcing a large picture.
    huge.replace(18, 8, Int32(10000) + Int32(10000));
    // Few bytes, many pixels: one 16-Mpixel PNG for more layers than an enclosure holds.
    QImage large(4096, 4096, QImage::Format_Mono);
    large.fill(1);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && large.save(&buffer, "PNG"));
    std::string manyLayers;
    std::vector<std::pair<std::string, std::string>> manyBitmaps;
    // If the limit divided by 4096 x 4096 is q, this adds q + 1 layers of 16 777 216 pixels each,
    // which is more than the limit.
    for (int64_t n = 0; n <= kMaxEnclosurePixels / (4096 * 4096); ++n) {
        manyLayers += Layer("large.png");
        manyBitmaps.emplace_back("large.png", png.toStdString());
    }
    std::vector<Hostile> cases = {
        {"bitmaps beyond the pixels of an enclosure",
         Compress(Content(Document(manyLayers), manyBitmaps))},
        {"not zlib", "<?xml version=\"1.0\"?><Enclosure/>"},
        {"empty file", ""},
        {"truncated", good.substr(0, good.size() / 2)},
        {"no checksum", good.substr(0, good.size() - 4)},
        {"text length beyond the limit", Compress(Int32(0x7FFFFFFF) + text)},
        {"negative text length", Compress(Int32(-1) + text)},
        {"text longer than the stream", Compress(Int32(1000) + text)},
        {"not XML", Compress(Content("<Enclosure><layers>", {}))},
        {"no Enclosure element", Compress(Content("<Other/>", {}))},
        {"name with ..", one("../evil.bmp", "../evil.bmp")},
        {"name with a folder", one("sub/x.bmp", "sub/x.bmp")},
        {"name with a backslash", one("sub\\x.bmp", "sub\\x.bmp")},
        {"absolute name", one(PathToUtf8(dir / "evil.bmp"), PathToUtf8(dir / "evil.bmp"))},
        {"empty name", one("", "")},
        {"stored name differs", one("frame.bmp", "other.bmp")},
        {"stored name unsafe", one("frame.bmp", "../frame.bmp")},
        {"name length beyond the limit",
         Compress(Int32(static_cast<int32_t>(text.size())) + text + Int32(100000) + "frame.bmp")},
        {"bitmap beyond the limit", Compress(Int32(static_cast<int32_t>(text.size())) + text +
                                             Int32(9) + "frame.bmp" + Int32(0x7FFFFFF0))},
        {"bitmap longer than the stream", Compress(Int32(static_cast<int32_t>(text.size())) + text +
                                                   Int32(9) + "frame.bmp" + Int32(1000000) + bmp)},
        {"bitmap missing", Compress(Content(text, {}))},
        {"bitmap not an image", Compress(Content(text, {{"frame.bmp", "not a bitmap"}}))},
        {"bitmap announcing a huge size", Compress(Content(text, {{"frame.bmp", huge}}))},
        {"data after the last layer", Compress(Content(text, {{"frame.bmp", bmp}}) + "x")},
        {"count not an integer",
         Compress(Content(Document(Layer("frame.bmp", "many")), {{"frame.bmp", bmp}}))},
        {"driver value missing",
         Compress(Content("<Enclosure><layers/><driver><x>1</x></driver></Enclosure>", {}))},
    };
    // Single flipped bits anywhere in the stream.
    for (size_t at = 0; at < good.size(); at += 5) {
        std::string flipped = good;
        // Flipping bit at % 8 of every fifth byte reaches header, deflate data and checksum. Every
        // flipped stream must still be refused.
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << (at % 8)));
        cases.push_back({"flipped bit", flipped});
    }

    fs::create_directories(target);
    // A bitmap already in the target must keep its contents through every refused import.
    WriteRaw(target / "frame.bmp", "kept");
    // One enclosure serves all cases, and its layer count must stay 0 after each failure.
    TEnclosure enclosure(target);
    for (const Hostile& c : cases) {
        WriteRaw(file, c.stream);
        EXPECT_THROW(ImportEnclosure(enclosure, target, file), Error) << c.what;
        EXPECT_EQ(ListFiles(dir.path()),
                  (std::vector<std::string>{"box.e3z", "source", "source/frame.bmp",
                                            "source/front.bmp", "target", "target/frame.bmp"}))
            << c.what;
        EXPECT_EQ(Bytes(target / "frame.bmp"), "kept") << c.what;
        EXPECT_EQ(enclosure.LayerCount(), 0) << c.what;
    }

    // The untouched stream imports.
    WriteRaw(file, good);
    // After all the refusals, the same enclosure and folder still accept the good stream, and the
    // stored bitmap replaces the old frame.bmp.
    ImportEnclosure(enclosure, target, file);
    EXPECT_EQ(enclosure.LayerCount(), 1);
    EXPECT_EQ(Bytes(target / "frame.bmp"), bmp);
}

} // namespace
} // namespace aurivo
