/*
 * Starts MPI for the process and wraps communicators in Team objects that hold their rank, their
 * size and the number of job processes on this machine. Session starts MPI through StartWorld and
 * finalises it when destroyed. Division splits a job team into groups of k consecutive ranks and,
 * on each group's first process, builds a team of those first processes. Error handlers are set to
 * return codes, so failures reach the caller as errors.
 */
#include "mpi_session.h"

#include "project_types.h"

namespace aurivo::mpi {

Team::Team(MPI_Comm comm, int32_t perMachine) : comm_(comm), local_(perMachine) {
    int rank = 0;
    int size = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);
    rank_ = rank;
    size_ = size;
}

bool Team::EveryProcess(bool value) const {
    int mine = value ? 1 : 0;
    int all = 0;
    // MIN over values of 0 and 1 acts as a logical and: a single false process makes the result 0
    // everywhere.
    MPI_Allreduce(&mine, &all, 1, MPI_INT, MPI_MIN, comm_);
    return all != 0;
}

namespace {
int32_t ProcessesOnThisMachine() {
    MPI_Comm node = MPI_COMM_NULL;
    int local = 1;
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    // Splitting by shared memory gathers the processes of one machine; when the split fails, the
    // count stays 1.
    if (MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, rank, MPI_INFO_NULL, &node) ==
        MPI_SUCCESS) {
        MPI_Comm_size(node, &local);
        MPI_Comm_free(&node);
    }
    return local;
}

Team StartWorld() {
    int provided = 0;
    if (MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided) != MPI_SUCCESS)
        throw Error("MPI could not start");
    // A process that dies must not take this one down at once: the results
    // gathered so far are to be saved, and the reason said.
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
    return Team(MPI_COMM_WORLD, ProcessesOnThisMachine());
}
} // namespace

Session::Session() : Team(StartWorld()) {}

Session::~Session() {
    MPI_Finalize();
}

Division::Division(const Team& job, int32_t k) {
    MPI_Comm group = MPI_COMM_NULL;
    MPI_Comm leaders = MPI_COMM_NULL;
    if (k < 1 || job.Size() % k != 0)
        throw Error("the processes cannot be cut into groups of that size");
    // Colour rank / k gives consecutive blocks, and the job rank as key keeps their order: with 6
    // ranks and k = 3, ranks 3, 4 and 5 form group 1 with group ranks 0, 1 and 2.
    if (MPI_Comm_split(job.Comm(), job.Rank() / k, job.Rank(), &group) != MPI_SUCCESS)
        throw Error("MPI could not form the groups of processes");
    MPI_Comm_set_errhandler(group, MPI_ERRORS_RETURN);
    group_ = Team(group, job.RanksOnThisMachine());
    const bool leads = group_.Rank() == 0;
    // Every job process must take part in this split; the others pass MPI_UNDEFINED and get
    // MPI_COMM_NULL back.
    if (MPI_Comm_split(job.Comm(), leads ? 0 : MPI_UNDEFINED, job.Rank(), &leaders) != MPI_SUCCESS)
        throw Error("MPI could not form the team of the groups' first processes");
    if (leads) {
        MPI_Comm_set_errhandler(leaders, MPI_ERRORS_RETURN);
        leaders_ = Team(leaders, job.RanksOnThisMachine());
    }
}

Division::~Division() {
    MPI_Comm leaders = leaders_.Comm();
    MPI_Comm group = group_.Comm();
    // Only communicators made here are freed: a default Team holds MPI_COMM_WORLD, which must not
    // be freed.
    if (Leads() && leaders != MPI_COMM_NULL && leaders != MPI_COMM_WORLD) MPI_Comm_free(&leaders);
    if (group != MPI_COMM_NULL && group != MPI_COMM_WORLD) MPI_Comm_free(&group);
}

} // namespace aurivo::mpi
