// A group of processes that runs each frequency (or broadband pass) on one
// grid divided into slabs along x1, one slab per process. The group's first process takes
// part in dividing the plan among the groups (see sharded_run.h) and, per
// frequency, tells the others what to run and gathers the slabs' results
// into whole fields; the others only run their slab.
#pragma once

#include "mpi_session.h"
#include "plan_run.h"
#include "tarvo.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace aurivo {
class TTarvoProject;
} // namespace aurivo

namespace aurivo::mpi {

class GroupSolver {
public:
    // Builds the project's walls, cuts the grid into the group's slabs and
    // prepares this process's solver for its slab (the grid's walls are
    // let go once the slab holds its own). Raises aurivo::Error when the grid
    // cannot be divided among the group or the solver cannot hold the slab.
    GroupSolver(const Team& group, TTarvoProject& project, int threads, bool trace);
    ~GroupSolver();
    GroupSolver(const GroupSolver&) = delete;
    GroupSolver& operator=(const GroupSolver&) = delete;

    // The planes first .. end - 1 of each process's slab: bounds[n], bounds[n + 1].
    [[nodiscard]] const std::vector<int32_t>& Bounds() const { return bounds_; }

    // First process: runs its share of the plan with the group, as
    // RunProjectPlan does with one solver (each result added to the project).
    PlanRunOutcome RunShare(const PlanRunHooks& hooks, const PlanShare& share);
    // First process: copies of the whole fields of the last result.
    void CopyFields(std::vector<float>& pressure, std::vector<float>& spl,
                    std::vector<float>& phase) const;
    // First process: the settling measure of that result (the driver slab's).
    float SettleChange() const;
    // First process: the others are done (once; also when no share came).
    void Release();

    // The other processes: runs what the first asks until it releases them.
    // `error` gets this process's own errors; `interrupted` is asked often.
    struct ServeOutcome {
        bool failed = false;
        bool stopped = false;
    };
    ServeOutcome Serve(const std::function<void(const QString&)>& error,
                       const std::function<bool()>& interrupted);

private:
    struct Slab;
    struct PassRecord {
        int32_t ended = 0; // as VordaStartBroadband says
        float seconds = 0; // simulated
    };
    void RunBroadbandShare(const PlanRunHooks& hooks, const PlanShare& share,
                           PlanRunOutcome& outcome);
    // One broadband simulation of the given frequencies on every process of
    // the group, each result gathered and (first process) added as it comes.
    bool RunPass(const std::vector<float>& frequencies, bool& stopped, QString& error,
                 PassRecord& record);
    static int32_t TARVO_CALL Deliver(void* user, int32_t index, float frequency,
                                      const float* pressure, const float* spl, const float* phase,
                                      float magnitude, float angle);
    // One frequency on every process of the group; on the first process the
    // whole fields and the impedance afterwards. Returns false when it failed
    // on some process; `error` says why when it failed on this one.
    bool RunFrequency(float frequency, bool& stopped, QString& error);

    // Halo planes of a slab run by one thread (see GroupSolver's constructor).
    static constexpr int32_t kWideHalo = 8;

    const Team& group_;
    TTarvoProject& p_;
    std::vector<int32_t> bounds_;
    int32_t halo_ = 1;
    std::unique_ptr<Slab> slab_;
    bool released_ = false;
};

} // namespace aurivo::mpi
