// A whole frequency plan run without windows, for the command line and the
// Python module: the same steps as the project window's Calc (the walls of
// the enclosure stamped at the driver, every frequency of the plan in turn,
// each result added to the project), driven by an event loop of its own.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace aurivo {

class TTarvoClass;
class TTarvoProject;

struct PlanRunHooks {
    // Before the first frequency: the plan's size.
    std::function<void(std::size_t count)> started;
    // The solver begins frequency `index` of the plan.
    std::function<void(std::size_t index, float frequency)> frequency;
    // Percent done of the current frequency.
    std::function<void(int percent)> progress;
    // A frequency was computed and added: it is the project's current result.
    std::function<void(float frequency, float impedanceMagnitude, float impedancePhase)> computed;
    // A report of the solver other than progress (traces only when tracing).
    std::function<void(int32_t kind, const QString& text)> message;
    std::function<void(const QString& text)> error;
    // Asked every 100 ms; true stops the run after the current progress step
    // (the frequency then under way is not a result).
    std::function<bool()> stopRequested;
};

struct PlanRunOutcome {
    int computed = 0;     // frequencies added
    double seconds = 0;   // of the whole run
    bool failed = false;  // the solver reported an error
    bool stopped = false; // stopRequested ended the run early
    // A broadband run: its simulations (more than one when the sums of the
    // whole plan would not fit in memory), the simulated seconds, and
    // whether the last ended by the response's decay (else at the time cap).
    std::size_t broadbandPasses = 0;
    float broadbandSeconds = 0;
    bool broadbandDecayed = false;
};

// The part of a plan one process runs when several divide it.
struct PlanShare {
    // When not empty: only these frequencies of the plan, in this order. In
    // broadband, whole passes of the plan, so that each simulation is one of
    // the undivided run.
    std::vector<float> frequencies;
    // Broadband: frequencies per simulation, the same for every process (0:
    // this machine's own choice).
    std::size_t broadbandPass = 0;
    // Per-frequency runs: when set, `frequencies` holds only the first, and
    // after each result this is asked for the next (false: the share is
    // over), so that a share can grow while it runs.
    std::function<bool(float& next)> next;
    // The earlier results stay (a resumed run adds what is missing);
    // otherwise they are dropped first.
    bool keepResults = false;
};

// The frequencies of the plan without a readable result (missing, damaged,
// or whose file does not have its recorded sum), in the plan's order: what
// a resumed run computes.
std::vector<float> FrequenciesToResume(const TTarvoProject& project);

// Runs the project's plan on `controller` and adds each frequency's result;
// earlier results are dropped first (their files stay until a save) unless
// the share keeps them. Raises
// aurivo::Error, the project unchanged, when the plan cannot run. Does not
// save: see SaveProjectWithResults. Needs a QCoreApplication.
// share: a part of the plan when several processes divide a run (see PlanShare).
PlanRunOutcome RunProjectPlan(TTarvoProject& project, TTarvoClass& controller, bool trace,
                              const PlanRunHooks& hooks, const PlanShare& share = {});

// Writes the results, then the project file; raises aurivo::Error when a
// result cannot be written (the old project file, which still lists the
// results on disk, is then kept). rewriteSaved false: result files written
// by an earlier save of this run are not written again.
void SaveProjectWithResults(TTarvoProject& project, bool rewriteSaved = true);

} // namespace aurivo
