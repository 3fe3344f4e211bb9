#include "project_lock.h"

#include "enclosure.h"
#include "project_types.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace aurivo {

namespace {

// The process number the holder wrote, or 0 when the file says none.
long HolderOf(int fd) {
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    return std::strtol(text, nullptr, 10);
}

bool SameFile(int fd, const std::filesystem::path& path) {
    struct stat open {
    }, named{};
    return fstat(fd, &open) == 0 && stat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

[[noreturn]] void CannotLock(const std::string& name, const char* why) {
    std::string text = "Cannot lock ";
    text += name;
    text += ": ";
    text += why;
    throw Error(text);
}

} // namespace

std::filesystem::path ProjectLock::LockFileOf(const std::filesystem::path& project) {
    std::filesystem::path lock = project;
    lock += ".lock";
    return lock;
}

ProjectLock::ProjectLock(const std::filesystem::path& project) : path_(LockFileOf(project)) {
    const std::string name = PathToUtf8(project);
    // A holder that ends removes the file; a file opened just before that is
    // no longer the one by this name, and is opened again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            const int error = errno;
            if (error != ENOENT) CannotLock(name, std::strerror(error));
            // Its folder is missing: so is the project.
            std::string text = "\"";
            text += name;
            text += "\" does not exist";
            throw Error(text);
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            const long holder = HolderOf(fd);
            close(fd);
            if (error != EWOULDBLOCK) CannotLock(name, std::strerror(error));
            std::string text = name;
            text += " is in use by process ";
            text += holder > 0 ? std::to_string(holder) : std::string("unknown");
            text += " (a run or a save); nothing was changed";
            throw Error(text);
        }
        if (!SameFile(fd, path_)) {
            close(fd);
            continue;
        }
        // The lock holds without the number too; only a refusal's message loses it.
        std::string pid = std::to_string(static_cast<long>(getpid()));
        pid += '\n';
        const bool written =
            ftruncate(fd, 0) == 0 && pwrite(fd, pid.data(), pid.size(), 0) == ssize_t(pid.size());
        static_cast<void>(written);
        fd_ = fd;
        return;
    }
    CannotLock(name, "its lock file keeps changing");
}

ProjectLock::~ProjectLock() {
    if (fd_ < 0) return;
    // Removed while still held, so no one takes a lock on a file about to go.
    unlink(path_.c_str());
    close(fd_);
}

} // namespace aurivo
