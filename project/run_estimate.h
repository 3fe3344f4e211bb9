// What a run of the whole plan will take before it starts: cell updates,
// memory and, from the speed the last runs reached on this machine, time.
#pragma once

#include <cstddef>
#include <string>

namespace aurivo {

class TTarvoProject;

struct RunEstimate {
    double steps = 0;       // time steps of all the plan's simulations
    double cellUpdates = 0; // steps times cells
    double bytes = 0;       // memory of the run (solver, buffers, broadband sums)
    double speed = 0;       // cell updates per second measured here; 0: none yet
    double seconds = 0;     // 0 when the speed is not known; pauses included
    double pauses = 0;      // seconds the solver waits after its trace lines
    // Broadband simulations the plan needs: more than one when the sums of
    // the whole plan would pass half of the available memory.
    std::size_t passes = 0;
};

// The plan's run in either mode. A broadband run's length depends on how
// fast the response decays: it is taken as the pulse plus three periods of
// the first frequency, within the solver's default cap. With the trace on,
// the solver pauses after each of its set-up lines in every simulation so
// that a watching user can read them (unless TARVO_SKIP_PAUSES=1): that time
// is counted too.
RunEstimate EstimateRun(const TTarvoProject& project, bool broadband, bool trace);

// Seconds the solver pauses at the start of a simulation with the trace on:
// 22 set-up lines, 200 ms after each.
constexpr double kTracePauseSeconds = 22 * 0.2;

// "about 0:17 and 0.12 GB (2100 Mcell/s measured on this machine)", or
// without the time when no run was measured yet; what the trace's pauses
// add is said.
std::string EstimateText(const RunEstimate& estimate);

// Cell updates per second of the runs on this machine (a running mean kept
// in the user's cache folder); 0 when none was recorded.
double MeasuredSpeed();
// Records a finished run of `cellUpdates` in `seconds` (short runs are not
// a measure and are ignored). Failures to write are ignored: it is a hint.
void RecordSpeed(double cellUpdates, double seconds);

// Cell updates a finished run did: `computed` frequencies of the plan, or
// broadband simulations of `broadbandSeconds` in all when there were any.
double DoneCellUpdates(const TTarvoProject& project, int computed, bool broadband,
                       double broadbandSeconds);

// "m:ss" or "h:mm:ss".
std::string DurationText(double seconds);

} // namespace aurivo
