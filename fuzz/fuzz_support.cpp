/*
 * Gives every fuzz target one scratch folder per process, made on first use and removed at exit,
 * and writes inputs into it as files. It also compresses bytes into a zlib stream, sets up an
 * offscreen GUI application, and aborts with a message when a checked property fails.
 */
#include "fuzz_support.h"

#include <QGuiApplication>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace aurivo::fuzz {

namespace {

fs::path MakeWorkFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; mkdtemp replaces the six X's in place, so the
    // returned string is the folder actually made.
    std::string pattern = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    pattern += "/aurivo-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fail("cannot create a scratch folder");
    return pattern;
}

void RemoveWorkFolder() {
    std::error_code ignored;
    fs::remove_all(WorkFolder(), ignored);
}

} // namespace

const fs::path& WorkFolder() {
    // A function-local static, so the folder is made and the atexit hook registered on the first
    // call only; later calls return the same path.
    static const fs::path folder = [] {
        fs::path made = MakeWorkFolder();
        std::atexit(RemoveWorkFolder);
        return made;
    }();
    return folder;
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    // A failure to make the parent folder is not checked here; it shows up as a failed open or
    // write, which ends in Fail.
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) Fail("cannot write the input to " + path.string());
}

std::string Deflate(std::string_view bytes, int level) {
    // compressBound gives the most space compress2 can need; compress2 then sets size to the bytes
    // it wrote, and the resize trims the spare tail.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                  level) != Z_OK)
        Fail("zlib cannot compress the input");
    out.resize(size);
    return out;
}

void UseOffscreenPlatform() {
    // The last argument 0 leaves a QT_QPA_PLATFORM that is already set untouched.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

void StartGuiApplication(int* argc, char*** argv) {
    UseOffscreenPlatform();
    // Never destroyed: Qt's own statics may be gone by the time it would be.
    if (!QCoreApplication::instance()) new QGuiApplication(*argc, *argv);
    (void)WorkFolder();
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz target: %s\n", what.c_str());
    // abort does not flush stdio buffers, so the message is flushed first to be seen.
    std::fflush(stderr);
    std::abort();
}

} // namespace aurivo::fuzz
