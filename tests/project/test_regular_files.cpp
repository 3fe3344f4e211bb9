// Readers of outside files open only regular files: a pipe would block them
// for ever, a device never ends, a folder asks for absurd sizes.
#include "enclosure.h"
#include "project_types.h"
#include "regular_file.h"
#include "tarvo_project.h"
#include "zlib_stream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace aurivo {
namespace {

namespace fs = std::filesystem;

// Runs read and returns the text of the Error it throws, or "(no error)" when it returns, which
// holds none of the expected phrases; other exception types pass through.
std::string Failure(const std::function<void()>& read) {
    try {
        read();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(RegularFiles, PipesDevicesAndFoldersAreRefusedByName) {
    const fs::path dir =
        fs::temp_directory_path() / ("aurivo-regular-" + std::to_string(::getpid()));
    fs::create_directories(dir / "folder.avo");
    const fs::path pipe = dir / "pipe.avo";
    // mkfifo returns 0 on success; without the pipe the remaining cases would mean nothing, so the
    // test stops.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        fs::path path;
        const char* says;
    } cases[] = {
        {dir / "folder.avo", "is a folder"}, {pipe, "is a pipe"}, {"/dev/zero", "is a device"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        TTarvoProject p;
        // Each path goes through the project loader, the zlib reader, the bitmap reader and
        // NotARegularFile, and each message must say which kind of file it found.
        EXPECT_NE(Failure([&] { p.LoadFromFile(c.path); }).find(c.says), std::string::npos);
        EXPECT_NE(Failure([&] { ZlibFileReader reader(c.path); }).find(c.says), std::string::npos);
        EXPECT_NE(Failure([&] { (void)ReadLayerBitmap(c.path); }).find(c.says), std::string::npos);
        EXPECT_NE(NotARegularFile(QString::fromStdString(c.path.string())).indexOf(c.says), -1);
    }
    // Passes either because /etc/hostname is missing or not regular here, or because
    // NotARegularFile returns empty for it.
    EXPECT_TRUE(NotARegularFile(fs::path("/etc/hostname")).empty() ||
                !fs::is_regular_file("/etc/hostname"));
    fs::remove_all(dir);
}

} // namespace
} // namespace aurivo
