/*
 * Writes zlib-format streams to a file or into a byte vector, and reads them back from a file. The
 * writer feeds each write to deflate in pieces and sends every filled output buffer to the file
 * writer or the vector. On close it finishes the stream, keeps its Adler-32 sum and commits the
 * file. Any failure frees the deflate state and discards the file, and the writer then stays
 * closed. The reader pulls file blocks into inflate on demand, can decompress one byte ahead to
 * tell whether data remains, and can cap or skip the rest. ZlibFileTrailer reads a stream's stored
 * sum without decompressing it.
 */
#include "zlib_stream.h"

#include "project_types.h"
#include "regular_file.h"

#include <algorithm>
#include <system_error>

#include <zlib.h>

namespace aurivo {

namespace {

// Size of the writer's output buffer, the reader's input buffer and the scratch buffers of readAll
// and skipRest.
constexpr size_t kBufferSize = 64 * 1024;
// zlib counts in uInt; larger requests go in pieces of this size.
constexpr size_t kMaxPiece = 1u << 30;
// Deflate's best case is 258 bytes from two bits.
constexpr uint64_t kMaxDeflateRatio = 1032;

} // namespace

// Maps the project's compression setting to a zlib level: 0 stores, 1 is fastest, 2 is zlib's
// default and 3 is best. Indexes 4 to 12 give levels 1 to 9, so 7 gives 4, and any other index
// falls back to the default.
int ZlibLevelForCompression(int index) {
    switch (index) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return Z_DEFAULT_COMPRESSION;
    case 3:
        return 9;
    default:
        return index >= 4 && index <= 12 ? index - 3 : Z_DEFAULT_COMPRESSION;
    }
}

// The path's UTF-8 bytes in a plain string, for the error messages.
std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// ---------------------------------------------------------------------------

struct ZlibFileWriter::State {
    z_stream z{};
    bool initialised = false;
};

namespace {

void StartDeflate(z_stream& z, int level, const std::string& name) {
    // Accepted levels run from Z_DEFAULT_COMPRESSION (-1) to Z_BEST_COMPRESSION (9); anything
    // outside is refused before deflateInit sees it.
    if (level < Z_DEFAULT_COMPRESSION || level > Z_BEST_COMPRESSION)
        throw Error("Invalid Compression Level " + std::to_string(level) + " For " + name);
    if (deflateInit(&z, level) != Z_OK) throw Error("Cannot Start Compression For " + name);
}

} // namespace

ZlibFileWriter::ZlibFileWriter(const std::filesystem::path& path, int level)
    : state_(std::make_unique<State>()), path_(path), file_(path, SafeFileWriter::Link::Replace),
      out_(kBufferSize) {
    // Built in steps: GCC 12 at -O3 takes "..." + text + "..." for an
    // overlapping copy (-Wrestrict).
    std::string name = "\"";
    name += PathText(path_);
    name += '"';
    StartDeflate(state_->z, level, name);
    state_->initialised = true;
    // Deflate is set up before the file is opened; when opening fails, discard frees it and
    // closed_ keeps the destructor from discarding again.
    if (!file_.open()) {
        discard();
        closed_ = true;
        throw Error("Cannot Create \"" + PathText(path_) + "\": " + file_.error());
    }
}

// Output is appended to the caller's vector, which must outlive the writer. path_ stays empty, so
// messages quote an empty name, and close commits no file.
ZlibFileWriter::ZlibFileWriter(std::vector<unsigned char>& memory, int level)
    : state_(std::make_unique<State>()), file_({}), memory_(&memory), out_(kBufferSize) {
    StartDeflate(state_->z, level, "memory");
    state_->initialised = true;
}

ZlibFileWriter::~ZlibFileWriter() {
    // A writer destroyed without close discards its output instead of finishing the stream.
    if (!closed_) discard();
}

void ZlibFileWriter::discard() noexcept {
    if (state_->initialised) {
        deflateEnd(&state_->z);
        state_->initialised = false;
    }
    file_.discard();
}

// Deflate is called again while it fills the output buffer, since a full buffer may mean more
// output is pending; each filled part goes to the vector or the file. With Z_FINISH the stream
// must then report its end.
void ZlibFileWriter::deflateSome(int flush) {
    z_stream& z = state_->z;
    int ret = Z_OK;
    do {
        z.next_out = out_.data();
        z.avail_out = static_cast<uInt>(out_.size());
        ret = deflate(&z, flush);
        if (ret == Z_STREAM_ERROR)
            throw Error("Compression Failed For \"" + PathText(path_) + "\"");
        const size_t have = out_.size() - z.avail_out;
        if (have > 0 && memory_ != nullptr) {
            memory_->insert(memory_->end(), out_.data(), out_.data() + have);
        } else if (have > 0) {
            if (!file_.write(out_.data(), have))
                throw Error("Cannot Write \"" + PathText(path_) + "\": " + file_.error());
        }
    } while (z.avail_out == 0);
    if (flush == Z_FINISH && ret != Z_STREAM_END)
        throw Error("Compression Failed For \"" + PathText(path_) + "\"");
}

void ZlibFileWriter::write(const void* data, size_t size) {
    if (closed_) throw Error("Write After Close Of \"" + PathText(path_) + "\"");
    const auto* p = static_cast<const unsigned char*>(data);
    try {
        while (size > 0) {
            // Pieces of at most 2^30 bytes keep avail_in within uInt, so a 3 GiB buffer goes in as
            // three deflate passes.
            const size_t piece = std::min(size, kMaxPiece);
            state_->z.next_in = const_cast<Bytef*>(p);
            state_->z.avail_in = static_cast<uInt>(piece);
            deflateSome(Z_NO_FLUSH);
            p += piece;
            size -= piece;
        }
    } catch (...) {
        // After any failure the deflate state is freed and the file discarded; closed_ makes any
        // later write raise "Write After Close".
        discard();
        closed_ = true;
        throw;
    }
}

void ZlibFileWriter::close() {
    if (closed_) return;
    try {
        state_->z.next_in = nullptr;
        state_->z.avail_in = 0;
        deflateSome(Z_FINISH);
        // The Adler-32 sum of all the uncompressed bytes, the value deflate wrote as the stream's
        // trailer, taken before deflateEnd.
        checksum_ = static_cast<uint32_t>(state_->z.adler);
        deflateEnd(&state_->z);
        state_->initialised = false;
        // Only a file needs committing; in memory mode the bytes are already in the vector.
        if (memory_ == nullptr && !file_.commit())
            throw Error("Cannot Write \"" + PathText(path_) + "\": " + file_.error());
    } catch (...) {
        discard();
        closed_ = true;
        throw;
    }
    closed_ = true;
}

std::optional<uint32_t> ZlibFileTrailer(const std::filesystem::path& path) {
    // Returns the last four bytes read big-endian, which in a zlib stream hold the Adler-32 sum of
    // the uncompressed data. It returns nothing when the path is not a regular file, cannot be
    // opened or is too short.
    if (!NotARegularFile(path).empty()) return std::nullopt;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return std::nullopt;
    // A zlib stream has a two-byte header, at least one block and the trailer.
    if (file.tellg() < std::streamoff(7)) return std::nullopt;
    unsigned char bytes[4];
    file.seekg(-4, std::ios::end);
    if (!file.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return std::nullopt;
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

// ---------------------------------------------------------------------------

struct ZlibFileReader::State {
    z_stream z{};
    bool initialised = false;
};

ZlibFileReader::ZlibFileReader(const std::filesystem::path& path)
    : state_(std::make_unique<State>()), path_(path), in_(kBufferSize) {
    // A pipe or a device would block or never end; a missing file keeps
    // its own message below.
    if (std::error_code ec; std::filesystem::exists(path_, ec))
        if (const std::string why = NotARegularFile(path_); !why.empty())
            throw Error("Cannot Open " + why);
    file_.open(path_, std::ios::binary);
    if (!file_) throw Error("Cannot Open \"" + PathText(path_) + "\"");
    std::error_code ec;
    const auto fileSize = std::filesystem::file_size(path_, ec);
    if (ec) throw Error("Cannot Open \"" + PathText(path_) + "\": " + ec.message());
    // The most a file of this size can decompress to: a 1000-byte file gives 1,032,000 bytes, and
    // sizes whose product would overflow 64 bits give UINT64_MAX.
    contentBound_ =
        fileSize > UINT64_MAX / kMaxDeflateRatio ? UINT64_MAX : fileSize * kMaxDeflateRatio;
    if (inflateInit(&state_->z) != Z_OK)
        throw Error("Cannot Start Decompression Of \"" + PathText(path_) + "\"");
    state_->initialised = true;
}

ZlibFileReader::~ZlibFileReader() {
    if (state_->initialised) inflateEnd(&state_->z);
}

// Fills `data` until `size` bytes are out or the stream has ended, reading a file block whenever
// inflate has used up its input. It returns the count produced, which is less than `size` only
// when the stream ended; a file that runs out first raises an error.
size_t ZlibFileReader::inflateSome(unsigned char* data, size_t size) {
    z_stream& z = state_->z;
    z.next_out = data;
    z.avail_out = static_cast<uInt>(size);
    while (z.avail_out > 0 && !ended_) {
        if (z.avail_in == 0) {
            file_.read(reinterpret_cast<char*>(in_.data()),
                       static_cast<std::streamsize>(in_.size()));
            const auto got = file_.gcount();
            if (got <= 0) {
                if (file_.bad()) throw Error("Cannot Read \"" + PathText(path_) + "\"");
                throw Error("Data Ended Early In \"" + PathText(path_) + "\"");
            }
            z.next_in = in_.data();
            z.avail_in = static_cast<uInt>(got);
        }
        const uInt inBefore = z.avail_in;
        const uInt outBefore = z.avail_out;
        const int ret = inflate(&z, Z_NO_FLUSH);
        if (ret == Z_STREAM_END) {
            ended_ = true;
        } else if (ret == Z_BUF_ERROR || ret == Z_OK) {
            // Z_BUF_ERROR only means "no progress now"; with input left and
            // room for output that cannot happen on a sound stream.
            if (z.avail_in == inBefore && z.avail_out == outBefore && z.avail_in > 0)
                throw Error("Damaged Data In \"" + PathText(path_) + "\"");
        } else {
            std::string text = "Damaged Data In \"" + PathText(path_) + "\"";
            if (z.msg) text += std::string(": ") + z.msg;
            throw Error(text);
        }
    }
    return size - z.avail_out;
}

void ZlibFileReader::read(void* data, size_t size) {
    auto* p = static_cast<unsigned char*>(data);
    // A byte held back by atEnd is handed out first. Every remaining piece must then be filled
    // completely, so a stream ending inside the request raises "Data Ended Early".
    if (size > 0 && havePeek_) {
        *p++ = peek_;
        havePeek_ = false;
        --size;
    }
    while (size > 0) {
        const size_t piece = std::min(size, kMaxPiece);
        if (inflateSome(p, piece) != piece)
            throw Error("Data Ended Early In \"" + PathText(path_) + "\"");
        p += piece;
        size -= piece;
    }
}

// Decompresses one byte ahead to learn whether data remains and keeps it in peek_ for the next
// read, readAll or skipRest; while a byte is held, the reader is not at its end, even after the
// stream has ended.
bool ZlibFileReader::atEnd() {
    if (havePeek_) return false;
    if (ended_) return true;
    if (inflateSome(&peek_, 1) == 1) {
        havePeek_ = true;
        return false;
    }
    return true;
}

// Each block is checked before it is appended, so the result never grows past `limit`. The last
// check covers a peeked byte alone, e.g. limit 0 after atEnd returned false.
std::string ZlibFileReader::readAll(size_t limit) {
    std::string out;
    if (havePeek_) {
        out += static_cast<char>(peek_);
        havePeek_ = false;
    }
    std::vector<unsigned char> buffer(kBufferSize);
    while (!ended_) {
        const size_t got = inflateSome(buffer.data(), buffer.size());
        if (out.size() + got > limit) throw Error("Data Too Large In \"" + PathText(path_) + "\"");
        out.append(reinterpret_cast<const char*>(buffer.data()), got);
    }
    if (out.size() > limit) throw Error("Data Too Large In \"" + PathText(path_) + "\"");
    return out;
}

std::optional<uint32_t> ZlibFileReader::checksum() const {
    // After the end inflate has compared its sum with the trailer.
    if (!ended_) return std::nullopt;
    return static_cast<uint32_t>(state_->z.adler);
}

uint64_t ZlibFileReader::skipRest() {
    // Decompresses and drops everything left, counting the bytes including a peeked one;
    // afterwards the stream has ended, so checksum gives a value.
    uint64_t skipped = havePeek_ ? 1 : 0;
    havePeek_ = false;
    std::vector<unsigned char> buffer(kBufferSize);
    while (!ended_) skipped += inflateSome(buffer.data(), buffer.size());
    return skipped;
}

} // namespace aurivo
