// One zlib stream (RFC 1950) per file, written with deflate and read back with
// streaming inflate. Used by the result files (*.3dz) and the enclosure
// exchange files (*.e3z). All failures raise aurivo::Error naming the file.
#pragma once

#include "safe_write.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace aurivo {

// The zlib level of a compression index 0..12: 0 stored, 1 fastest, 2 zlib's
// default (-1), 3 best (9), 4..12 levels 1..9. Any other index gives -1.
int ZlibLevelForCompression(int index);

// A path as UTF-8 text for messages.
std::string PathText(const std::filesystem::path& path);

// Creates or replaces `path` with one zlib stream of the bytes written.
// The data goes to a temporary file beside the target (see SafeFileWriter),
// which replaces the target (a link there: the link itself) only in a
// successful close(); a failed or abandoned write leaves an existing file
// untouched and no temporary file.
class ZlibFileWriter {
public:
    // level: -1 zlib's default, 0 stored blocks only, 1..9.
    ZlibFileWriter(const std::filesystem::path& path, int level);
    // The same stream into `memory` (appended; no file): a file's bytes made
    // by one process and written by another.
    ZlibFileWriter(std::vector<unsigned char>& memory, int level);
    ~ZlibFileWriter(); // without close(): discards what was written
    ZlibFileWriter(const ZlibFileWriter&) = delete;
    ZlibFileWriter& operator=(const ZlibFileWriter&) = delete;

    void write(const void* data, size_t size);
    // Finishes the stream, flushes and puts the file in place.
    void close();
    // The Adler-32 of everything written (the stream's own trailer); valid
    // after a successful close().
    uint32_t checksum() const { return checksum_; }

    const std::filesystem::path& path() const { return path_; }

private:
    void deflateSome(int flush);
    void discard() noexcept;

    struct State;
    std::unique_ptr<State> state_;
    std::filesystem::path path_;
    SafeFileWriter file_;
    std::vector<unsigned char>* memory_ = nullptr;
    std::vector<unsigned char> out_;
    bool closed_ = false;
    uint32_t checksum_ = 0;
};

// The Adler-32 a whole zlib file ends with (its last four bytes, read without
// inflating anything); nothing when the file cannot be read or is too short.
// For a damaged or cut file the value is whatever its last bytes are.
std::optional<uint32_t> ZlibFileTrailer(const std::filesystem::path& path);

// Reads the zlib stream of `path` piece by piece; the file is never held
// uncompressed as a whole.
class ZlibFileReader {
public:
    explicit ZlibFileReader(const std::filesystem::path& path);
    ~ZlibFileReader();
    ZlibFileReader(const ZlibFileReader&) = delete;
    ZlibFileReader& operator=(const ZlibFileReader&) = delete;

    // Exactly `size` bytes, or Error when the data ends early or is damaged.
    void read(void* data, size_t size);
    // True once the stream has ended (its checksum verified); false while
    // more data follows. Raises on a damaged stream.
    bool atEnd();
    // Everything left, at most `limit` bytes (more is an error).
    std::string readAll(size_t limit);
    // Reads on to the end (verifying the checksum) and returns how many bytes
    // were left.
    uint64_t skipRest();
    // The Adler-32 of the whole content, verified against the stream's
    // trailer; only once the stream has ended.
    std::optional<uint32_t> checksum() const;

    // An upper bound of the total uncompressed content the file can hold:
    // deflate expands at most 1032-fold. Lets callers reject sizes announced
    // in a header before they allocate for them.
    uint64_t contentBound() const { return contentBound_; }

    const std::filesystem::path& path() const { return path_; }

private:
    // Inflates into [data, data + size); returns the bytes produced, fewer
    // only at the end of the stream.
    size_t inflateSome(unsigned char* data, size_t size);

    struct State;
    std::unique_ptr<State> state_;
    std::filesystem::path path_;
    std::ifstream file_;
    std::vector<unsigned char> in_;
    uint64_t contentBound_ = 0;
    bool ended_ = false;
    bool havePeek_ = false;
    unsigned char peek_ = 0;
};

} // namespace aurivo
