// What `run` does before the first frequency, alone or as one process of an
// MPI job: the options, the solver and the project.
#pragma once

#include "project_lock.h"
#include "tarvo_project.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace aurivo {
class TTarvoClass;
}

namespace aurivo::cli {

struct RunOptions {
    QString file;
    int threads = 0; // 0: the solver's default
    bool trace = false;
    bool broadband = false;
    int split = 1;       // processes per grid under MPI (slabs along x)
    bool force = false;  // run a grid too coarse for the plan's highest frequency
    bool resume = false; // compute only the frequencies without a readable result
};

struct PreparedRun {
    TTarvoClass* controller = nullptr;
    std::unique_ptr<TTarvoProject> project;
    bool savedSwitch = false;          // the file's broadband switch, restored before the save
    std::unique_ptr<ProjectLock> lock; // held by the process that saves
    // A resumed run: the frequencies it computes (none: the whole plan).
    std::optional<std::vector<float>> resumePlan;
};

// Loads the solver and the project and checks the plan; on a failure prints
// why (as `run: ...`) and returns false. `saves`: this process saves the
// project (alone, or the first of an MPI job): it locks the project and
// prints the estimate and notes.
bool PrepareRunCommand(const RunOptions& options, bool saves, PreparedRun& run);

// Every process of the job was started with one project; under MPI the
// divided run (cli/cmd_run_mpi.cpp, only when built with MPI).
int RunDivided(const RunOptions& options);

// How many processes of this program the launcher (mpirun, srun) started;
// 1 when none did. Several divide the run.
int LauncherProcessCount();

} // namespace aurivo::cli
