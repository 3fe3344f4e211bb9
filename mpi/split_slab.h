// Inside a group's divided run: the pieces the per-frequency and the
// broadband runs share. Internal to the mpi target.
#pragma once

#include "halo_link.h"
#include "split_run.h"
#include "tarvo_intf.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace aurivo::mpi {

inline constexpr int kTagCommand = 31;
inline constexpr int kTagPlan = 32; // the frequencies of a broadband pass, after its command

struct Command {
    int32_t kind = 0;  // kEnd, kRun or kBroadband
    int32_t count = 0; // kBroadband: the pass's frequencies, sent next
    float frequency = 0;
};
enum : int32_t { kEnd = 0, kRun = 1, kBroadband = 2 };

// Where the solver's reports of the run under way go: its callback carries
// no pointer of ours, and the slab runs on the main thread, which alone
// talks to the other processes.
struct Listener {
    std::function<void(int)> progress;
    std::function<bool()> stop;
    std::function<void(int32_t, const QString&)> message;
    bool trace = false;
    bool asked = false; // a stop was asked during this run
};
inline thread_local Listener* tListener = nullptr;

inline void TARVO_CALL OnSolverState(int32_t* value, int32_t* kind, const char* text,
                                     uint8_t* stop) {
    Listener* l = tListener;
    if (l == nullptr) return;
    if (*kind == TARVO_MSG_PROGRESS) {
        if (l->progress) l->progress(*value);
        if (!l->asked && l->stop && l->stop()) l->asked = true;
        if (l->asked) *stop = 1;
    } else if (*kind != TARVO_MSG_ERROR && (*kind != TARVO_MSG_TRACE || l->trace) && l->message) {
        l->message(*kind, SolverText(text));
    }
}

struct Listening {
    explicit Listening(Listener& l) { tListener = &l; }
    ~Listening() { tListener = nullptr; }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;
};

// The error of a run that failed on another process of the group, which
// says why itself.
inline QString FailedElsewhere(const QString& own) {
    return own.isEmpty() ? QStringLiteral("the run failed on another process of the group (see "
                                          "its message)")
                         : own;
}

// After one simulation of a share: whether the share goes on, or ended
// because the simulation failed (the error reported) or was stopped.
inline bool ShareGoesOn(bool ran, bool stopped, const QString& error, const PlanRunHooks& hooks,
                        PlanRunOutcome& outcome) {
    if (!ran) {
        outcome.failed = true;
        if (hooks.error) hooks.error(FailedElsewhere(error));
        return false;
    }
    outcome.stopped = stopped;
    return !stopped;
}

inline std::vector<int> Counts(const std::vector<int32_t>& bounds, int64_t perPlane, int32_t step) {
    std::vector<int> counts;
    for (std::size_t n = 0; n + 1 < bounds.size(); ++n)
        counts.push_back(static_cast<int>((bounds[n + 1] - bounds[n]) / step * perPlane));
    return counts;
}

inline std::vector<int> Offsets(const std::vector<int>& counts) {
    std::vector<int> offsets(counts.size(), 0);
    for (std::size_t n = 1; n < counts.size(); ++n) offsets[n] = offsets[n - 1] + counts[n - 1];
    return offsets;
}

// Floats whose pages exist only once written, and are handed back to the
// system after use: a slab's output buffers take no memory while its time
// loop runs.
class MappedFloats {
public:
    explicit MappedFloats(std::size_t count) : count_(count) {
        if (count == 0) return;
        void* m =
            mmap(nullptr, Bytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) throw std::bad_alloc();
        data_ = static_cast<float*>(m);
    }
    ~MappedFloats() {
        if (data_ != nullptr) munmap(data_, Bytes());
    }
    MappedFloats(const MappedFloats&) = delete;
    MappedFloats& operator=(const MappedFloats&) = delete;

    [[nodiscard]] float* data() { return data_; }
    [[nodiscard]] std::size_t size() const { return count_; }
    void HandBack() {
        if (data_ != nullptr) madvise(data_, Bytes(), MADV_DONTNEED);
    }

private:
    [[nodiscard]] std::size_t Bytes() const { return count_ * sizeof(float); }
    std::size_t count_;
    float* data_ = nullptr;
};

// Everything of this process's slab: its solver and link, its buffers and,
// on the group's first process, the whole grid's fields of the last result.
struct GroupSolver::Slab {
    Slab(const Team& group, std::size_t cells, std::size_t halfCells)
        : link(group), pressure(cells), spl(halfCells), phase(halfCells) {}
    ~Slab() {
        if (solver != nullptr && destroy != nullptr) destroy(solver);
    }
    Slab(const Slab&) = delete;
    Slab& operator=(const Slab&) = delete;

    iVorda* solver = nullptr;
    VordaDeleteFn destroy = nullptr;
    HaloLink link;
    TarvoSlabLink callbacks{};
    ::Task task{};
    bool trace = false;
    int32_t driverSlab = 0;
    MappedFloats pressure, spl, phase; // this process's slab
    // First process: the whole grid's fields of the last frequency.
    std::vector<float> wholePressure, wholeSpl, wholePhase;
    float magnitude = 0, angle = 0;
    float settleChange = 0; // the driver slab's SettleChangeOf
    Listener listener;
    // A broadband pass under way: where its results go on the first process.
    std::function<void(float frequency)> delivered;
    QString deliveryError;
};

} // namespace aurivo::mpi
