// An advisory lock on a project file, held while a run computes and saves:
// two runs of one project at once would each save over the other, and one of
// them would lose its results without a word.
#pragma once

#include <filesystem>

namespace aurivo {

class ProjectLock {
public:
    // Takes the lock of `project` (the file "NAME.avo.lock" beside it, which
    // names the holder's process). Raises aurivo::Error "... is in use by
    // process N ..." when another holds it, or naming why the lock file
    // cannot be made. The system releases the lock when the process ends,
    // also on a crash; a lock file left then is taken over by the next run.
    explicit ProjectLock(const std::filesystem::path& project);
    ~ProjectLock(); // releases the lock and removes its file
    ProjectLock(const ProjectLock&) = delete;
    ProjectLock& operator=(const ProjectLock&) = delete;

    static std::filesystem::path LockFileOf(const std::filesystem::path& project);

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

} // namespace aurivo
