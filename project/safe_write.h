// Replacing a file without ever losing it. The new content goes to a
// temporary file created exclusively beside the target under a random name
// (O_CREAT | O_EXCL | O_NOFOLLOW: a file or link planted there is never
// written through), and only once every write, the sync and the close have
// succeeded is it renamed over the target. On any failure the temporary file
// is removed, the old file stays byte for byte as it was, and error() says
// why (e.g. "No space left on device").
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace aurivo {

class SafeFileWriter {
public:
    // What a target that is a symbolic link means: files the user names
    // (projects, exports) are written where the link points; files inside a
    // project's data folder replace the link itself, so a link there never
    // sends data out of the folder.
    enum class Link { Follow, Replace };

    explicit SafeFileWriter(std::filesystem::path target, Link link = Link::Follow);
    ~SafeFileWriter(); // without a successful commit(): discards what was written
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Creates the temporary file; false with error() on failure.
    bool open();
    // All bytes or false; after a failure every further call fails.
    bool write(const void* data, size_t size);
    // Syncs, closes and renames over the target; false (the target untouched,
    // the temporary file gone) on any failure.
    bool commit();
    // Drops the temporary file now.
    void discard() noexcept;

    const std::string& error() const { return error_; }

private:
    bool fail(int error);
    bool fail(const std::string& reason);

    std::filesystem::path target_;
    std::filesystem::path temp_;
    Link link_;
    int fd_ = -1;
    bool failed_ = false;
    std::string error_;
};

// True for a name of a SafeFileWriter's temporary file; `target` gets the
// name of the file it was to replace.
bool IsTemporaryName(const std::string& name, std::string& target);
// Removes temporary files left in `folder` by writers that died (a killed
// save): those whose target name `isOurs` accepts, that are regular files and
// that no live writer holds. Returns how many went.
int RemoveStaleTemporaries(const std::filesystem::path& folder,
                           const std::function<bool(const std::string&)>& isOurs);

// Writes `bytes` as the whole content of `path` through a SafeFileWriter;
// false with the reason in `error`.
bool WriteFileSafely(const QString& path, const QByteArray& bytes, QString& error,
                     SafeFileWriter::Link link = SafeFileWriter::Link::Follow);
// The same, raising aurivo::Error("Cannot write \"path\": reason").
void WriteFileSafely(const std::filesystem::path& path, const QByteArray& bytes,
                     SafeFileWriter::Link link = SafeFileWriter::Link::Follow);

} // namespace aurivo
