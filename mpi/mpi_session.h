// The MPI job this process belongs to, and the teams it is cut into.
#pragma once

#include <cstdint>

#include <mpi.h>

namespace aurivo::mpi {

// Processes that work together through one communicator: the whole job, or
// a part of it.
class Team {
public:
    Team() = default;
    Team(MPI_Comm comm, int32_t perMachine);

    [[nodiscard]] MPI_Comm Comm() const { return comm_; }
    [[nodiscard]] int32_t Rank() const { return rank_; }
    [[nodiscard]] int32_t Size() const { return size_; }
    // Processes of the whole job on this machine (they share its memory).
    [[nodiscard]] int32_t RanksOnThisMachine() const { return local_; }
    // True on every process of the team when `value` is true on every one;
    // each must ask, or the others wait for it.
    [[nodiscard]] bool EveryProcess(bool value) const;

private:
    MPI_Comm comm_ = MPI_COMM_WORLD;
    int32_t rank_ = 0;
    int32_t size_ = 1;
    int32_t local_ = 1;
};

// Starts MPI for the life of the object (the main thread alone talks to the
// other processes) and ends it after. Raises aurivo::Error when MPI cannot
// start.
class Session : public Team {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

// The job cut into groups of k consecutive processes (k divides the job's
// size): each group shares one grid, and the first processes of the groups
// form a team of their own. Frees its communicators when it goes.
class Division {
public:
    Division(const Team& job, int32_t k);
    ~Division();
    Division(const Division&) = delete;
    Division& operator=(const Division&) = delete;

    [[nodiscard]] const Team& Group() const { return group_; }
    [[nodiscard]] bool Leads() const { return group_.Rank() == 0; }
    // The groups' first processes; valid on them only.
    [[nodiscard]] const Team& Leaders() const { return leaders_; }

private:
    Team group_;
    Team leaders_;
};

} // namespace aurivo::mpi
