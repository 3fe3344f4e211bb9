// aurivo-cli run FILE.avo [--threads N] [--trace] [--broadband] [--mpi] [--split K]
#include "cli_common.h"
#include "commands.h"
#include "grid_resolution.h"
#include "plan_run.h"
#include "run_estimate.h"
#include "tarvo_class.h"
#include "tarvo_intf.h"

#include "run_console.h"
#include "run_setup.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace aurivo::cli {

// Opens and checks a project for a run and leaves everything in `run`. It reports its own errors
// and returns false on any of them. When `saves` is false it stops before taking the project lock
// and printing the notes and estimates.
bool PrepareRunCommand(const RunOptions& options, bool saves, PreparedRun& run) {
    if (options.threads > 0) {
        // Also read by the thread runtime when the library is loaded, for a
        // library without its own setting.
        qputenv("OMP_NUM_THREADS", QByteArray::number(options.threads));
    }
    // Without a solver controller nothing can run. A null controller ends preparation before the
    // project is even opened.
    run.controller = Controller();
    if (run.controller == nullptr) return false;
    // The thread count is set on the controller as well as in the environment variable above.
    if (options.threads > 0) run.controller->SetThreads(options.threads);
    try {
        run.project = OpenProject(options.file);
    } catch (const std::exception& e) {
        PrintError(QStringLiteral("run: %1").arg(QString::fromStdString(e.what())));
        return false;
    }
    TTarvoProject& p = *run.project;
    // PlanProblem gives an empty string when the frequency plan can be run.
    if (const std::string problem = p.PlanProblem(); !problem.empty()) {
        PrintError(QStringLiteral("run: %1").arg(QString::fromStdString(problem)));
        return false;
    }
    // The resolution text is built even when the grid is fine enough. If it is not empty it is
    // printed later as a note instead of an error; the `--force` hint in it only matters for the
    // refusal.
    const GridResolution resolution = PlanResolution(p);
    const std::string coarse = ResolutionText(resolution, ", or run it anyway with --force");
    // For example, fewer than 4 cells per wavelength at the plan's highest frequency is refused
    // unless `--force` is given.
    if (resolution.TooCoarse() && !options.force) {
        PrintError(QStringLiteral("run: %1").arg(QString::fromStdString(coarse)));
        return false;
    }
    // The file's own broadband switch is remembered so it can be restored before saving. A
    // `--broadband` run then leaves the saved switch as it was.
    run.savedSwitch = p.Broadband;
    p.Broadband = p.Broadband || options.broadband;
    // resumePlan holds a value only for `--resume`. An empty value means every frequency of the
    // plan already has a result.
    if (options.resume) run.resumePlan = FrequenciesToResume(p);
    if (!saves) return true;
    try {
        // The lock is taken before anything runs. Failing to get it, for example because another
        // process holds it, ends preparation with its message.
        run.lock = std::make_unique<ProjectLock>(p.FileName);
    } catch (const std::exception& e) {
        PrintError(QStringLiteral("run: %1").arg(QString::fromStdString(e.what())));
        return false;
    }
    // With nothing to resume, the caller reports this itself, so no notes or estimates are
    // printed.
    if (run.resumePlan && run.resumePlan->empty()) return true; // nothing to run
    // Notes go to standard error: standard output is the table alone.
    if (!coarse.empty()) std::fprintf(stderr, "Note: %s\n", coarse.c_str());
    if (run.resumePlan)
        std::fprintf(stderr, "Resuming: %zu of the plan's frequencies to compute, %d kept\n",
                     run.resumePlan->size(), p.Data.Count());
    else if (p.Data.Count() > 0)
        std::fprintf(stderr, "Replacing %d earlier result(s)\n", p.Data.Count());
    std::fprintf(stderr, "Expected%s: %s\n", p.Broadband ? " (broadband)" : "",
                 EstimateText(EstimateRun(p, p.Broadband, options.trace)).c_str());
    // The broadband estimate is shown as an alternative only when the run is not already broadband
    // and the estimate has a positive duration.
    if (const RunEstimate other = EstimateRun(p, true, options.trace);
        !p.Broadband && other.seconds > 0)
        std::fprintf(stderr, "          (broadband, --broadband: about %s)\n",
                     DurationText(other.seconds).c_str());
    return true;
}

// The first of these variables whose value is above 1 decides the count. Unset variables, "1", "0"
// and text that is not a number fall through, and the default is one process.
int LauncherProcessCount() {
    // Open MPI's mpirun, then the process managers of MPICH and Slurm's srun
    // (the step's tasks: a batch script itself is one task of the job).
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "SLURM_STEP_NUM_TASKS"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && std::atoi(value) > 1) return std::atoi(value);
    }
    return 1;
}

namespace {

// Runs the whole plan, or the frequencies to resume, in this one process. It prints a row per
// computed frequency and saves the project with its results. The result is 130 after an
// interruption, kFailed on errors, and kOk otherwise.
int RunAlone(const RunOptions& options) {
    PreparedRun run;
    if (!PrepareRunCommand(options, true, run)) return kFailed;
    if (run.resumePlan && run.resumePlan->empty()) {
        std::printf("Nothing to resume: every frequency of the plan has a result\n");
        return kOk;
    }
    TTarvoProject& p = *run.project;
    TTarvoClass& c = *run.controller;

    // The progress line is created in `started`. The other hooks dereference it, so they rely on
    // RunProjectPlan calling `started` before any of them.
    std::unique_ptr<ProgressLine> progress;
    PlanRunHooks hooks;
    hooks.started = [&](std::size_t count) {
        PrintRunHeader(options.file, p, count);
        progress = std::make_unique<ProgressLine>(count);
    };
    hooks.frequency = [&](std::size_t index, float f) {
        progress->Done(index);
        progress->Frequency(f);
        progress->Draw(0);
    };
    hooks.progress = [&](int percent) { progress->Draw(percent); };
    hooks.message = [&](int32_t kind, const QString& text) {
        progress->Clear();
        std::fprintf(stderr, "%s: %s\n", MessageKindName(kind).toLocal8Bit().constData(),
                     text.toLocal8Bit().constData());
    };
    hooks.error = [&](const QString& text) {
        progress->Clear();
        PrintError(text);
    };
    // The SPL and phase are read from the result that has just become current. Without a current
    // result the row prints zeros for them.
    hooks.computed = [&](float f, float z, float zPhase) {
        progress->Clear();
        float spl = 0, phase = 0;
        bool unsettled = false;
        if (TTarvoSingleFreq* r = p.Data.Current()) {
            r->GetMicResponse(p.MicX, p.MicY, p.MicZ, spl, phase);
            unsettled = r->Unsettled();
        }
        PrintRow(f, spl, phase, z, zPhase, unsettled);
    };
    // gInterrupted is watched from here once CatchInterrupt has run. Returning true asks the plan
    // to stop at the end of the current progress step.
    hooks.stopRequested = [&] {
        if (gInterrupted == 0) return false;
        progress->Clear();
        std::fprintf(stderr, "Stopping after the current progress step...\n");
        return true;
    };

    // The interrupt handler is installed before the plan starts. The exception path below releases
    // it before returning.
    CatchInterrupt(false);
    PlanShare share;
    // When resuming, only the listed frequencies are computed, and the earlier results are kept
    // instead of replaced.
    if (run.resumePlan) {
        share.frequencies = *run.resumePlan;
        share.keepResults = true;
    }
    PlanRunOutcome outcome;
    try {
        outcome = RunProjectPlan(p, c, options.trace, hooks, share);
    } catch (const std::exception& e) {
        ReleaseInterrupt();
        PrintError(QStringLiteral("run: %1").arg(QString::fromStdString(e.what())));
        return kFailed;
    }
    // This object lives until the function returns, which covers the save below.
    SignalsWaitForSave saving;
    if (progress) progress->Clear();
    // The saved broadband switch is restored before saving, so the file keeps its own setting.
    p.Broadband = run.savedSwitch;
    // A refused or stopped pass computed nothing: only its error is news.
    if (outcome.broadbandPasses > 0 && outcome.computed > 0)
        std::printf("Broadband: %d frequencies in %zu simulation(s) of %.3f s in all; %s\n",
                    outcome.computed, outcome.broadbandPasses,
                    static_cast<double>(outcome.broadbandSeconds),
                    outcome.broadbandDecayed ? "the response decayed below -80 dB"
                                             : "ended at the time cap before the response decayed");
    const bool failed = outcome.failed;
    bool interrupted = outcome.stopped;

    // A run that computed nothing, because it failed (the solver refused the
    // job) or was stopped within its first frequency, changes no file: the
    // earlier results stay as they were saved.
    if (outcome.computed == 0 && (failed || interrupted || gInterrupted != 0)) {
        PrintError(QStringLiteral("run: nothing computed; %1 is unchanged").arg(options.file));
        return failed ? kFailed : 130;
    }
    try {
        // A resumed run leaves the files of the results it kept as they are.
        SaveProjectWithResults(p, !run.resumePlan);
    } catch (const std::exception& e) {
        PrintError(QStringLiteral("run: %1").arg(QString::fromStdString(e.what())));
        return kFailed;
    }
    // A Ctrl-C that arrived after the plan ended still marks the run as interrupted.
    interrupted = interrupted || gInterrupted != 0;
    PrintSettleSummary(p);
    // The duration is 0 when no progress line was created, that is when `started` never ran.
    std::printf("%d frequencies in %s, saved%s\n", p.Data.Count(),
                Duration(progress ? progress->Seconds() : 0).toLocal8Bit().constData(),
                interrupted ? " (interrupted)" : "");
    // Out before a late Ctrl-C, once the default handler is back, ends the process.
    std::fflush(stdout);
    // A failure outranks an interruption in the exit code.
    if (failed) return kFailed;
    return interrupted ? 130 : kOk;
}

} // namespace

// Parses and range-checks the options. It hands off to RunDivided under MPI (`--mpi` or a
// recognised launcher with more than one process) and to RunAlone otherwise.
int RunRun(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs the project's whole frequency plan and saves the project with its "
                       "results. Earlier results are replaced. Ctrl-C stops after the current "
                       "progress step, keeps every completed frequency and saves. Started by "
                       "mpirun or srun, the processes divide the plan's frequencies and the "
                       "first saves them all."));
    parser.addPositionalArgument(QStringLiteral("FILE.avo"), QStringLiteral("project file"));
    const QCommandLineOption threads(QStringLiteral("threads"),
                                     QStringLiteral("solver threads (default: all cores)"),
                                     QStringLiteral("N"));
    const QCommandLineOption trace(
        QStringLiteral("trace"),
        QStringLiteral("show the solver's step-by-step reports (they pause the run on purpose)"));
    const QCommandLineOption broadband(
        QStringLiteral("broadband"),
        QStringLiteral("the whole plan in one pulse-driven simulation (as the job's broadband "
                       "switch does; the file keeps its switch)"));
    const QCommandLineOption mpi(
        QStringLiteral("mpi"),
        QStringLiteral("run as a part of an MPI job even when the launcher is not recognised"));
    const QCommandLineOption split(
        QStringLiteral("split"),
        QStringLiteral("under MPI: groups of K processes each run a frequency on one grid cut "
                       "into K slabs along x (for grids too large for one machine); the "
                       "groups divide the plan (default 1: every process a whole grid)"),
        QStringLiteral("K"));
    const QCommandLineOption force(
        QStringLiteral("force"),
        QStringLiteral("run even when the grid has fewer than 4 cells per wavelength at the "
                       "plan's highest frequency (results there are dominated by dispersion)"));
    const QCommandLineOption resume(
        QStringLiteral("resume"),
        QStringLiteral("compute only the plan's frequencies without a readable result (after "
                       "Ctrl-C, a time limit or a crash); the others and their files stay as "
                       "they are"));
    parser.addOptions({threads, trace, broadband, mpi, split, force, resume});
    int exit = kOk;
    if (!Parse(parser, QStringLiteral("run"), arguments, 1, exit)) return exit;
    RunOptions options;
    options.file = parser.positionalArguments().at(0);
    options.trace = parser.isSet(trace);
    options.broadband = parser.isSet(broadband);
    options.force = parser.isSet(force);
    options.resume = parser.isSet(resume);
    if (parser.isSet(threads)) {
        bool ok = false;
        options.threads = parser.value(threads).toInt(&ok);
        // Thread counts outside 1 to 1024, or text that is not a number, are usage errors.
        if (!ok || options.threads < 1 || options.threads > 1024) {
            PrintError(QStringLiteral("run: --threads wants a number from 1 to 1024"));
            return kUsage;
        }
    }
    if (parser.isSet(split)) {
        bool ok = false;
        options.split = parser.value(split).toInt(&ok);
        // Values from 1 to 65536 are accepted. Whether the process count suits the split is not
        // checked here.
        if (!ok || options.split < 1 || options.split > 65536) {
            PrintError(QStringLiteral("run: --split wants a number of processes per grid, from 1"));
            return kUsage;
        }
    }
    // `--mpi` forces the divided run even when LauncherProcessCount finds no launcher variable
    // above 1.
    if (parser.isSet(mpi) || LauncherProcessCount() > 1) return RunDivided(options);
    // Outside MPI there is no group to cut the grid among. `--split 4`, for example, is refused
    // with the hint to start it with mpirun -n N, where N is a multiple of 4.
    if (options.split > 1) {
        PrintError(QStringLiteral("run: --split %1 divides each grid among %1 processes of an MPI "
                                  "job: start it with mpirun -n N (N a multiple of %1)")
                       .arg(options.split));
        return kUsage;
    }
    return RunAlone(options);
}

} // namespace aurivo::cli
