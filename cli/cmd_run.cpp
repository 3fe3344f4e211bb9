// aurivo-cli run FILE.avo [--threads N] [--trace]
#include "cli_common.h"
#include "commands.h"
#include "plan_run.h"
#include "run_estimate.h"
#include "tarvo_class.h"
#include "tarvo_intf.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace aurivo::cli {
namespace {

volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) {
    gInterrupted = 1;
    // A second Ctrl-C ends the program at once.
    std::signal(SIGINT, SIG_DFL);
}

// While the results are saved, Ctrl-C (and a polite kill) waits for the save:
// ending half way would lose the whole run.
void OnInterruptWhileSaving(int) {
    gInterrupted = 1;
}

class SignalsWaitForSave {
public:
    SignalsWaitForSave() {
        for (int s : kSignals) std::signal(s, OnInterruptWhileSaving);
    }
    ~SignalsWaitForSave() {
        for (int s : kSignals) std::signal(s, SIG_DFL);
    }
    SignalsWaitForSave(const SignalsWaitForSave&) = delete;
    SignalsWaitForSave& operator=(const SignalsWaitForSave&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
};

QString Duration(double seconds) {
    const auto s = static_cast<long>(seconds + 0.5);
    return s >= 3600 ? QStringLiteral("%1:%2:%3")
                           .arg(s / 3600)
                           .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
                           .arg(s % 60, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Progress of the frequency and of the whole plan on one terminal line.
class ProgressLine {
public:
    explicit ProgressLine(std::size_t planSize)
        : plan_(planSize), tty_(::isatty(STDERR_FILENO) != 0) {
        clock_.start();
    }
    void Frequency(std::size_t index, float frequency) {
        index_ = index;
        frequency_ = frequency;
        Draw(0);
    }
    void Draw(int percent) {
        if (!tty_) return;
        const double done = (static_cast<double>(index_) + percent / 100.0) /
                            static_cast<double>(plan_ == 0 ? 1 : plan_);
        const double elapsed = static_cast<double>(clock_.elapsed()) / 1000.0;
        const QString left =
            done > 0.01 ? Duration(elapsed / done - elapsed) : QStringLiteral("--:--");
        constexpr int width = 24;
        const int filled = static_cast<int>(done * width);
        std::string bar(static_cast<std::size_t>(width), '.');
        for (int n = 0; n < filled && n < width; ++n) bar[static_cast<std::size_t>(n)] = '#';
        std::fprintf(stderr, "\r%8.2f Hz %3d %%  [%s] %3d %%  %zu/%zu  left %s   ",
                     static_cast<double>(frequency_), percent, bar.c_str(),
                     static_cast<int>(done * 100), index_ + 1, plan_,
                     left.toLocal8Bit().constData());
        std::fflush(stderr);
    }
    void Clear() {
        if (tty_) std::fprintf(stderr, "\r%100s\r", "");
    }
    [[nodiscard]] double Seconds() const { return static_cast<double>(clock_.elapsed()) / 1000.0; }

private:
    std::size_t plan_;
    bool tty_;
    std::size_t index_ = 0;
    float frequency_ = 0;
    QElapsedTimer clock_;
};

} // namespace

int RunRun(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs the project's whole frequency plan and saves the project with its "
                       "results. Earlier results are replaced. Ctrl-C stops after the current "
                       "progress step, keeps every completed frequency and saves."));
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
    parser.addOptions({threads, trace, broadband});
    int exit = kOk;
    if (!Parse(parser, QStringLiteral("run"), arguments, 1, exit)) return exit;
    if (parser.isSet(threads)) {
        bool ok = false;
        const int n = parser.value(threads).toInt(&ok);
        if (!ok || n < 1 || n > 1024) {
            PrintError(QStringLiteral("run: --threads wants a number from 1 to 1024"));
            return kUsage;
        }
        // Also read by the thread runtime when the library is loaded, for a
        // library without its own setting.
        qputenv("OMP_NUM_THREADS", QByteArray::number(n));
    }
    TTarvoClass* c = Controller();
    if (c == nullptr) return kFailed;
    if (parser.isSet(threads)) c->SetThreads(parser.value(threads).toInt());

    std::unique_ptr<TTarvoProject> project;
    try {
        project = OpenProject(parser.positionalArguments().at(0));
    } catch (const std::exception& e) {
        PrintError(QStringLiteral("run: %1").arg(QString::fromStdString(e.what())));
        return kFailed;
    }
    TTarvoProject& p = *project;
    if (const std::string problem = p.PlanProblem(); !problem.empty()) {
        PrintError(QStringLiteral("run: %1").arg(QString::fromStdString(problem)));
        return kFailed;
    }
    if (p.Data.Count() > 0) std::printf("Replacing %d earlier result(s)\n", p.Data.Count());
    const bool savedSwitch = p.Broadband;
    p.Broadband = p.Broadband || parser.isSet(broadband);
    std::printf("Expected: %s\n", EstimateText(EstimateRun(p, p.Broadband)).c_str());

    std::unique_ptr<ProgressLine> progress;
    PlanRunHooks hooks;
    hooks.started = [&](std::size_t count) {
        std::printf("%s: grid %d x %d x %d, %zu frequencies from %.2f Hz, data mode %s\n",
                    parser.positionalArguments().at(0).toLocal8Bit().constData(), p.Xsize, p.Ysize,
                    p.Zsize, count, static_cast<double>(p.FreqMin),
                    p.DataMode == 0 ? "None" : (p.DataMode == 1 ? "File" : "Memory"));
        std::printf("%10s %10s %10s %10s %10s\n", "Freq, Hz", "SPL, dB", "Phase, deg", "|Z|, ohm",
                    "arg Z, deg");
        std::fflush(stdout);
        progress = std::make_unique<ProgressLine>(count);
    };
    hooks.frequency = [&](std::size_t index, float f) { progress->Frequency(index, f); };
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
    hooks.computed = [&](float f, float z, float zPhase) {
        progress->Clear();
        float spl = 0, phase = 0;
        if (TTarvoSingleFreq* r = p.Data.Current())
            r->GetMicResponse(p.MicX, p.MicY, p.MicZ, spl, phase);
        std::printf("%10.2f %10.2f %10.2f %10.3f %10.2f\n", static_cast<double>(f),
                    static_cast<double>(spl), static_cast<double>(phase), static_cast<double>(z),
                    static_cast<double>(zPhase));
        std::fflush(stdout);
    };
    hooks.stopRequested = [&] {
        if (gInterrupted == 0) return false;
        progress->Clear();
        std::fprintf(stderr, "Stopping after the current progress step...\n");
        return true;
    };

    gInterrupted = 0;
    std::signal(SIGINT, OnInterrupt);
    PlanRunOutcome outcome;
    try {
        outcome = RunProjectPlan(p, *c, parser.isSet(trace), hooks);
    } catch (const std::exception& e) {
        std::signal(SIGINT, SIG_DFL);
        PrintError(QStringLiteral("run: %1").arg(QString::fromStdString(e.what())));
        return kFailed;
    }
    SignalsWaitForSave saving;
    if (progress) progress->Clear();
    p.Broadband = savedSwitch;
    if (outcome.broadbandPasses > 0)
        std::printf("Broadband: %d frequencies in %zu simulation(s) of %.3f s in all; %s\n",
                    outcome.computed, outcome.broadbandPasses,
                    static_cast<double>(outcome.broadbandSeconds),
                    outcome.broadbandDecayed ? "the response decayed below -80 dB"
                                             : "ended at the time cap before the response decayed");
    const bool failed = outcome.failed;
    bool interrupted = outcome.stopped;

    // A run that computed nothing and failed (the solver refused the job)
    // changes no file: the earlier results stay as they were saved.
    if (failed && p.Data.Count() == 0) {
        PrintError(QStringLiteral("run: nothing computed; %1 is unchanged")
                       .arg(parser.positionalArguments().at(0)));
        return kFailed;
    }
    try {
        SaveProjectWithResults(p);
    } catch (const std::exception& e) {
        PrintError(QStringLiteral("run: %1").arg(QString::fromStdString(e.what())));
        return kFailed;
    }
    interrupted = interrupted || gInterrupted != 0;
    std::printf("%d frequencies in %s, saved%s\n", p.Data.Count(),
                Duration(progress ? progress->Seconds() : 0).toLocal8Bit().constData(),
                interrupted ? " (interrupted)" : "");
    // Out before a late Ctrl-C, once the default handler is back, ends the process.
    std::fflush(stdout);
    if (failed) return kFailed;
    return interrupted ? 130 : kOk;
}

} // namespace aurivo::cli
