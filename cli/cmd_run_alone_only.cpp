// `run` in a build without MPI: several processes of one job would each run
// the whole plan and write the same files, so they are refused.
#include "cli_common.h"
#include "run_setup.h"

namespace aurivo::cli {

int RunDivided(const RunOptions&) {
    PrintError(QStringLiteral(
        "run: started as a part of an MPI job, but this aurivo-cli was built without MPI "
        "(install libopenmpi-dev and build again, or start it without mpirun)"));
    return kFailed;
}

} // namespace aurivo::cli
