// Saving on a full disk and into folders with planted links: every writer
// keeps the old file byte for byte, leaves no temporary file and says why.
#include "enclosure_file.h"
#include "enclosure_generator.h"
#include "project_types.h"
#include "results_test_util.h"
#include "safe_write.h"
#include "single_freq.h"
#include "tarvo_project.h"
#include "zlib_stream.h"

#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace aurivo;
using aurivo::test::Fields;
using aurivo::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// A file size limit stands in for a full disk: with SIGXFSZ ignored, a write
// past the limit fails (EFBIG) after a partial write, as on a disk that fills
// up midway. Works without root and on any file system.
class DiskFull {
public:
    explicit DiskFull(rlim_t bytes) {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~DiskFull() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    DiskFull(const DiskFull&) = delete;
    DiskFull& operator=(const DiskFull&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

// Every entry below the folder with its content (links: their target text).
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = e.path().lexically_relative(folder).generic_string();
        if (e.is_symlink())
            files[name] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file()) {
            const auto bytes = aurivo::test::ReadBytes(e.path());
            files[name] = std::string(bytes.begin(), bytes.end());
        } else
            files[name] = "<folder>";
    }
    return files;
}

// The names whose entry differs between two snapshots, for short messages.
std::string Changes(const std::map<std::string, std::string>& before,
                    const std::map<std::string, std::string>& after) {
    std::string names;
    for (const auto& [name, content] : after) {
        const auto it = before.find(name);
        if (it == before.end())
            names += " +" + name;
        else if (it->second != content)
            names += " ~" + name;
    }
    for (const auto& entry : before)
        if (!after.count(entry.first)) names += " -" + entry.first;
    return names;
}

std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

void SaveResult(const fs::path& folder, float micSPL) {
    const Fields f(20, 20, 20, micSPL);
    TTarvoSingleFreq r(kDataModeMemory, folder, 2);
    r.SetFieldData(f.pressure.data(), f.spl.data(), f.phase.data(), 100.0f, 20, 20, 20, 0.01f);
    r.MicSPL = micSPL;
    r.SaveToFile();
}

void SaveProject(const fs::path& file, int micX) {
    TTarvoProject p;
    p.SetFileName(file);
    p.MicX = micX;
    p.SaveToFile();
}

// An enclosure file of a generated box, made in its own folder.
fs::path BoxFile(const fs::path& folder, int depth) {
    const fs::path source = folder / "source";
    TEnclosure box(source);
    GenerateBox(box, source, 12, 6, depth, 2, 5);
    const fs::path file = folder / "box.e3z";
    ExportEnclosure(box, source, file);
    return file;
}

struct Writer {
    const char* name;
    std::function<void(const fs::path&)> before; // writes the old files
    std::function<void(const fs::path&)> save;   // saves new content over them
};

const std::vector<Writer>& Writers() {
    static const std::vector<Writer> writers = {
        {"project file", [](const fs::path& d) { SaveProject(d / "p.avo", 3); },
         [](const fs::path& d) { SaveProject(d / "p.avo", 4); }},
        {"result file", [](const fs::path& d) { SaveResult(d, 1.0f); },
         [](const fs::path& d) { SaveResult(d, 2.0f); }},
        {"enclosure export",
         [](const fs::path& d) {
             TEnclosure box(d / "data");
             GenerateBox(box, d / "data", 12, 6, 8, 2, 5);
             ExportEnclosure(box, d / "data", d / "out.e3z");
         },
         [](const fs::path& d) {
             TEnclosure box(d / "data");
             GenerateBox(box, d / "data", 12, 6, 8, 2, 5);
             ExportEnclosure(box, d / "data", d / "out.e3z");
         }},
        {"enclosure import",
         [](const fs::path& d) {
             TEnclosure e(d / "data");
             GenerateBox(e, d / "data", 12, 6, 8, 2, 5);
         },
         [](const fs::path& d) {
             TEnclosure e(d / "data");
             ImportEnclosure(e, d / "data", d / "box.e3z");
         }},
        {"generated layers",
         [](const fs::path& d) {
             TEnclosure e(d / "data");
             GenerateBox(e, d / "data", 12, 6, 8, 2, 5);
         },
         [](const fs::path& d) {
             TEnclosure e(d / "data");
             GenerateBox(e, d / "data", 14, 6, 9, 2, 5);
         }},
        {"whole file", [](const fs::path& d) { WriteFileSafely(d / "a.txt", "old text"); },
         [](const fs::path& d) { WriteFileSafely(d / "a.txt", QByteArray(5000, 'n')); }},
    };
    return writers;
}

} // namespace

TEST(SafeWrite, AFullDiskKeepsTheOldFilesAndLeavesNoTemporaryFile) {
    for (const Writer& w : Writers()) {
        // 0: nothing fits; 100: the write stops partway through.
        for (const rlim_t room : {rlim_t{0}, rlim_t{100}}) {
            TempFolder dir;
            const fs::path other = dir.path() / "other";
            fs::create_directories(other);
            const fs::path e3z = BoxFile(other, 11);
            w.before(dir.path());
            fs::copy_file(e3z, dir.path() / "box.e3z");
            const auto before = Snapshot(dir.path());
            std::string message;
            {
                DiskFull full(room);
                message = ErrorOf([&] { w.save(dir.path()); });
            }
            EXPECT_NE(message.find("File too large"), std::string::npos)
                << w.name << ", " << room << ": " << message;
            EXPECT_EQ(Changes(before, Snapshot(dir.path())), "") << w.name << ", " << room;
            // The same save with room to spare goes through.
            EXPECT_EQ(ErrorOf([&] { w.save(dir.path()); }), "") << w.name;
        }
    }
}

TEST(SafeWrite, PlantedLinksAreNeverWrittenThrough) {
    TempFolder dir;
    const fs::path victim = dir.path() / "victim.txt";
    WriteFileSafely(victim, "keep me");
    const fs::path data = dir.path() / "data";
    fs::create_directories(data);
    // Temporary names older versions used, and a data file that is itself a link.
    for (const char* name : {"100.000.3dz.tmp", "box.bmp.part", "wall.bmp.part", "driver.bmp"})
        fs::create_symlink(victim, data / name);

    SaveResult(dir.path(), 1.0f);
    const fs::path other = dir.path() / "other";
    fs::create_directories(other);
    TEnclosure e(data);
    ImportEnclosure(e, data, BoxFile(other, 7));
    EXPECT_EQ(e.LayerCount(), 5);

    const auto bytes = aurivo::test::ReadBytes(victim);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "keep me");
    // A data file that was a link is replaced by a file of its own.
    EXPECT_FALSE(fs::is_symlink(data / "driver.bmp"));
    EXPECT_TRUE(fs::is_regular_file(data / "driver.bmp"));
    EXPECT_TRUE(fs::is_symlink(data / "box.bmp.part"));
}

TEST(SafeWrite, AProjectFileLinkIsFollowedAndPermissionsAreKept) {
    TempFolder dir;
    const fs::path real = dir.path() / "real.avo";
    SaveProject(real, 3);
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path link = dir.path() / "link.avo";
    fs::create_symlink(real, link);

    SaveProject(link, 4);
    EXPECT_TRUE(fs::is_symlink(link));
    TTarvoProject p;
    p.LoadFromFile(real);
    EXPECT_EQ(p.MicX, 4);
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    for (const auto& [name, content] : Snapshot(dir.path()))
        EXPECT_TRUE(name == "real.avo" || name == "link.avo" || content == "<folder>") << name;
}

TEST(SafeWrite, AFailedOrAbandonedWriterRemovesItsTemporaryFile) {
    TempFolder dir;
    {
        SafeFileWriter file(dir.path() / "a.txt");
        ASSERT_TRUE(file.open());
        EXPECT_TRUE(file.write("abc", 3));
        EXPECT_EQ(Snapshot(dir.path()).size(), 1u); // the temporary file
        EXPECT_FALSE(fs::exists(dir.path() / "a.txt"));
    }
    EXPECT_TRUE(Snapshot(dir.path()).empty());

    SafeFileWriter missing(dir.path() / "no" / "such" / "folder.txt");
    EXPECT_FALSE(missing.open());
    EXPECT_EQ(missing.error(), "No such file or directory");
    EXPECT_FALSE(missing.write("x", 1));
    EXPECT_FALSE(missing.commit());
}

// A killed save leaves its temporary files; the next save of the project
// removes those nobody holds, and only names its own writers make.
TEST(SafeWrite, ASaveRemovesTheTemporaryFilesOfAKilledOne) {
    TempFolder dir;
    TTarvoProject project;
    project.SetFileName(dir.path() / "p.avo");
    project.SaveToFile();
    const fs::path data = project.DataFolder() / "data";
    fs::create_directories(data);
    const auto touch = [](const fs::path& path) { std::ofstream(path) << "left over"; };
    const fs::path stale[] = {dir.path() / "p.avo.Ab12Cd.tmp", data / "100.000.3dz.xY9z8W.tmp",
                              project.DataFolder() / "box.bmp.q1w2e3.tmp"};
    const fs::path kept[] = {dir.path() / "other.avo.Ab12Cd.tmp", dir.path() / "p.avo.tmp",
                             data / "notes.txt.Ab12Cd.tmp", dir.path() / "p.avo.Ab-2Cd.tmp"};
    for (const fs::path& path : stale) touch(path);
    for (const fs::path& path : kept) touch(path);
    fs::create_symlink(dir.path() / "other.avo.Ab12Cd.tmp", dir.path() / "p.avo.LiNk00.tmp");
    // A writer still at work holds its temporary file.
    SafeFileWriter live(data / "200.000.3dz", SafeFileWriter::Link::Replace);
    ASSERT_TRUE(live.open());

    project.SaveToFile();
    for (const fs::path& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
    for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::is_symlink(dir.path() / "p.avo.LiNk00.tmp"));
    int inFlight = 0;
    for (const auto& entry : fs::directory_iterator(data))
        inFlight += entry.path().filename().string().rfind("200.000.3dz.", 0) == 0;
    EXPECT_EQ(inFlight, 1);
    ASSERT_TRUE(live.commit());
    EXPECT_TRUE(fs::exists(data / "200.000.3dz"));
}
