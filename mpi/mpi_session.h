// The MPI job this process belongs to.
#pragma once

#include <cstdint>

namespace aurivo::mpi {

// Starts MPI for the life of the object (the main thread alone talks to the
// other processes) and ends it after. Raises aurivo::Error when MPI cannot
// start.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    [[nodiscard]] int32_t Rank() const { return rank_; }
    [[nodiscard]] int32_t Size() const { return size_; }
    // Processes of the job on this machine (they share its memory).
    [[nodiscard]] int32_t RanksOnThisMachine() const { return local_; }
    // True on every process when `value` is true on every process; each must
    // ask, or the others wait for it.
    [[nodiscard]] bool EveryProcess(bool value) const;

private:
    int32_t rank_ = 0;
    int32_t size_ = 1;
    int32_t local_ = 1;
};

} // namespace aurivo::mpi
