/*
 * Tests the zlib file streams. ZlibFileWriter compresses written bytes and puts the file in place
 * only on close(). ZlibFileReader inflates the file and reads exact byte counts, throwing Error on
 * short or damaged data, missing files or a readAll limit. Helpers write a deterministic,
 * compressible pattern in growing pieces and capture an Error's message. Another test checks how a
 * compression-setting index maps to a zlib level.
 */
#include "zlib_stream.h"

#include "project_types.h"
#include "results_test_util.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using namespace aurivo;
using aurivo::test::ReadBytes;
using aurivo::test::TempFolder;
using aurivo::test::WriteBytes;

namespace {

// A linear congruential step seeded with 12345 gives the same bytes on every run. Keeping bits 16
// and up modulo 13 limits bytes to 0..12, which is repetitive enough to compress.
std::vector<unsigned char> Pattern(size_t size) {
    std::vector<unsigned char> data(size);
    uint32_t x = 12345;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<unsigned char>((x >> 16) % 13); // compressible, not trivial
    }
    return data;
}

void WriteFile(const std::filesystem::path& path, const std::vector<unsigned char>& data,
               int level) {
    ZlibFileWriter out(path, level);
    // Uneven pieces cross the writer's buffer boundaries.
    size_t done = 0, piece = 1;
    while (done < data.size()) {
        const size_t n = std::min(piece, data.size() - done);
        out.write(data.data() + done, n);
        done += n;
        piece = piece * 3 + 1;
    }
    // Only close() makes the written data the file's content; the abandoned-write test shows that
    // a writer destroyed without it leaves the old file.
    out.close();
}

std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    // Returns empty when nothing is thrown, so the callers' find() gives npos and their check
    // fails.
    return {};
}

} // namespace

TEST(ResultsZlib, CompressionIndexToLevel) {
    // Index 0 maps to level 0, 1 to 1, 2 to -1 (zlib's default), 3 to 9, and 4 through 12 to
    // levels 1 through 9.
    const int expected[] = {0, 1, -1, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int index = 0; index <= 12; ++index)
        EXPECT_EQ(ZlibLevelForCompression(index), expected[index]) << index;
    EXPECT_EQ(ZlibLevelForCompression(-1), -1);
    EXPECT_EQ(ZlibLevelForCompression(13), -1);
}

TEST(ResultsZlib, RoundTripAtEveryLevel) {
    TempFolder dir;
    const auto data = Pattern(300000); // larger than the internal buffers
    for (int level : {-1, 0, 1, 9}) {
        std::string name = "f"; // (GCC 12 misreads "f" + std::to_string() at -O3)
        name += std::to_string(level);
        name += ".z";
        const auto path = dir.path() / name;
        WriteFile(path, data, level);

        ZlibFileReader in(path);
        std::vector<unsigned char> back(data.size());
        // Reading 1, then 99999, then the remaining 200000 bytes crosses internal buffer
        // boundaries. atEnd stays false until every byte has been read.
        in.read(back.data(), 1);
        EXPECT_FALSE(in.atEnd());
        in.read(back.data() + 1, 99999);
        in.read(back.data() + 100000, back.size() - 100000);
        EXPECT_TRUE(in.atEnd());
        EXPECT_EQ(back, data) << level;
        // After close(), no ".tmp" sibling of the target is left behind.
        EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
    }
}

TEST(ResultsZlib, ReadingPastTheEndOrAMissingFileIsAnError) {
    TempFolder dir;
    const auto path = dir.path() / "short.z";
    WriteFile(path, Pattern(10), -1);

    ZlibFileReader in(path);
    unsigned char buf[16];
    // Asking for 16 bytes from a 10-byte stream throws, and the message names both the cause and
    // the file.
    const std::string message = ErrorOf([&] { in.read(buf, sizeof buf); });
    EXPECT_NE(message.find("Ended Early"), std::string::npos) << message;
    EXPECT_NE(message.find("short.z"), std::string::npos) << message;

    // A missing file already fails when the reader is constructed, before any read.
    EXPECT_NE(ErrorOf([&] { ZlibFileReader missing(dir.path() / "none.z"); }).find("Cannot Open"),
              std::string::npos);
}

TEST(ResultsZlib, DamagedStreamsRaise) {
    TempFolder dir;
    const auto data = Pattern(50000);
    const auto good = dir.path() / "good.z";
    WriteFile(good, data, -1);
    const auto bytes = ReadBytes(good);

    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated", {bytes.begin(), bytes.begin() + long(bytes.size() / 2)}});
    // Drops the last four bytes, which in a zlib stream hold the Adler-32 checksum of the data.
    cases.push_back({"no checksum", {bytes.begin(), bytes.end() - 4}});
    auto flipped = bytes;
    flipped[flipped.size() / 2] ^= 0x10;
    cases.push_back({"bit flip", flipped});
    auto badChecksum = bytes;
    // Changes only the checksum, so the data inflates correctly and the error can only come from
    // the final check.
    if (!badChecksum.empty()) badChecksum.back() ^= 1;
    cases.push_back({"checksum", badChecksum});
    cases.push_back({"not zlib", std::vector<unsigned char>(100, 'x')});
    cases.push_back({"empty", {}});

    for (const auto& c : cases) {
        const auto path = dir.path() / "bad.z";
        WriteBytes(path, c.bytes);
        EXPECT_THROW(
            {
                ZlibFileReader in(path);
                std::vector<unsigned char> back(data.size());
                in.read(back.data(), back.size());
                in.readAll(size_t(1) << 20); // on to the end, where the checksum is
            },
            Error)
            << c.name;
    }
}

TEST(ResultsZlib, ReadAllHonoursItsLimit) {
    TempFolder dir;
    const auto path = dir.path() / "all.z";
    const auto data = Pattern(100000);
    WriteFile(path, data, 6);
    {
        ZlibFileReader in(path);
        // A limit equal to the data size succeeds; one byte less throws instead of truncating.
        const std::string all = in.readAll(data.size());
        EXPECT_TRUE(std::equal(all.begin(), all.end(), data.begin(), data.end(),
                               [](char a, unsigned char b) { return (unsigned char)a == b; }));
    }
    ZlibFileReader in(path);
    EXPECT_THROW(in.readAll(data.size() - 1), Error);
}

TEST(ResultsZlib, AbandonedWriteKeepsTheOldFile) {
    TempFolder dir;
    const auto path = dir.path() / "keep.z";
    const auto data = Pattern(1000);
    WriteFile(path, data, -1);
    const auto before = ReadBytes(path);
    {
        ZlibFileWriter out(path, -1);
        out.write("partial", 7);
        // destroyed without close(), as when an exception leaves a save
    }
    // The abandoned writer leaves the earlier file byte for byte unchanged.
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));

    // Both a missing folder and level 10, outside zlib's range of -1 to 9, fail when the writer is
    // constructed.
    EXPECT_THROW(ZlibFileWriter(dir.path() / "no" / "such" / "folder.z", -1), Error);
    EXPECT_THROW(ZlibFileWriter(dir.path() / "level.z", 10), Error);
}
