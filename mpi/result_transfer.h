// Results of one frequency sent from the process that computed them to the
// first process, which stores them. Large fields go in pieces: one MPI
// message counts at most 2^31 - 1 values.
#pragma once

#include <cstdint>
#include <limits>
#include <list>
#include <optional>
#include <stdexcept>
#include <vector>

#include <mpi.h>

#include "single_freq.h"

namespace aurivo::mpi {

// Message tags of a divided run.
enum Tag : int {
    kTagResult = 11, // a result's header (ResultHeader), its fields follow
    kTagField = 12,  // pieces of the fields, in order
    kTagError = 13,  // the text of an error of the sender's solver
    kTagDone = 14,   // the sender's share is over (DoneReport)
    kTagStop = 15,   // from the first process: stop after the current step
    kTagNext = 16,   // to the first process: the sender is free for another piece
    kTagPiece = 17,  // the first's answer: a piece of the plan (int32, -1: none)
};

struct ResultMessage {
    uint64_t planIndex = 0;
    float frequency = 0;
    float impedanceMagnitude = 0;
    float impedancePhase = 0;
    // The controller's SettleChange (NaN: not measured).
    float settleChange = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> pressure; // full grid
    std::vector<float> spl;      // half grid
    std::vector<float> phase;    // half grid
    // The result file made by the sender, which spares the first process
    // compressing every process's results (none: it compresses them).
    std::optional<PackedResultFile> packed;
};

struct DoneReport {
    int32_t computed = 0;
    int32_t failed = 0;
    int32_t stopped = 0;
};

// Sends posted without waiting; each keeps its buffers until it completes.
class Outbox {
public:
    // Sends to processes of comm.
    explicit Outbox(MPI_Comm comm) : comm_(comm) {}
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;
    ~Outbox();

    void PostResult(ResultMessage message, int target);
    void PostText(int tag, const std::vector<char>& text, int target);
    // Frees what has gone; true when nothing is left.
    bool Progress();
    void WaitAll();

private:
    struct Pending {
        ResultMessage result;
        std::vector<char> bytes;
        std::vector<MPI_Request> requests;
    };
    MPI_Comm comm_;
    std::list<Pending> pending_;
};

// A receive from another process failed: it is gone or cannot be reached.
struct LostProcess : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Receives the result whose header the caller found waiting from `source`,
// with the field sizes the receiver's grid needs; raises aurivo::Error when
// the sizes disagree (the fields are then received and dropped).
ResultMessage ReceiveResult(MPI_Comm comm, int source, uint64_t pressureCount, uint64_t halfCount);

// Receives a waiting text message (errors).
std::vector<char> ReceiveText(MPI_Comm comm, int source, int tag);

} // namespace aurivo::mpi
