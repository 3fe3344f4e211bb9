// What `run` does before the first frequency, alone or as one process of an
// MPI job: the options, the solver and the project.
#pragma once

#include "tarvo_project.h"

#include <QString>

#include <memory>

namespace aurivo {
class TTarvoClass;
}

namespace aurivo::cli {

struct RunOptions {
    QString file;
    int threads = 0; // 0: the solver's default
    bool trace = false;
    bool broadband = false;
    int split = 1; // processes per grid under MPI (slabs along x)
};

struct PreparedRun {
    TTarvoClass* controller = nullptr;
    std::unique_ptr<TTarvoProject> project;
    bool savedSwitch = false; // the file's broadband switch, restored before the save
};

// Loads the solver and the project and checks the plan; on a failure prints
// why (as `run: ...`) and returns false. `speak`: print the estimate.
bool PrepareRunCommand(const RunOptions& options, bool speak, PreparedRun& run);

// Every process of the job was started with one project; under MPI the
// divided run (cli/cmd_run_mpi.cpp, only when built with MPI).
int RunDivided(const RunOptions& options);

// How many processes of this program the launcher (mpirun, srun) started;
// 1 when none did. Several divide the run.
int LauncherProcessCount();

} // namespace aurivo::cli
