/*
 * Checks TTarvoSingleFreq: reducing full fields into down-sampled storage, clamped lookups, file
 * naming, saving and loading the compressed result file, refusing damaged or hostile files,
 * changing storage mode and adopting packed files. Helpers decompress a file and read values at
 * byte offsets (Uncompressed, At), write files by hand to craft headers SaveToFile never produces
 * (RawResult), and turn a thrown Error into its text (LoadError). Many tests save one result and
 * load a fresh one from the same folder by setting only Frequency, since ResultFileName is built
 * from the folder and Frequency.
 */
#include "single_freq.h"

#include "project_types.h"
#include "results_test_util.h"
#include "zlib_stream.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace aurivo;
using aurivo::test::Fields;
using aurivo::test::ReadBytes;
using aurivo::test::TempFolder;
using aurivo::test::WriteBytes;

namespace {

// memcpy reads a T at any byte offset, so the layout checks need no alignment.
template <typename T> T At(const std::string& bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// 1 << 28 bytes is the limit handed to readAll, far above the 187586 bytes of the largest file
// here.
std::string Uncompressed(const std::filesystem::path& path) {
    ZlibFileReader in(path);
    return in.readAll(size_t(1) << 28);
}

// A result file written by hand, to give the reader headers it would never
// get from SaveToFile.
struct RawResult {
    // false writes the older layout, which starts at factor with no magic, version, reserved bytes
    // or microphone values.
    bool withHeader = true;
    char magic[4] = {'A', 'V', 'O', 'Z'};
    uint16_t version = 1;
    int32_t factor = 2;
    float frequency = 20;
    int32_t x = 4, y = 4, z = 4;
    // 3 * 8 is three fields of the 8 down-sampled cells that a 4 x 4 x 4 grid with factor 2 gives;
    // fewer floats make the file end early, more leave bytes after the fields.
    size_t fieldFloats = 3 * 8; // what follows the header
    int level = -1;

    void Write(const std::filesystem::path& path) const {
        std::filesystem::create_directories(path.parent_path());
        ZlibFileWriter out(path, level);
        auto put = [&](const auto& v) { out.write(&v, sizeof v); };
        if (withHeader) {
            out.write(magic, 4);
            put(version);
            // The 16 reserved bytes stay zero, as SaveToFile writes them.
            const char reserved[16] = {};
            out.write(reserved, 16);
            put(1.5f); // MicSPL
            put(2.5f); // MicPhase
        }
        put(factor);
        put(frequency);
        put(0.01f);
        put(x);
        put(y);
        put(z);
        // Eight statistics floats, at offsets 54 to 85 of the header layout; the older-layout test
        // reads the first as ImpedanceMagnitude and the last as PhaseMin.
        for (float v : {8.0f, -30.0f, -1.0f, 1.0f, 90.0f, 10.0f, 170.0f, -170.0f}) put(v);
        // Values 0, 1, 2, ... tell each float's place: waves get 0-7, SPL 8-15 and phase 16-23.
        for (size_t n = 0; n < fieldFloats; ++n) put(float(n));
        out.close();
    }
};

// Returns an empty string when LoadFromFile succeeds, so a non-empty result means it threw.
std::string LoadError(TTarvoSingleFreq& r, bool infoOnly, bool withHeader) {
    try {
        r.LoadFromFile(infoOnly, withHeader);
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

} // namespace

TEST(ResultsSingleFreq, Grid50SizesAndFileLayout) {
    TempFolder dir;
    const Fields f(50, 50, 50, 1.0f);
    TTarvoSingleFreq r(kDataModeMemory, dir.path(), 2);
    r.SetFieldData(f.pressure.data(), f.spl.data(), f.phase.data(), 22.82f, 50, 50, 50, 0.01f);
    // 50 cells a side with factor 2 give 25 down-sampled: 25^3 = 15625 cells, StrideX 25 * 25 =
    // 625, StrideY 25, and one field takes 15625 * 4 = 62500 bytes.
    EXPECT_EQ(r.Count, 15625);
    EXPECT_EQ(r.Storage->Size, 62500);
    EXPECT_EQ(r.StrideX, 625);
    EXPECT_EQ(r.StrideY, 25);
    EXPECT_TRUE(r.Unsaved);

    r.MicSPL = 77.0f;
    r.ImpedanceMagnitude = 6.5f;
    r.SaveToFile();
    EXPECT_FALSE(r.Unsaved);
    EXPECT_EQ(r.ResultFileName(), dir.path() / "data" / "22.820.3dz");

    const std::string bytes = Uncompressed(r.ResultFileName());
    // 86 header bytes plus three fields of 62500 bytes: 86 + 187500 = 187586.
    ASSERT_EQ(bytes.size(), 187586u);
    EXPECT_EQ(bytes.substr(0, 4), "AVOZ");
    EXPECT_EQ(At<uint16_t>(bytes, 4), 1);
    // Layout: magic 0-3, version 4-5, zeros 6-21, MicSPL 22, MicPhase 26, factor 30, frequency 34,
    // grid size 38, sides 42, 46 and 50, eight statistics floats from 54, then waves, SPL and
    // phase from 86.
    EXPECT_EQ(bytes.substr(6, 16), std::string(16, '\0'));
    EXPECT_EQ(At<float>(bytes, 22), 77.0f);
    EXPECT_EQ(At<int32_t>(bytes, 30), 2);
    EXPECT_EQ(At<float>(bytes, 34), 22.82f);
    EXPECT_EQ(At<int32_t>(bytes, 42), 50);
    EXPECT_EQ(At<int32_t>(bytes, 50), 50);
    EXPECT_EQ(At<float>(bytes, 54), 6.5f);
    EXPECT_EQ(At<float>(bytes, 62), r.WavesMin);
    EXPECT_EQ(At<float>(bytes, 82), r.PhaseMin);
    EXPECT_EQ(At<float>(bytes, 86), r.Storage->Waves[0]);
    EXPECT_EQ(At<float>(bytes, 86 + 62500), r.Storage->SPL[0]);
    // 86 + 125000 + 62496 = 187582: the last phase value fills the final four bytes of the file.
    EXPECT_EQ(At<float>(bytes, 86 + 2 * 62500 + 4 * 15624), r.Storage->Phase[15624]);
}

TEST(ResultsSingleFreq, FieldsAreReducedClippedAndWrapped) {
    // 4 x 4 x 4 cells give 2 x 2 x 2 down-sampled cells.
    std::vector<float> pressure(64, 0.0f), spl(8, 0.0f), phase(8, 0.0f);
    // Pressure comes at full resolution (64 cells), SPL and phase already down-sampled (8); full
    // indexes put x slowest, (x * 4 + y) * 4 + z.
    auto full = [](int x, int y, int z) { return size_t((x * 4 + y) * 4 + z); };
    // Each a, b, c fills one of the eight full cells inside a down-sampled cell: cell 0 is
    // (0,0,0), cell 4 is (1,0,0), cell 7 is (1,1,1).
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int c = 0; c < 2; ++c) {
                pressure[full(a, b, c)] = 1000.0f;                                  // cell 0
                pressure[full(2 + a, b, c)] = -1000.0f;                             // cell 4
                pressure[full(2 + a, 2 + b, 2 + c)] = float(1 + a * 4 + b * 2 + c); // cell 7
            }
    const float splIn[8] = {300, -300, 10, 20, 30, 40, 50, 60};
    const float phaseIn[8] = {190, -200, 180, -180, 540, -540, 0, 45};
    std::copy(splIn, splIn + 8, spl.begin());
    std::copy(phaseIn, phaseIn + 8, phase.begin());

    TTarvoSingleFreq r(kDataModeMemory, "unused", 2);
    r.SetFieldData(pressure.data(), spl.data(), phase.data(), 100, 4, 4, 4, 0.01f);
    // Waves are the mean of the eight full cells clipped to plus or minus 255: 1000 gives 255,
    // -1000 gives -255, and 1 to 8 in cell 7 give 36 / 8 = 4.5.
    const float wavesOut[8] = {255, 0, 0, 0, -255, 0, 0, 4.5f};
    // SPL is clipped to plus or minus 255 the same way, without averaging.
    const float splOut[8] = {255, -255, 10, 20, 30, 40, 50, 60};
    // Phase is wrapped into -180..180 keeping both ends: 190 gives -170, -200 gives 160, 540 gives
    // 180 and -540 gives -180, while 180 and -180 stay.
    const float phaseOut[8] = {-170, 160, 180, -180, 180, -180, 0, 45};
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(r.Storage->GetWaves(n), wavesOut[n]) << n;
        EXPECT_EQ(r.Storage->GetSPL(n), splOut[n]) << n;
        EXPECT_EQ(r.Storage->GetPhase(n), phaseOut[n]) << n;
    }
    // The texts show the stored minimum and maximum with two decimals.
    EXPECT_EQ(r.WavesText(), "Waves min: -255.00 max:255.00");
    EXPECT_EQ(r.SPLText(), "SPL min: -255.00 max:255.00");
    EXPECT_EQ(r.FieldText(2), "Phase min: -180.00 max:180.00");
    // An index outside 0..Count-1 reads as 0 instead of reaching past the arrays.
    EXPECT_EQ(r.Storage->GetWaves(8), 0.0f);
    EXPECT_EQ(r.Storage->GetWaves(-1), 0.0f);

    // A null field pointer or a zero side throws Error.
    EXPECT_THROW(r.SetFieldData(nullptr, spl.data(), phase.data(), 1, 4, 4, 4, 0.01f), Error);
    EXPECT_THROW(r.SetFieldData(pressure.data(), spl.data(), phase.data(), 1, 0, 4, 4, 0.01f),
                 Error);
}

TEST(ResultsSingleFreq, LookupsClampIntoTheGrid) {
    // Unequal sides catch swapped strides.
    const Fields f(6, 4, 8, 0.0f);
    TTarvoSingleFreq r(kDataModeMemory, "unused", 2);
    // 6 x 4 x 8 halves to a 3 x 2 x 4 grid: StrideX 8, StrideY 4, Count 24.
    r.SetFieldData(f.pressure.data(), f.spl.data(), f.phase.data(), 50, 6, 4, 8, 0.01f);
    auto spl = [&](int n) { return r.Storage->GetSPL(n); };
    float norm = -1;

    // Cell (3,2,5) halves to (1,1,2): (1 * 2 + 1) * 4 + 2 = 14.
    EXPECT_EQ(r.GetSPL(3, 2, 5, norm), spl((1 * 2 + 1) * 4 + 2));
    // norm places the value within SPLMin..SPLMax as a fraction from 0 to 1.
    EXPECT_FLOAT_EQ(norm, (spl(14) - r.SPLMin) / (r.SPLMax - r.SPLMin));
    // Each axis clamps on its own: -5 becomes 0, and 16, 4 and 8 halve past the far edge and clamp
    // to (2,1,3), the last cell 23.
    EXPECT_EQ(r.GetSPL(-5, 0, 0, norm), spl(0));
    EXPECT_EQ(r.GetSPL(6 + 10, 4, 8, norm), spl(r.Count - 1));
    // (5,-3,100) clamps to (2,0,3): (2 * 2 + 0) * 4 + 3 = 19.
    EXPECT_EQ(r.GetPhase(5, -3, 100, norm), r.Storage->GetPhase((2 * 2 + 0) * 4 + 3));
    // Halving rounds down, so (1,1,1) lands in cell 0.
    EXPECT_EQ(r.GetWaves(1, 1, 1, norm), r.Storage->GetWaves(0));

    float micSPL = 0, micPhase = 0;
    // The microphone response reads the same cell 14 as GetSPL.
    r.GetMicResponse(3, 2, 5, micSPL, micPhase);
    EXPECT_EQ(micSPL, spl(14));
    EXPECT_EQ(micPhase, r.Storage->GetPhase(14));

    // None mode answers with the response stored when the result was added.
    TTarvoSingleFreq none(kDataModeNone, "unused", 2);
    none.MicSPL = 90;
    none.MicPhase = -12;
    none.GetMicResponse(3, 2, 5, micSPL, micPhase);
    EXPECT_EQ(micSPL, 90);
    EXPECT_EQ(micPhase, -12);
    // Fields not in memory read as 0, and a result without data never crashes.
    EXPECT_EQ(none.GetSPL(1000, -1000, 5, norm), 0.0f);
}

TEST(ResultsSingleFreq, FlatFieldNormalisesToHalf) {
    Fields f(4, 4, 4, 0.0f);
    std::fill(f.spl.begin(), f.spl.end(), 42.0f);
    TTarvoSingleFreq r(kDataModeMemory, "unused", 2);
    r.SetFieldData(f.pressure.data(), f.spl.data(), f.phase.data(), 50, 4, 4, 4, 0.01f);
    float norm = 0;
    // When every value is equal, SPLMax equals SPLMin and norm is 0.5 instead of a division by
    // zero.
    for (int x : {0, 3})
        for (int z : {0, 2}) {
            EXPECT_EQ(r.GetSPL(x, 1, z, norm), 42.0f);
            EXPECT_EQ(norm, 0.5f);
        }
}

TEST(ResultsSingleFreq, FileNameUsesThreeDecimals) {
    const struct {
        float frequency;
        const char* name;
    } cases[] = {{20.0001f, "20.000.3dz"},
                 {20.0004f, "20.000.3dz"},
                 {22.82f, "22.820.3dz"},
                 {1000.0f, "1000.000.3dz"},
                 {20.0006f, "20.001.3dz"}};
    // Three decimals round: 20.0001 and 20.0004 both give 20.000 and share one file, while 20.0006
    // rounds up to 20.001.
    for (const auto& c : cases) {
        TTarvoSingleFreq r(kDataModeFile, std::filesystem::path("p") / "box", 2);
        r.Frequency = c.frequency;
        EXPECT_EQ(r.ResultFileName(), std::filesystem::path("p") / "box" / "data" / c.name);
    }
}

TEST(ResultsSingleFreq, SaveAndLoadRoundTrip) {
    TempFolder dir;
    const Fields f(8, 6, 4, 3.0f);
    // Saved with compression index 3, while the loading results are made with index 2, and the
    // load still succeeds.
    TTarvoSingleFreq saved(kDataModeMemory, dir.path(), 3);
    saved.SetFieldData(f.pressure.data(), f.spl.data(), f.phase.data(), 123.25f, 8, 6, 4, 0.02f);
    saved.MicSPL = 81;
    saved.MicPhase = -33;
    saved.ImpedancePhase = 12;
    saved.SaveToFile();

    // Both loads restore sizes, statistics and microphone values; only the full load brings the
    // fields.
    for (bool infoOnly : {false, true}) {
        TTarvoSingleFreq r(kDataModeMemory, dir.path(), 2);
        // Setting Frequency is all a fresh result needs to find the file through ResultFileName.
        r.Frequency = 123.25f;
        r.LoadFromFile(infoOnly, true);
        EXPECT_FALSE(r.Unsaved);
        EXPECT_EQ(r.X, 8);
        EXPECT_EQ(r.Y, 6);
        EXPECT_EQ(r.Z, 4);
        EXPECT_EQ(r.Count, saved.Count);
        EXPECT_EQ(r.StrideX, saved.StrideX);
        EXPECT_EQ(r.GridSize, 0.02f);
        EXPECT_EQ(r.MicSPL, 81);
        EXPECT_EQ(r.MicPhase, -33);
        EXPECT_EQ(r.ImpedancePhase, 12);
        EXPECT_EQ(r.SPLMax, saved.SPLMax);
        EXPECT_EQ(r.PhaseMin, saved.PhaseMin);
        EXPECT_EQ(r.Storage->HasArrays(), !infoOnly);
        if (!infoOnly)
            for (int n = 0; n < r.Count; ++n) {
                ASSERT_EQ(r.Storage->GetWaves(n), saved.Storage->GetWaves(n)) << n;
                ASSERT_EQ(r.Storage->GetSPL(n), saved.Storage->GetSPL(n)) << n;
                ASSERT_EQ(r.Storage->GetPhase(n), saved.Storage->GetPhase(n)) << n;
            }
    }
}

TEST(ResultsSingleFreq, CompressionIndexZeroWritesStoredBlocksOnly) {
    TempFolder dir;
    const Fields f(50, 50, 50, 1.0f); // more than one stored block (64 KiB each)
    // Index 0 asks for stored blocks; 187586 bytes exceed the 65535 bytes one stored block can
    // carry, so several are needed.
    TTarvoSingleFreq r(kDataModeMemory, dir.path(), 0);
    r.SetFieldData(f.pressure.data(), f.spl.data(), f.phase.data(), 20, 50, 50, 50, 0.01f);
    r.SaveToFile();

    // Walk the deflate blocks: each stored block is one header byte (BFINAL,
    // BTYPE 00, padding), LEN, NLEN and LEN raw bytes.
    const auto bytes = ReadBytes(r.ResultFileName());
    ASSERT_GT(bytes.size(), 6u);
    // First zlib header byte: low nibble 8 names deflate; both header bytes are skipped by
    // starting at 2.
    EXPECT_EQ(bytes[0] & 0x0f, 8); // deflate
    size_t pos = 2, blocks = 0, content = 0;
    // Each pass reads one block header byte (bit 0 BFINAL, bits 1 and 2 BTYPE), then LEN and NLEN
    // little-endian; the XOR with 0xffff checks NLEN is LEN's ones' complement.
    for (bool last = false; !last; ++blocks) {
        ASSERT_LT(pos + 5, bytes.size());
        last = bytes[pos] & 1;
        ASSERT_EQ((bytes[pos] >> 1) & 3, 0) << "block " << blocks << " is not stored";
        const unsigned len = bytes[pos + 1] | (bytes[pos + 2] << 8);
        const unsigned nlen = bytes[pos + 3] | (bytes[pos + 4] << 8);
        ASSERT_EQ(len ^ 0xffffu, nlen);
        pos += 5 + len;
        content += len;
    }
    EXPECT_EQ(pos + 4, bytes.size()); // then only the checksum
    // The stored lengths add up to the uncompressed size, 187586 bytes as in the layout test.
    EXPECT_EQ(content, 187586u);
    EXPECT_GT(blocks, 1u);
}

TEST(ResultsSingleFreq, OlderLayoutWithoutHeaderReads) {
    TempFolder dir;
    RawResult raw;
    // The older layout starts at factor, so a load that expects a header finds no magic and
    // reports Unknown Header.
    raw.withHeader = false;
    raw.frequency = 31.5f;
    raw.Write(dir.path() / "data" / "31.500.3dz");

    TTarvoSingleFreq r(kDataModeMemory, dir.path(), 2);
    r.Frequency = 31.5f;
    const std::string message = LoadError(r, false, true);
    EXPECT_EQ(message, "Unknown Header In \"" + PathText(r.ResultFileName()) + "\"");

    // withHeader false reads the older layout: 4 x 4 x 4 with factor 2 gives 8 cells, floats 0 to
    // 23 put 0 first in waves, 8 first in SPL and 23 last in phase.
    r.LoadFromFile(false, false);
    EXPECT_EQ(r.Count, 8);
    EXPECT_EQ(r.ImpedanceMagnitude, 8.0f);
    EXPECT_EQ(r.PhaseMin, -170.0f);
    EXPECT_EQ(r.Storage->GetWaves(0), 0.0f);
    EXPECT_EQ(r.Storage->GetSPL(0), 8.0f);
    EXPECT_EQ(r.Storage->GetPhase(7), 23.0f);
}

// Hostile or damaged files end in aurivo::Error before anything large is
// allocated; the result keeps its values and holds no fields.
TEST(ResultsSingleFreq, HostileHeadersAreRejected) {
    TempFolder dir;
    struct Case {
        const char* name;
        RawResult raw;
        const char* message;
    };
    std::vector<Case> cases;
    // Each case starts from a valid RawResult and patches one field through its lambda.
    auto add = [&](const char* name, const char* message, auto patch) {
        RawResult raw;
        patch(raw);
        cases.push_back({name, raw, message});
    };
    add("wrong magic", "Unknown Header In", [](RawResult& r) { r.magic[3] = 'X'; });
    add("version 0", "Out Of Date Version", [](RawResult& r) { r.version = 0; });
    add("huge grid", "Invalid Sizes In", [](RawResult& r) { r.x = r.y = r.z = 100000; });
    // 2147483647 a side overflows an int32 cell count, and must still be refused as invalid.
    add("int overflow", "Invalid Sizes In", [](RawResult& r) { r.x = r.y = r.z = 2147483647; });
    add("zero side", "Invalid Sizes In", [](RawResult& r) { r.x = 0; });
    add("negative side", "Invalid Sizes In", [](RawResult& r) { r.y = -4; });
    add("factor 3", "Invalid Sizes In", [](RawResult& r) { r.factor = 3; });
    add("factor 0", "Invalid Sizes In", [](RawResult& r) { r.factor = 0; });
    // 1000 a side passes the size checks but asks for more floats than the small file holds.
    add("more than the file holds", "Exceed Its Data",
        [](RawResult& r) { r.x = r.y = r.z = 1000; });
    // One float short of the 24 field floats.
    add("fields cut short", "Ended Early", [](RawResult& r) { r.fieldFloats = 3 * 8 - 1; });
    add("header cut short", "Ended Early", [](RawResult& r) {
        r.fieldFloats = 0;
        r.x = 2;
    });

    for (const auto& c : cases) {
        TTarvoSingleFreq r(kDataModeMemory, dir.path(), 2);
        r.Frequency = 20;
        // The crafted file goes where r looks for 20 Hz, data/20.000.3dz.
        c.raw.Write(r.ResultFileName());
        const std::string message = LoadError(r, false, true);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
        // Every message names the file it came from.
        EXPECT_NE(message.find("20.000.3dz"), std::string::npos) << c.name << ": " << message;
        EXPECT_FALSE(r.Storage->HasArrays()) << c.name;
        EXPECT_EQ(r.X, 0) << c.name;
    }
}

// Bytes after the fields cost nothing of what was read: the fields load and
// the extra bytes are noted.
TEST(ResultsSingleFreq, BytesAfterTheFieldsAreNotedNotRefused) {
    TempFolder dir;
    RawResult raw;
    // Five extra floats, 20 bytes, follow the three fields.
    raw.fieldFloats = 3 * 8 + 5;
    TTarvoSingleFreq r(kDataModeMemory, dir.path(), 2);
    r.Frequency = 20;
    raw.Write(r.ResultFileName());
    r.LoadFromFile(false, true);
    EXPECT_TRUE(r.Storage->HasArrays());
    EXPECT_EQ(r.Count, 8);
    EXPECT_NE(r.LoadNote.find("20 Unexpected Bytes After The Fields"), std::string::npos)
        << r.LoadNote;
    EXPECT_NE(r.LoadNote.find("20.000.3dz"), std::string::npos) << r.LoadNote;
    // Loading the same file again notes the extra bytes again.
    r.LoadFromFile(false, true);
    EXPECT_FALSE(r.LoadNote.empty());
}

TEST(ResultsSingleFreq, DamagedFilesAreRejected) {
    TempFolder dir;
    const Fields f(10, 10, 10, 1.0f);
    // Index 0 stores bytes unchanged, so a flipped byte keeps a valid deflate stream and only the
    // checksum catches it; index 2 is checked as well.
    for (uint8_t compression : {uint8_t(0), uint8_t(2)}) {
        TTarvoSingleFreq saved(kDataModeMemory, dir.path(), compression);
        saved.SetFieldData(f.pressure.data(), f.spl.data(), f.phase.data(), 40, 10, 10, 10, 0.01f);
        saved.SaveToFile();
        const auto path = saved.ResultFileName();
        const auto good = ReadBytes(path);

        auto truncated = good;
        truncated.resize(good.size() / 2);
        auto flipped = good;
        flipped[good.size() * 3 / 4] ^= 0x04; // inside the fields
        for (const auto& bytes : {truncated, flipped}) {
            WriteBytes(path, bytes);
            TTarvoSingleFreq r(kDataModeMemory, dir.path(), 2);
            r.Frequency = 40;
            const std::string message = LoadError(r, false, true);
            EXPECT_FALSE(message.empty()) << int(compression);
            EXPECT_FALSE(r.Storage->HasArrays());
        }
        std::filesystem::remove(path);
        TTarvoSingleFreq r(kDataModeMemory, dir.path(), 2);
        r.Frequency = 40;
        // With the file gone, even a header-only load throws Cannot Open.
        EXPECT_NE(LoadError(r, true, true).find("Cannot Open"), std::string::npos);
    }
}

TEST(ResultsSingleFreq, StorageModeChangesKeepTheFields) {
    TempFolder dir;
    const Fields f(4, 4, 4, 5.0f);
    TTarvoSingleFreq r(kDataModeMemory, dir.path(), 2);
    r.SetFieldData(f.pressure.data(), f.spl.data(), f.phase.data(), 60, 4, 4, 4, 0.01f);
    // spl3 keeps one value to compare after each mode change.
    const float spl3 = r.Storage->GetSPL(3);

    // Memory -> File writes the unsaved fields and drops them.
    r.SetStorageMode(kDataModeFile);
    EXPECT_FALSE(r.Unsaved);
    EXPECT_TRUE(std::filesystem::exists(r.ResultFileName()));
    EXPECT_FALSE(r.Storage->HasArrays());
    // Activate reads the fields back from the file; Deactivate drops them again in File mode.
    r.Activate();
    EXPECT_EQ(r.Storage->GetSPL(3), spl3);
    r.Deactivate();
    EXPECT_FALSE(r.Storage->HasArrays());

    // File -> Memory reads them back.
    r.SetStorageMode(kDataModeMemory);
    EXPECT_EQ(r.Storage->GetSPL(3), spl3);

    // Unknown modes count as None.
    r.SetStorageMode(7);
    EXPECT_EQ(r.StorageMode, kDataModeNone);
    // Changing to None drops the fields, and the constructor maps 9 to None as well.
    EXPECT_FALSE(r.Storage->HasArrays());
    TTarvoSingleFreq odd(9, dir.path(), 2);
    EXPECT_EQ(odd.StorageMode, kDataModeNone);
}

TEST(ResultsSingleFreq, MemoryResultWithoutFieldsNeverOverwritesItsFile) {
    // A Memory result whose file failed to load has no fields; saving it must
    // not replace the file with a header-only one.
    TempFolder dir;
    const Fields f(4, 4, 4, 5.0f);
    TTarvoSingleFreq saved(kDataModeMemory, dir.path(), 2);
    saved.SetFieldData(f.pressure.data(), f.spl.data(), f.phase.data(), 70, 4, 4, 4, 0.01f);
    saved.SaveToFile();
    const auto before = ReadBytes(saved.ResultFileName());

    TTarvoSingleFreq loaded(kDataModeMemory, dir.path(), 2);
    loaded.Frequency = 70;
    // A header-only load leaves loaded without fields, as a failed full load would.
    loaded.LoadFromFile(true, true); // header only
    loaded.SaveToFile();
    // SaveToFile wrote nothing over the file: its bytes are unchanged.
    EXPECT_EQ(ReadBytes(saved.ResultFileName()), before);
}

TEST(ResultsSingleFreq, AFileMadeElsewhereIsWrittenAsMadeOnlyForTheSameContent) {
    TempFolder here, there;
    const Fields f(8, 6, 4, 3.0f);
    // Builds a result at 50 Hz on an 8 x 6 x 4 grid with the given folder, mode, compression,
    // fields and MicSPL.
    const auto result = [&](const std::filesystem::path& folder, uint8_t mode, uint8_t compression,
                            const Fields& fields, float micSpl) {
        auto r = std::make_unique<TTarvoSingleFreq>(mode, folder, compression);
        r->SetFieldData(fields.pressure.data(), fields.spl.data(), fields.phase.data(), 50, 8, 6, 4,
                        0.01f);
        r->MicSPL = micSpl;
        return r;
    };
    // What this process would write itself.
    auto own = result(here.path(), kDataModeMemory, 2, f, 80);
    own->SaveToFile();
    const auto expected = ReadBytes(own->ResultFileName());
    // Check holds the file's sum after SaveToFile; an adopted file must leave the same value.
    const uint32_t expectedCheck = *own->Check;

    // A result in another folder packs the same bytes SaveToFile writes here: the folder is not
    // part of the file.
    const PackedResultFile packed = result(there.path(), kDataModeMemory, 2, f, 80)->PackFile();
    EXPECT_EQ(packed.bytes, expected);
    for (uint8_t mode : {kDataModeMemory, kDataModeFile}) {
        std::filesystem::remove(own->ResultFileName());
        auto r = result(here.path(), mode, 2, f, 80);
        // Same compression and content, so the packed file is accepted in both Memory and File
        // mode.
        ASSERT_TRUE(r->AdoptPackedFile(packed));
        r->Deactivate(); // a File result writes as it is let go
        r->SaveToFile();
        EXPECT_EQ(ReadBytes(r->ResultFileName()), expected) << int(mode);
        EXPECT_EQ(r->Check, expectedCheck);
        EXPECT_FALSE(r->Unsaved);
    }

    // The bytes as they came are written, not made again: a stream of the
    // same content deflated otherwise stays as it is.
    PackedResultFile other = result(there.path(), kDataModeMemory, 0, f, 80)->PackFile();
    ASSERT_NE(other.bytes, expected);
    // Relabelled as index 2, the stored-block stream passes the compression check; its content
    // matches, so it is adopted and written byte for byte.
    other.compression = 2;
    auto r = result(here.path(), kDataModeMemory, 2, f, 80);
    ASSERT_TRUE(r->AdoptPackedFile(other));
    r->SaveToFile();
    EXPECT_EQ(ReadBytes(r->ResultFileName()), other.bytes);

    // Another compression, another content, or fields replaced after the
    // file came: this process writes its own.
    const Fields g(8, 6, 4, 4.0f);
    // Refused for compression 3, for MicSPL 81, which changes the header, and for None mode.
    EXPECT_FALSE(result(here.path(), kDataModeMemory, 3, f, 80)->AdoptPackedFile(packed));
    EXPECT_FALSE(result(here.path(), kDataModeMemory, 2, f, 81)->AdoptPackedFile(packed));
    EXPECT_FALSE(result(here.path(), kDataModeNone, 2, f, 80)->AdoptPackedFile(packed));
    auto replaced = result(here.path(), kDataModeMemory, 2, f, 80);
    ASSERT_TRUE(replaced->AdoptPackedFile(packed));
    // New fields after adopting drop the packed bytes: the saved file equals that of a fresh
    // result holding g.
    replaced->SetFieldData(g.pressure.data(), g.spl.data(), g.phase.data(), 50, 8, 6, 4, 0.01f);
    replaced->SaveToFile();
    auto fresh = result(there.path(), kDataModeMemory, 2, g, 80);
    fresh->SaveToFile();
    EXPECT_EQ(ReadBytes(replaced->ResultFileName()), ReadBytes(fresh->ResultFileName()));
}
