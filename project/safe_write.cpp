#include "safe_write.h"

#include "enclosure.h"
#include "project_types.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace aurivo {

namespace {

// The file a followed link finally names; a dangling link names its target.
fs::path Resolve(const fs::path& target) {
    fs::path path = target;
    std::error_code ec;
    for (int depth = 0; depth < 40 && fs::is_symlink(path, ec); ++depth) {
        const fs::path next = fs::read_symlink(path, ec);
        if (ec) break;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

std::string RandomSuffix() {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string suffix(6, 'x');
    for (char& c : suffix) c = kLetters[pick(random)];
    return suffix;
}

// Folder entries (the rename) reach the disk only with the folder's sync;
// a folder that cannot be synced is no reason to fail a save.
void SyncFolder(const fs::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace

SafeFileWriter::SafeFileWriter(fs::path target, Link link)
    : target_(std::move(target)), link_(link) {}

SafeFileWriter::~SafeFileWriter() {
    discard();
}

bool SafeFileWriter::fail(int error) {
    return fail(std::strerror(error));
}

bool SafeFileWriter::fail(const std::string& reason) {
    if (!failed_) error_ = reason;
    failed_ = true;
    discard();
    return false;
}

bool SafeFileWriter::open() {
    if (failed_ || fd_ >= 0) return fail("The file is already open");
    if (link_ == Link::Follow) target_ = Resolve(target_);
    // A replaced file keeps its permissions; a new one gets the umask's.
    struct stat old {};
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) return fail(EISDIR);
    // The rename would put a plain file where a device, a pipe or a socket
    // was (as root, over /dev/...): such a target is never replaced.
    if (exists && !S_ISREG(old.st_mode))
        return fail("Not a regular file (a device, a pipe or a socket): it is not replaced");
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path temp = target_;
        // Appended piece by piece: GCC 12 warns falsely on "." + string.
        temp += ".";
        temp += RandomSuffix();
        temp += ".tmp";
        const int fd =
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            temp_ = std::move(temp);
            // Held until the file is renamed or dropped: a temporary file
            // nobody holds was left by a writer that died (see
            // RemoveStaleTemporaries).
            (void)::flock(fd_, LOCK_EX | LOCK_NB);
            if (exists && ::fchmod(fd_, old.st_mode & 07777) != 0) return fail(errno);
            return true;
        }
        if (errno != EEXIST && errno != EINTR) return fail(errno);
    }
    return fail(EEXIST);
}

bool SafeFileWriter::write(const void* data, size_t size) {
    if (failed_) return false;
    if (fd_ < 0) return fail("The file is not open");
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::write(fd_, p, size);
        if (done < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (done == 0) return fail(ENOSPC);
        p += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

bool SafeFileWriter::commit() {
    if (failed_) return false;
    if (fd_ < 0) return fail("The file is not open");
    // Data the kernel accepted can still fail to reach the disk (delayed
    // allocation, network file systems); only a good sync and close let the
    // new file replace the old one.
    if (::fsync(fd_) != 0 && errno != EINVAL) return fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        const int error = errno;
        ::unlink(temp_.c_str());
        temp_.clear();
        return fail(error);
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp_.c_str());
        temp_.clear();
        return fail(error);
    }
    temp_.clear();
    SyncFolder(target_.parent_path());
    return true;
}

void SafeFileWriter::discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str()); // the file this writer created, never a link's target
        temp_.clear();
    }
}

bool IsTemporaryName(const std::string& name, std::string& target) {
    // TARGET.XXXXXX.tmp, the names open() makes.
    constexpr size_t kTail = 1 + 6 + 4;
    if (name.size() <= kTail || name.compare(name.size() - 4, 4, ".tmp") != 0) return false;
    const size_t dot = name.size() - kTail;
    if (name[dot] != '.') return false;
    for (size_t n = dot + 1; n < dot + 7; ++n)
        if (!std::isalnum(static_cast<unsigned char>(name[n]))) return false;
    target = name.substr(0, dot);
    return !target.empty();
}

int RemoveStaleTemporaries(const fs::path& folder,
                           const std::function<bool(const std::string&)>& isOurs) {
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string target;
        const std::string name = it->path().filename().string();
        if (!IsTemporaryName(name, target) || !isOurs(target)) continue;
        // Only a regular file (never through a link) that no live writer holds.
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::unlink(it->path().c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

bool WriteFileSafely(const QString& path, const QByteArray& bytes, QString& error,
                     SafeFileWriter::Link link) {
    SafeFileWriter file(Utf8ToPath(path.toStdString()), link);
    if (file.open() && file.write(bytes.constData(), static_cast<size_t>(bytes.size())) &&
        file.commit())
        return true;
    error = QString::fromStdString(file.error());
    return false;
}

void WriteFileSafely(const fs::path& path, const QByteArray& bytes, SafeFileWriter::Link link) {
    SafeFileWriter file(path, link);
    if (!file.open() || !file.write(bytes.constData(), static_cast<size_t>(bytes.size())) ||
        !file.commit())
        throw Error("Cannot write \"" + PathToUtf8(path) + "\": " + file.error());
}

} // namespace aurivo
