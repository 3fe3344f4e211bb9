// `run` as one process of an MPI job (mpirun, srun): the processes divide
// the plan, the first shows the progress and the table and saves.
#include "cli_common.h"
#include "plan_run.h"
#include "run_console.h"
#include "run_setup.h"
#include "sharded_run.h"
#include "split_run.h"
#include "tarvo_class.h"
#include "tarvo_intf.h"

#include <cstdio>

namespace aurivo::cli {
namespace {

// Runs in each process of the job and returns that process's exit code: kOk, kFailed, or 130 when
// an interrupt stopped the run. Conditions that may differ between processes are voted through
// EveryProcess before anyone goes on, so that no process enters a collective step that another has
// already left.
int RunAsProcess(const mpi::Session& session, const RunOptions& options) {
    // Tasks started without MPI between them would each run the whole plan
    // into the same files.
    if (const int started = LauncherProcessCount(); session.Size() < started) {
        // Example: srun starts 4 tasks, but each one sees an MPI job of size 1. Each task then
        // refuses here on its own instead of computing the whole plan alone.
        PrintError(QStringLiteral("run: the launcher started %1 processes, but MPI joins only %2 "
                                  "of them (with srun, choose the cluster's MPI plugin, e.g. "
                                  "--mpi=pmix); nothing was computed")
                       .arg(started)
                       .arg(session.Size()));
        return kFailed;
    }
    // Only process 0 prints the header, progress and table and saves the project. The other
    // processes put who in front of their messages.
    const bool first = session.Rank() == 0;
    const QString who = QStringLiteral("process %1: ").arg(session.Rank());
    PreparedRun run;
    const bool ready = PrepareRunCommand(options, first, run);
    // Every process must be ready, or none may start: the others would wait.
    if (!session.EveryProcess(ready)) {
        // Process 0 speaks for the job only when the failure was elsewhere. When its own
        // preparation failed, it adds nothing here.
        if (first && ready)
            PrintError(QStringLiteral("run: another process of the job could not start (see its "
                                      "message); nothing was computed"));
        return kFailed;
    }
    if (run.resumePlan && run.resumePlan->empty()) {
        // Every process read the same file and sees the same.
        if (first) std::printf("Nothing to resume: every frequency of the plan has a result\n");
        return kOk;
    }
    TTarvoProject& p = *run.project;
    TTarvoClass& c = *run.controller;

    // Groups of processes that share one grid in slabs: each process sets up
    // its slab, and all must be ready before any starts.
    const int32_t split = options.split;
    // Example: 12 processes with --split 4 form 3 groups, while 10 processes with --split 4 are
    // refused. Every process computes the same test, so all of them return together, and with
    // split 1 the test always passes.
    if (session.Size() % split != 0) {
        if (first)
            PrintError(QStringLiteral("run: --split %1 needs a number of processes it divides "
                                      "(this job has %2); nothing was computed")
                           .arg(split)
                           .arg(session.Size()));
        return kFailed;
    }
    // Both stay empty with split 1. Then no groups are formed, and the whole session is the team
    // that divides the plan.
    std::unique_ptr<mpi::Division> division;
    std::unique_ptr<mpi::GroupSolver> group;
    if (split > 1) {
        QString problem;
        try {
            // A throw from either constructor is kept as text. That way this process still reaches
            // the EveryProcess vote below instead of leaving the job early.
            division = std::make_unique<mpi::Division>(session, split);
            group = std::make_unique<mpi::GroupSolver>(division->Group(), p, options.threads,
                                                       options.trace);
        } catch (const std::exception& e) {
            problem = QString::fromStdString(e.what());
        }
        if (!session.EveryProcess(problem.isEmpty())) {
            // Most refusals are every process's (a grid too thin to cut): the
            // first says it once; the others speak only of their own.
            int firstReady = problem.isEmpty() ? 1 : 0;
            MPI_Bcast(&firstReady, 1, MPI_INT, 0, session.Comm());
            if (first && !problem.isEmpty())
                PrintError(QStringLiteral("run: ") + problem);
            else if (first)
                PrintError(QStringLiteral("run: another process of the job could not start (see "
                                          "its message); nothing was computed"));
            else if (!problem.isEmpty() && firstReady != 0)
                PrintError(who + QStringLiteral("run: ") + problem);
            return kFailed;
        }
    }
    // With groups, only each group's leader takes part in dividing the plan. Without groups, every
    // process of the session does.
    const mpi::Team& team = group ? division->Leaders() : session;

    std::unique_ptr<ProgressLine> progress;
    int saved = 0; // results in the project file as it is on disk now
    mpi::ShardHooks hooks;
    hooks.started = [&](std::size_t count, std::size_t pieces, int32_t processes) {
        PrintRunHeader(options.file, p, count);
        if (split > 1)
            std::fprintf(stderr,
                         "Divided among %d groups of %d processes (%zu %s; each grid in %d "
                         "slabs along x)\n",
                         processes, split, pieces,
                         p.Broadband ? "broadband simulations" : "frequencies", split);
        else
            std::fprintf(stderr, "Divided among %d processes (%zu %s)\n", processes, pieces,
                         p.Broadband ? "broadband simulations" : "frequencies");
        progress = std::make_unique<ProgressLine>(count);
    };
    if (first) {
        // These hooks exist only on process 0 and use progress without a null check. They rely on
        // started having created it before any frequency or percent is reported.
        hooks.local.frequency = [&](std::size_t, float f) {
            progress->Frequency(f);
            progress->Draw(0);
        };
        hooks.local.progress = [&](int percent) { progress->Draw(percent); };
        hooks.gathered = [&](std::size_t done) { progress->Done(done); };
        // Scans the project's results for frequency f to fill the row. The scan does not stop at
        // the first match, so the last equal frequency wins; when nothing matches, zeros are
        // printed.
        hooks.computed = [&](std::size_t, float f, float z, float zPhase) {
            progress->Clear();
            float spl = 0, phase = 0;
            bool unsettled = false;
            for (int n = 0; n < p.Data.Count(); ++n)
                if (const TTarvoSingleFreq* r = p.Data.At(n); r != nullptr && r->Frequency == f) {
                    spl = r->MicSPL;
                    phase = r->MicPhase;
                    unsettled = r->Unsettled();
                }
            PrintRow(f, spl, phase, z, zPhase, unsettled);
        };
        // Saves the results so far and, on success, updates saved, the count the interrupt message
        // reports. The run's Broadband value is restored even when saving throws, because the
        // catch turns the exception into a false return.
        hooks.checkpoint = [&] {
            // The file keeps its own switch, whatever this run was asked.
            const bool asked = p.Broadband;
            p.Broadband = run.savedSwitch;
            bool ok = true;
            try {
                SaveProjectWithResults(p, false);
            } catch (const std::exception& e) {
                if (progress) progress->Clear();
                PrintError(QStringLiteral("run: %1").arg(QString::fromStdString(e.what())));
                ok = false;
            }
            p.Broadband = asked;
            if (ok) saved = p.Data.Count();
            return ok;
        };
        // process is a group's number among the leaders. Multiplying by split gives that group's
        // first process in the whole job; for example, group 2 with --split 4 is printed as
        // process 8.
        hooks.processFailed = [&](int32_t process, const QString& text) {
            if (progress) progress->Clear();
            // A group's first process, by its number in the whole job.
            PrintError(QStringLiteral("process %1: %2").arg(process * split).arg(text));
        };
    }
    // Set on every process, so messages and errors from any process reach stderr. Each one carries
    // its process number, except on process 0.
    hooks.local.message = [&](int32_t kind, const QString& text) {
        if (progress) progress->Clear();
        std::fprintf(stderr, "%s%s: %s\n", first ? "" : who.toLocal8Bit().constData(),
                     MessageKindName(kind).toLocal8Bit().constData(),
                     text.toLocal8Bit().constData());
    };
    hooks.local.error = [&](const QString& text) {
        if (progress) progress->Clear();
        PrintError(first ? text : who + text);
    };
    bool told = false;
    // The run polls this hook. It turns true once gInterrupted is set, and told keeps process 0
    // from announcing the stop more than once.
    hooks.interrupted = [&] {
        if (gInterrupted == 0) return false;
        if (first && !told) {
            if (progress) progress->Clear();
            std::fprintf(stderr,
                         "Stopping every process after its current progress step (%d "
                         "frequencies saved so far)...\n",
                         saved);
            told = true;
        }
        return true;
    };

    // Interrupt catching starts before the first collective step. The paths out through Serve and
    // through an exception call ReleaseInterrupt themselves.
    CatchInterrupt(true);
    // A group member that does not lead never joins the plan's team. It only serves its group and
    // returns its own code from that outcome, with 130 marking a stop.
    if (group && !division->Leads()) {
        const mpi::GroupSolver::ServeOutcome served =
            group->Serve(hooks.local.error, hooks.interrupted);
        ReleaseInterrupt();
        return served.failed ? kFailed : (served.stopped ? 130 : kOk);
    }
    if (group) {
        // A leader hands each share of the plan to its group, so the group solves one grid in
        // slabs. The fields and the settle change are also read back from the group.
        hooks.runShare = [&](const PlanRunHooks& h, const PlanShare& share) {
            return group->RunShare(h, share);
        };
        hooks.fields = [&](std::vector<float>& pressure, std::vector<float>& spl,
                           std::vector<float>& phase) { group->CopyFields(pressure, spl, phase); };
        hooks.settleChange = [&] { return group->SettleChange(); };
    }
    hooks.resumePlan = run.resumePlan;
    mpi::ShardOutcome outcome;
    try {
        outcome = mpi::RunShardedPlan(team, p, c, options.trace, hooks);
        if (group) group->Release();
    } catch (const std::exception& e) {
        if (group) group->Release();
        ReleaseInterrupt();
        PrintError((first ? QStringLiteral("run: %1") : who + QStringLiteral("run: %1"))
                       .arg(QString::fromStdString(e.what())));
        return kFailed;
    }
    SignalsWaitForSave saving;
    // Only process 0 goes on to save and print the summary. The others exit with their own
    // outcome.
    if (!first) return outcome.failed ? kFailed : (outcome.stopped ? 130 : kOk);

    if (progress) progress->Clear();
    // The saved file keeps the switch it was loaded with, just as checkpoint does.
    p.Broadband = run.savedSwitch;
    // Nothing computed (refused, or stopped within the first frequencies):
    // the earlier results stay as they were saved.
    if (outcome.computed == 0 && (outcome.failed || outcome.stopped || gInterrupted != 0)) {
        PrintError(QStringLiteral("run: nothing computed; %1 is unchanged").arg(options.file));
        return outcome.failed ? kFailed : 130;
    }
    try {
        SaveProjectWithResults(p, false);
    } catch (const std::exception& e) {
        PrintError(QStringLiteral("run: %1").arg(QString::fromStdString(e.what())));
        return kFailed;
    }
    // An interrupt that arrived after the last poll still marks the run as interrupted.
    const bool interrupted = outcome.stopped || gInterrupted != 0;
    PrintSettleSummary(p);
    // The count is every result now held in the project, p.Data.Count(), not outcome.computed.
    std::printf("%d frequencies in %s, saved%s\n", p.Data.Count(),
                Duration(progress ? progress->Seconds() : 0).toLocal8Bit().constData(),
                interrupted ? " (interrupted)" : "");
    std::fflush(stdout);
    // A failure outranks an interrupt: the results were saved, but the code is kFailed.
    if (outcome.failed) return kFailed;
    return interrupted ? 130 : kOk;
}

} // namespace

// The session lives for the whole run. An exception from setting it up, or any exception that
// escapes RunAsProcess, ends as kFailed.
int RunDivided(const RunOptions& options) {
    try {
        const mpi::Session session;
        return RunAsProcess(session, options);
    } catch (const std::exception& e) {
        PrintError(QStringLiteral("run: %1").arg(QString::fromStdString(e.what())));
        return kFailed;
    }
}

} // namespace aurivo::cli
