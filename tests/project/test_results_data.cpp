#include "tarvo_data.h"

#include "results_test_util.h"
#include "xml_util.h"
#include "zlib_stream.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace aurivo;
using aurivo::test::Fields;
using aurivo::test::ReadBytes;
using aurivo::test::TempFolder;
using aurivo::test::WriteBytes;

namespace {

constexpr int32_t kSide = 6; // grid 6 x 6 x 6, 27 down-sampled cells

// A project's side of the results: its context, document and what its hooks
// received.
struct Project {
    TempFolder dir;
    TTarvoData data;
    pugi::xml_document doc;
    std::vector<std::string> traces, errors;
    std::vector<int> progress;
    int events = 0;
    ProjectHooks hooks;

    Project() {
        doc.load_string("<?xml version=\"1.0\" encoding=\"utf-8\"?><trv> <project/> <driver/> "
                        "<job/> <results/></trv>");
        hooks.trace = [this](const std::string& t) { traces.push_back(t); };
        hooks.error = [this](const std::string& t) { errors.push_back(t); };
        hooks.progress = [this](int p) { progress.push_back(p); };
        hooks.processEvents = [this] { ++events; };
    }

    ResultContext Context(uint8_t mode, uint8_t compression = 2) const {
        return {mode, dir.path(), kSide, kSide, kSide, 0.01f, 1, 3, 3, compression};
    }

    // One result whose SPL field is `spl` plus a small pattern.
    void Add(uint8_t mode, float frequency, float spl, uint8_t compression = 2) {
        const Fields f(kSide, kSide, kSide, spl);
        data.Add(Context(mode, compression), f.pressure.data(), f.spl.data(), f.phase.data(),
                 frequency, 6.0f, -20.0f);
    }

    pugi::xml_node Root() { return doc.child("trv"); }
    void Store() { StoreResults(Root(), data, hooks); }
    void Load(uint8_t mode) { LoadResults(Root(), data, Context(mode), hooks); }
    std::filesystem::path FileOf(const char* name) const { return dir.path() / "data" / name; }
};

} // namespace

TEST(ResultsData, AddKeepsFieldsByMode) {
    const struct {
        uint8_t mode;
        bool fieldsWhileCurrent;
        bool fileAfterDeselect;
        bool fieldsAfterDeselect;
    } cases[] = {
        {kDataModeNone, false, false, false},
        {kDataModeFile, true, true, false},
        {kDataModeMemory, true, false, true},
    };
    for (const auto& c : cases) {
        Project p;
        p.Add(c.mode, 50, 10);
        ASSERT_EQ(p.data.Count(), 1);
        TTarvoSingleFreq* r = p.data.Current();
        ASSERT_EQ(r, p.data.At(0));
        EXPECT_EQ(p.data.CurrentIndex, 0);
        EXPECT_TRUE(r->Unsaved);
        EXPECT_EQ(r->Storage->HasArrays(), c.fieldsWhileCurrent) << int(c.mode);
        EXPECT_EQ(r->ImpedanceMagnitude, 6.0f);
        float norm = 0;
        // The microphone cell (1, 3, 3) is down-sampled cell (0, 1, 1) = index 4.
        EXPECT_EQ(r->MicSPL, 10.0f + 4.0f) << int(c.mode);

        p.data.Deselect();
        EXPECT_EQ(p.data.Current(), nullptr);
        EXPECT_EQ(std::filesystem::exists(p.FileOf("50.000.3dz")), c.fileAfterDeselect);
        EXPECT_EQ(r->Storage->HasArrays(), c.fieldsAfterDeselect) << int(c.mode);

        // Selecting again brings a File-mode result's fields back from its file.
        p.data.Select(0);
        const float expected = c.mode == kDataModeNone ? 0.0f : 14.0f;
        EXPECT_EQ(r->GetSPL(1, 3, 3, norm), expected) << int(c.mode);
        float spl = 0, phase = 0;
        r->GetMicResponse(1, 3, 3, spl, phase);
        EXPECT_EQ(spl, 14.0f) << int(c.mode);
    }
}

TEST(ResultsData, FileModeKeepsOnlyTheCurrentResultInMemory) {
    Project p;
    p.Add(kDataModeFile, 20, 1);
    p.Add(kDataModeFile, 30, 2);
    p.Add(kDataModeFile, 45, 3);
    EXPECT_FALSE(p.data.At(0)->Storage->HasArrays());
    EXPECT_FALSE(p.data.At(1)->Storage->HasArrays());
    EXPECT_TRUE(p.data.At(2)->Storage->HasArrays());
    EXPECT_TRUE(std::filesystem::exists(p.FileOf("20.000.3dz")));
    EXPECT_FALSE(std::filesystem::exists(p.FileOf("45.000.3dz")));
    EXPECT_TRUE(p.data.HasUnsaved());

    p.data.Select(1);
    EXPECT_TRUE(std::filesystem::exists(p.FileOf("45.000.3dz")));
    EXPECT_FALSE(p.data.HasUnsaved());
    float norm = 0;
    EXPECT_EQ(p.data.Current()->GetSPL(0, 0, 0, norm), 2.0f);
    EXPECT_FALSE(p.data.At(2)->Storage->HasArrays());

    // A result whose file is gone reads as zero fields, silently.
    std::filesystem::remove(p.FileOf("20.000.3dz"));
    p.data.Select(0);
    EXPECT_EQ(p.data.CurrentIndex, 0);
    EXPECT_EQ(p.data.Current()->GetSPL(0, 0, 0, norm), 0.0f);
    EXPECT_TRUE(p.traces.empty());
    p.data.Select(99);
    EXPECT_EQ(p.data.Current(), nullptr);
}

TEST(ResultsData, ResultsStayInOrderAndAFrequencyComputedAgainReplacesTheOld) {
    Project p;
    for (float f : {40.0f, 20.0f, 80.0f, 30.0f}) p.Add(kDataModeMemory, f, f);
    // Computed again, and so close that it would write the same file.
    p.Add(kDataModeMemory, 30.0004f, 7.0f);
    ASSERT_EQ(p.data.Count(), 4);
    const float expected[] = {20.0f, 30.0004f, 40.0f, 80.0f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.data.At(i)->Frequency, expected[i]);
    EXPECT_EQ(p.data.CurrentIndex, 1);
    float norm = 0;
    EXPECT_EQ(p.data.Current()->GetSPL(0, 0, 0, norm), 7.0f);
}

TEST(ResultsData, CloseFrequenciesShareOneFile) {
    Project p;
    p.Add(kDataModeMemory, 20.0001f, 1);
    p.Add(kDataModeMemory, 20.0004f, 2);
    ASSERT_EQ(p.data.Count(), 1);
    EXPECT_EQ(p.data.At(0)->Frequency, 20.0004f);
    p.Store();
    EXPECT_TRUE(p.errors.empty());
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(p.dir.path() / "data"))
        files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"20.000.3dz"});
}

TEST(ResultsData, SetDataModeMemoryToFileToNone) {
    Project p;
    p.Add(kDataModeMemory, 20, 1);
    p.Add(kDataModeMemory, 40, 2);

    p.data.SetDataMode(kDataModeFile, p.hooks);
    EXPECT_TRUE(p.traces.empty());
    EXPECT_EQ(p.data.CurrentIndex, -1);
    for (int i = 0; i < 2; ++i) {
        TTarvoSingleFreq* r = p.data.At(i);
        EXPECT_EQ(r->StorageMode, kDataModeFile);
        EXPECT_FALSE(r->Unsaved);
        EXPECT_FALSE(r->Storage->HasArrays());
    }
    EXPECT_TRUE(std::filesystem::exists(p.FileOf("20.000.3dz")));
    EXPECT_TRUE(std::filesystem::exists(p.FileOf("40.000.3dz")));
    p.data.Select(1);
    float norm = 0;
    EXPECT_EQ(p.data.Current()->GetSPL(0, 0, 0, norm), 2.0f);

    p.data.SetDataMode(kDataModeNone, p.hooks);
    EXPECT_TRUE(p.traces.empty());
    EXPECT_EQ(p.data.At(1)->StorageMode, kDataModeNone);
    EXPECT_FALSE(p.data.At(1)->Storage->HasArrays());
    float spl = 0, phase = 0;
    p.data.At(1)->GetMicResponse(0, 0, 0, spl, phase);
    EXPECT_EQ(spl, p.data.At(1)->MicSPL);

    // Back to Memory reads the files written on the way.
    p.data.SetDataMode(kDataModeMemory, p.hooks);
    EXPECT_TRUE(p.traces.empty());
    EXPECT_EQ(p.data.At(0)->GetSPL(0, 0, 0, norm), 1.0f);
}

TEST(ResultsData, SetDataModeFailureLeavesTheRestInTheirMode) {
    Project p;
    p.Add(kDataModeNone, 20, 1); // no files: Memory cannot read them
    p.Add(kDataModeNone, 40, 2);
    p.data.SetDataMode(kDataModeMemory, p.hooks);
    ASSERT_EQ(p.traces.size(), 1u);
    EXPECT_EQ(p.traces[0].rfind("Set Data Mode..Cannot Open \"", 0), 0u) << p.traces[0];
    EXPECT_EQ(p.traces[0].substr(p.traces[0].size() - 2), "\r\n");
    EXPECT_EQ(p.data.At(1)->StorageMode, kDataModeNone);
    EXPECT_EQ(p.data.CurrentIndex, -1);
}

TEST(ResultsData, StatisticsOutliveClear) {
    Project p;
    EXPECT_EQ(p.data.maxSPL, -3.4e38f);
    EXPECT_EQ(p.data.minPhase, 3.4e38f);
    p.Add(kDataModeMemory, 20, 100);
    const float firstWavesMax = p.data.Current()->WavesMax;
    p.data.Clear();
    EXPECT_EQ(p.data.Count(), 0);
    EXPECT_EQ(p.data.CurrentIndex, -1);
    EXPECT_TRUE(std::filesystem::is_empty(p.dir.path())); // Clear writes nothing
    p.Add(kDataModeMemory, 30, 1);
    EXPECT_EQ(p.data.maxSPL, 110.0f); // from the cleared result
    EXPECT_EQ(p.data.minSPL, 1.0f);
    EXPECT_EQ(p.data.minPhase, -150.0f);
    EXPECT_EQ(p.data.maxPressure, firstWavesMax);
}

TEST(ResultsData, StoreAndLoadRoundTripInEachMode) {
    for (uint8_t mode : {kDataModeFile, kDataModeMemory}) {
        Project p;
        p.Add(mode, 20, 1);
        p.Add(mode, 22.82f, 2);
        p.Add(mode, 30, 3);
        p.Store();
        EXPECT_TRUE(p.errors.empty()) << p.errors.front();
        EXPECT_EQ(p.progress, (std::vector<int>{33, 67, 100}));
        EXPECT_EQ(p.events, 3);

        pugi::xml_node results = p.Root().child("results");
        EXPECT_STREQ(results.child("maxSPL").text().get(), "13");
        EXPECT_STREQ(results.child("minPhase").text().get(), "-150");
        EXPECT_STREQ(results.child("Data").child("Freq1").child("Freq").text().get(),
                     "22.8199996948242");
        std::string order;
        for (pugi::xml_node n : results.children()) order += std::string(n.name()) + " ";
        EXPECT_EQ(order, "maxSPL minSPL minPressure maxPressure minPhase maxPhase Data ");

        // A File-mode project's last result was still current: the project
        // deselects before saving in practice; here it does so afterwards.
        p.data.Deselect();
        const float maxSPL = p.data.maxSPL;
        p.data.maxSPL = 0;
        p.progress.clear();
        p.events = 0;
        p.Load(mode);
        EXPECT_TRUE(p.errors.empty());
        EXPECT_TRUE(p.traces.empty()) << p.traces.front();
        ASSERT_EQ(p.data.Count(), 3);
        EXPECT_EQ(p.data.maxSPL, maxSPL);
        EXPECT_EQ(p.progress, (std::vector<int>{33, 67, 100}));
        EXPECT_EQ(p.events, 3);
        EXPECT_EQ(p.data.At(1)->Frequency, 22.82f);
        EXPECT_FALSE(p.data.HasUnsaved());
        EXPECT_EQ(p.data.At(2)->Storage->HasArrays(), mode == kDataModeMemory);

        p.data.Select(2);
        float norm = 0;
        EXPECT_EQ(p.data.Current()->GetSPL(0, 0, 0, norm), 3.0f) << int(mode);
    }
}

TEST(ResultsData, StoreRewritesTheResultsSection) {
    Project p;
    pugi::xml_node results = p.Root().child("results");
    results.append_child("stale").text().set("x");
    SetChildText(Child(results, "Data"), "Freq9", "1");
    p.Add(kDataModeNone, 20, 1);
    p.Store();
    EXPECT_FALSE(results.child("stale"));
    EXPECT_FALSE(results.child("Data").child("Freq9"));
    EXPECT_TRUE(results.child("Data").child("Freq0"));
    EXPECT_FALSE(std::filesystem::exists(p.dir.path() / "data")); // None writes no files
}

TEST(ResultsData, NoneModeResultsHaveNoFilesAndAreNotReportedLost) {
    Project p;
    p.Add(kDataModeNone, 20, 1);
    p.Add(kDataModeNone, 30, 2);
    p.Store();
    ASSERT_TRUE(p.Root().child("results").child("Data").child("Freq1"));

    p.progress.clear();
    p.Load(kDataModeNone);
    EXPECT_EQ(p.data.Count(), 0);
    EXPECT_TRUE(p.errors.empty());
    EXPECT_TRUE(p.data.Problems().empty());
    ASSERT_EQ(p.traces.size(), 4u);
    const std::string file = PathText(p.FileOf("20.000.3dz"));
    EXPECT_EQ(p.traces[0], "Cannot Open \"" + file + "\"\r\nTry Load With Prev Data Mode..");
    EXPECT_EQ(p.traces[1], "Cannot Open \"" + file + "\"");
    EXPECT_EQ(p.progress, (std::vector<int>{50, 100}));
}

TEST(ResultsData, LoadFallsBackToTheLayoutWithoutHeader) {
    Project p;
    p.Add(kDataModeMemory, 25, 4);
    p.Store();
    // Files of the older layout come with projects that record no sums.
    p.Root().child("results").child("Data").child("Freq0").remove_child("Check");
    // Rewrite the file in the older layout: everything after the first 30 bytes.
    const auto path = p.FileOf("25.000.3dz");
    std::string content;
    {
        ZlibFileReader in(path);
        content = in.readAll(1 << 20);
    }
    {
        ZlibFileWriter out(path, -1);
        out.write(content.data() + 30, content.size() - 30);
        out.close();
    }

    p.Load(kDataModeMemory);
    ASSERT_EQ(p.data.Count(), 1);
    ASSERT_EQ(p.traces.size(), 1u);
    EXPECT_EQ(p.traces[0],
              "Unknown Header In \"" + PathText(path) + "\"\r\nTry Load With Prev Data Mode..");
    float norm = 0;
    EXPECT_EQ(p.data.At(0)->GetSPL(0, 0, 0, norm), 4.0f);
    EXPECT_EQ(p.data.At(0)->Frequency, 25.0f);
}

// Damaged and hostile result files reach the user as traces (project load) or
// as zero fields (File mode), never as a crash or a huge allocation.
TEST(ResultsData, DamagedFilesThroughLoadAndSelect) {
    for (int kind = 0; kind < 3; ++kind) {
        Project p;
        // Stored blocks: half the file still holds the header, and a flipped
        // field byte is caught by the checksum alone.
        p.Add(kDataModeMemory, 20, 1, 0);
        p.Add(kDataModeMemory, 30, 2, 0);
        p.Store();
        const auto path = p.FileOf("20.000.3dz");
        if (kind == 2) {
            // Sizes in the header patched to 100000 cells a side.
            std::string content;
            {
                ZlibFileReader in(path);
                content = in.readAll(1 << 20);
            }
            const int32_t huge = 100000;
            for (size_t offset : {42u, 46u, 50u}) std::memcpy(content.data() + offset, &huge, 4);
            ZlibFileWriter out(path, -1);
            out.write(content.data(), content.size());
            out.close();
        } else {
            auto bytes = ReadBytes(path);
            if (kind == 0)
                bytes.resize(bytes.size() / 2);
            else
                bytes[bytes.size() * 3 / 4] ^= 0x20;
            WriteBytes(path, bytes);
        }

        // Memory mode reads the fields in full: the first result fails both
        // layouts, stays listed as unreadable, and the next one still loads.
        p.Load(kDataModeMemory);
        ASSERT_EQ(p.data.Count(), 1) << kind;
        EXPECT_EQ(p.data.At(0)->Frequency, 30.0f);
        EXPECT_EQ(p.traces.size(), 2u) << kind;
        EXPECT_TRUE(p.errors.empty()) << kind;
        ASSERT_EQ(p.data.Unreadable().size(), 1u) << kind;
        EXPECT_EQ(p.data.Unreadable()[0].frequency, 20.0f);

        // File mode reads headers only, and the sum the project recorded
        // unmasks a cut file at once; a flipped byte inside the fields
        // shows when they are read, as a result without fields that says why.
        p.traces.clear();
        p.Load(kDataModeFile);
        if (kind == 2) {
            EXPECT_EQ(p.data.Count(), 1);
            EXPECT_NE(p.traces.at(0).find("Invalid Sizes"), std::string::npos) << p.traces[0];
            continue;
        }
        if (kind == 0) {
            EXPECT_EQ(p.data.Count(), 1);
            EXPECT_NE(p.data.Unreadable().at(0).reason.find("Ended Early"), std::string::npos)
                << p.data.Unreadable()[0].reason;
            continue;
        }
        ASSERT_EQ(p.data.Count(), 2) << kind;
        p.data.Select(0);
        float norm = 0;
        EXPECT_EQ(p.data.Current()->GetSPL(0, 0, 0, norm), 0.0f) << kind;
        EXPECT_FALSE(p.data.Current()->Storage->HasArrays()) << kind;
        EXPECT_NE(p.data.Current()->Damage.find("Damaged Data"), std::string::npos)
            << p.data.Current()->Damage;
        ASSERT_EQ(p.data.Problems().size(), 1u);
        EXPECT_EQ(p.data.Problems()[0].rfind("Result of 20.000 Hz has no fields: ", 0), 0u);
        p.data.Select(1);
        EXPECT_EQ(p.data.Current()->GetSPL(0, 0, 0, norm), 2.0f) << kind;
    }
}

// A save killed after some result files were rewritten leaves a project file
// that lists files of another run: the sums recorded beside each result tell
// them apart. They are reported and kept listed (a save loses nothing), the
// others load, and computing the frequency again replaces the entry.
TEST(ResultsData, FilesOfAnotherRunAreTold) {
    for (uint8_t mode : {kDataModeFile, kDataModeMemory}) {
        Project p;
        p.Add(mode, 20, 1);
        p.Add(mode, 30, 2);
        p.Add(mode, 40, 3);
        p.data.Deselect();
        p.Store();
        pugi::xml_node list = p.Root().child("results").child("Data");
        const std::string check30 = list.child("Freq1").child("Check").text().as_string();
        ASSERT_EQ(check30.size(), 8u);

        // Another run rewrites 30 Hz with other values; the project file is
        // not saved again.
        {
            Project other;
            other.Add(kDataModeMemory, 30, 9);
            other.Store();
            std::filesystem::copy_file(other.FileOf("30.000.3dz"), p.FileOf("30.000.3dz"),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        p.Load(mode);
        ASSERT_EQ(p.data.Count(), 2) << int(mode);
        EXPECT_EQ(p.data.At(1)->Frequency, 40.0f);
        ASSERT_EQ(p.data.Problems().size(), 1u);
        EXPECT_NE(p.data.Problems()[0].find("30.000 Hz not loaded: Result File"), std::string::npos)
            << p.data.Problems()[0];

        // Saved back, the entry and its sum stay; the file is left as found.
        p.Store();
        list = p.Root().child("results").child("Data");
        ASSERT_TRUE(list.child("Freq2"));
        EXPECT_STREQ(list.child("Freq2").child("Freq").text().get(), "30");
        EXPECT_EQ(list.child("Freq2").child("Check").text().as_string(), check30);
        p.Load(mode);
        EXPECT_EQ(p.data.Count(), 2);
        EXPECT_EQ(p.data.Unreadable().size(), 1u);

        // Computed again, the frequency is whole once more.
        p.Add(mode, 30, 5);
        p.data.Deselect();
        EXPECT_TRUE(p.data.Unreadable().empty());
        p.Store();
        p.Load(mode);
        EXPECT_EQ(p.data.Count(), 3);
        EXPECT_TRUE(p.data.Problems().empty());
    }
}

// Projects written before the sums were recorded load as before and record
// them at their next save; bytes after a stream do not make a file foreign.
TEST(ResultsData, ProjectsWithoutSumsAndFilesWithTrailingBytes) {
    Project p;
    p.Add(kDataModeFile, 20, 1);
    p.data.Deselect();
    p.Store();
    pugi::xml_node item = p.Root().child("results").child("Data").child("Freq0");
    const std::string check = item.child("Check").text().as_string();
    item.remove_child("Check");
    auto bytes = ReadBytes(p.FileOf("20.000.3dz"));
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
    WriteBytes(p.FileOf("20.000.3dz"), bytes);

    p.Load(kDataModeFile);
    ASSERT_EQ(p.data.Count(), 1);
    p.Store();
    item = p.Root().child("results").child("Data").child("Freq0");
    ASSERT_TRUE(item.child("Check"));
    // Info-only reading takes the file's last bytes as its sum.
    EXPECT_NE(item.child("Check").text().as_string(), check);
    p.Load(kDataModeMemory);
    EXPECT_EQ(p.data.Count(), 1);
    EXPECT_TRUE(p.data.Problems().empty());

    item.child("Check").text().set(check.c_str());
    p.Load(kDataModeFile);
    EXPECT_EQ(p.data.Count(), 1);
    EXPECT_TRUE(p.data.Problems().empty());
    EXPECT_EQ(ParseCheck("0000000g"), std::nullopt);
    EXPECT_EQ(ParseCheck("00ff"), std::nullopt);
    EXPECT_EQ(ParseCheck(CheckText(0xdeadbeef)), 0xdeadbeefu);
}

TEST(ResultsData, BadResultsSectionReportsLoadDataError) {
    Project p;
    p.Add(kDataModeMemory, 20, 1);
    p.Add(kDataModeMemory, 30, 2);
    p.Store();
    pugi::xml_node list = p.Root().child("results").child("Data");
    list.child("Freq1").child("Freq").text().set("abc");

    p.Load(kDataModeMemory);
    EXPECT_EQ(p.data.Count(), 1); // the first stays
    ASSERT_EQ(p.errors.size(), 1u);
    EXPECT_EQ(p.errors[0].rfind("Load Data Error: ", 0), 0u) << p.errors[0];

    p.errors.clear();
    p.Root().child("results").remove_child("minPressure");
    p.Load(kDataModeMemory);
    EXPECT_EQ(p.data.Count(), 0);
    ASSERT_EQ(p.errors.size(), 1u);
    EXPECT_NE(p.errors[0].find("minPressure"), std::string::npos) << p.errors[0];
}

TEST(ResultsData, WriteFailuresAreReportedAndLoseNoResult) {
    Project p;
    // A plain file where the "data" folder should be makes every write fail.
    WriteBytes(p.dir.path() / "data", {1, 2, 3});

    p.Add(kDataModeMemory, 20, 1);
    p.Store();
    ASSERT_EQ(p.errors.size(), 1u);
    EXPECT_EQ(p.errors[0].rfind("Save Data Error: ", 0), 0u) << p.errors[0];
    EXPECT_TRUE(p.data.HasUnsaved());

    Project f;
    WriteBytes(f.dir.path() / "data", {1, 2, 3});
    f.Add(kDataModeFile, 20, 1);
    // Writing the previous result fails, yet the new one is kept and current.
    EXPECT_THROW(f.Add(kDataModeFile, 30, 2), Error);
    ASSERT_EQ(f.data.Count(), 2);
    EXPECT_EQ(f.data.CurrentIndex, 1);
    EXPECT_TRUE(f.data.At(0)->Unsaved);
    EXPECT_TRUE(f.data.At(0)->Storage->HasArrays());
    // Activating it keeps its unsaved fields rather than reading the old file.
    f.data.At(0)->Activate();
    float norm = 0;
    EXPECT_EQ(f.data.At(0)->GetSPL(0, 0, 0, norm), 1.0f);
    // The current result cannot be written either: it stops being current.
    EXPECT_THROW(f.data.Select(0), Error);
    EXPECT_EQ(f.data.CurrentIndex, -1);
}

TEST(ResultsData, ProgressRoundsHalvesToEven) {
    const struct {
        int done, total, percent;
    } cases[] = {{1, 8, 12}, {3, 8, 38},  {5, 8, 62},  {7, 8, 88},  {1, 3, 33},
                 {2, 3, 67}, {1, 200, 0}, {3, 200, 2}, {1, 1, 100}, {0, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ProgressPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}
