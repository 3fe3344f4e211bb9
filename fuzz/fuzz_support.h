// What every fuzz target shares: a private scratch folder for readers that
// only take a path, the failure check of the targets' own properties, and the
// rule for exceptions (a reader's refusal is its answer, anything that would
// end the program is a finding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace aurivo::fuzz {

// A folder of this process only, created at first use and removed at exit.
const std::filesystem::path& WorkFolder();

// Replaces `path` with exactly these bytes (folders created as needed).
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);
inline void WriteBytes(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    WriteBytes(path, std::string_view(reinterpret_cast<const char*>(data), size));
}

// The bytes as one zlib stream: lets a target mutate a file's content rather
// than its compressed form, whose checksum would refuse nearly every change.
std::string Deflate(std::string_view bytes, int level);

// Sets the offscreen platform unless one is chosen already; call before the
// application object is made.
void UseOffscreenPlatform();

// The initialisation of targets whose readers need a GUI application (image
// plug-ins, fonts): the offscreen platform, one QGuiApplication, the scratch
// folder.
void StartGuiApplication(int* argc, char*** argv);

// A property of the reader that does not hold: prints and aborts, which the
// fuzzer and the replay both report as a failure.
[[noreturn]] void Fail(const std::string& what);
inline void Expect(bool holds, const char* what) {
    if (!holds) Fail(what);
}

// Runs `body`; the errors a reader gives for a bad file are its answer (the
// program shows them), running out of memory is a finding and goes on.
template <typename Body> void Refusable(Body body) {
    try {
        body();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::length_error&) {
        throw;
    } catch (const std::exception&) {
    }
}

} // namespace aurivo::fuzz
