// A project's frequency plan divided among the processes of an MPI job.
// Every process opens the same project and calls RunShardedPlan; each runs
// its share of the frequencies (whole simulations, each exactly as in an
// undivided run), and the first process gathers every result into its
// project, which it then saves as an undivided run would.
#pragma once

#include "mpi_session.h"
#include "plan_run.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace aurivo {
class TTarvoClass;
class TTarvoProject;
} // namespace aurivo

namespace aurivo::mpi {

struct ShardHooks {
    // This process's own solver: frequency, progress, messages, errors (the
    // `computed` and `stopRequested` hooks are not used).
    PlanRunHooks local;
    // First process: the plan's size and how it was divided.
    std::function<void(std::size_t plan, std::size_t pieces, int32_t processes)> started;
    // First process: results in the plan's order, each once all before it
    // have come (from any process).
    std::function<void(std::size_t index, float frequency, float impedanceMagnitude,
                       float impedancePhase)>
        computed;
    // First process: how many results it holds, of the plan's.
    std::function<void(std::size_t done)> gathered;
    // First process: saves what has been gathered so far (the project and
    // its result files, as the final save does), so that a process killed
    // by the launcher costs only the frequencies under way; false when the
    // save failed (the run then stops).
    std::function<bool()> checkpoint;
    // First process: another process reported an error (its run is over).
    std::function<void(int32_t process, const QString& text)> processFailed;
    // This process was asked to stop (Ctrl-C, a polite kill): asked often.
    std::function<bool()> interrupted;
    // Runs this process's share in place of its own solver (a group of
    // processes dividing the grid); as RunProjectPlan, with the hooks given.
    std::function<PlanRunOutcome(const PlanRunHooks& hooks, const PlanShare& share)> runShare;
    // With runShare: the whole fields of the result just computed (else the
    // controller's are sent).
    std::function<void(std::vector<float>& pressure, std::vector<float>& spl,
                       std::vector<float>& phase)>
        fields;
    // With runShare: the settling measure of that result (else the controller's).
    std::function<float()> settleChange;
    // A resumed run: the frequencies it computes (FrequenciesToResume), the
    // earlier results kept; none: the whole plan, earlier results dropped.
    std::optional<std::vector<float>> resumePlan;
};

struct ShardOutcome {
    int computed = 0;     // first process: results added, of every process
    bool failed = false;  // some process failed
    bool stopped = false; // the run was stopped before the plan was done
    double seconds = 0;
    PlanRunOutcome local; // this process's own run
};

// Raises aurivo::Error, on every process and with the projects unchanged,
// when the plan cannot run or the processes do not hold the same plan.
ShardOutcome RunShardedPlan(const Team& team, TTarvoProject& project, TTarvoClass& controller,
                            bool trace, const ShardHooks& hooks);

} // namespace aurivo::mpi
