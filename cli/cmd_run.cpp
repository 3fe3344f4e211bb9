// aurivo-cli run FILE.avo [--threads N] [--trace]
#include "cli_common.h"
#include "commands.h"
#include "tarvo_class.h"
#include "tarvo_intf.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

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
    parser.addOptions({threads, trace});
    int exit = kOk;
    if (!Parse(parser, QStringLiteral("run"), arguments, 1, exit)) return exit;
    if (parser.isSet(threads)) {
        bool ok = false;
        const int n = parser.value(threads).toInt(&ok);
        if (!ok || n < 1 || n > 1024) {
            PrintError(QStringLiteral("run: --threads wants a number from 1 to 1024"));
            return kUsage;
        }
        // Read by the solver's thread runtime when the library is loaded.
        qputenv("OMP_NUM_THREADS", QByteArray::number(n));
    }
    TTarvoClass* c = Controller();
    if (c == nullptr) return kFailed;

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
    p.ClearResults();

    // The walls of the run: the enclosure stamped at the driver position.
    try {
        p.SetDimensions(p.Xsize, p.Ysize, p.Zsize);
        p.Enclosure.BuildWalls(p.Driver.x1, p.Driver.x2, p.Driver.x3, p.Walls.data(), p.Xsize,
                               p.Ysize, p.Zsize);
    } catch (const std::exception& e) {
        PrintError(QStringLiteral("run: %1").arg(QString::fromStdString(e.what())));
        return kFailed;
    }
    p.PrepareRun(*c);
    // The trace switch in the file stays as it is; the run traces only on request.
    c->Task.trace = parser.isSet(trace) ? 0xFF : 0;

    const std::vector<float> plan = FrequencyPlan(p.FreqMin, p.FreqMax, p.FreqStep, 100000);
    std::printf("%s: grid %d x %d x %d, %zu frequencies from %.2f Hz, data mode %s\n",
                parser.positionalArguments().at(0).toLocal8Bit().constData(), p.Xsize, p.Ysize,
                p.Zsize, plan.size(), static_cast<double>(p.FreqMin),
                p.DataMode == 0 ? "None" : (p.DataMode == 1 ? "File" : "Memory"));
    std::printf("%10s %10s %10s %10s %10s\n", "Freq, Hz", "SPL, dB", "Phase, deg", "|Z|, ohm",
                "arg Z, deg");
    std::fflush(stdout);

    ProgressLine progress(plan.size());
    std::size_t index = 0;
    bool failed = false, interrupted = false;
    QEventLoop loop;
    progress.Frequency(0, c->GetFrequency());
    c->OnState = [&](int32_t kind, int32_t value, const QString& text, int32_t&) {
        if (kind == TARVO_MSG_PROGRESS) {
            progress.Draw(value);
        } else if (kind != TARVO_MSG_TRACE || parser.isSet(trace)) {
            progress.Clear();
            std::fprintf(stderr, "%s: %s\n", MessageKindName(kind).toLocal8Bit().constData(),
                         text.toLocal8Bit().constData());
        }
    };
    c->OnError = [&](const QString& text) {
        failed = true;
        progress.Clear();
        PrintError(text);
    };
    c->OnFrequencyComputed = [&] {
        const float f = c->GetFrequency();
        progress.Clear();
        if (interrupted) return; // stopped part way: not a result
        p.AddResult(c->Pressure.data(), c->SPL.data(), c->Phase.data(), f, c->ImpedanceMagnitude,
                    c->ImpedancePhase);
        float spl = 0, phase = 0;
        if (TTarvoSingleFreq* r = p.Data.Current())
            r->GetMicResponse(p.MicX, p.MicY, p.MicZ, spl, phase);
        std::printf("%10.2f %10.2f %10.2f %10.3f %10.2f\n", static_cast<double>(f),
                    static_cast<double>(spl), static_cast<double>(phase),
                    static_cast<double>(c->ImpedanceMagnitude),
                    static_cast<double>(c->ImpedancePhase));
        std::fflush(stdout);
        float next = 0;
        if (p.NextFrequency(f, next)) {
            c->SetFrequency(next);
            progress.Frequency(++index, next);
        } else {
            c->Stop();
        }
    };
    c->OnFinished = [&] { loop.quit(); };

    gInterrupted = 0;
    std::signal(SIGINT, OnInterrupt);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (gInterrupted && !interrupted) {
            interrupted = true;
            progress.Clear();
            std::fprintf(stderr, "Stopping after the current progress step...\n");
            c->Stop();
        }
    });
    watch.start(100);
    c->Start();
    if (c->Running()) loop.exec();
    watch.stop();
    SignalsWaitForSave saving;
    progress.Clear();
    QCoreApplication::processEvents(); // errors posted after the end notice
    c->OnState = nullptr;
    c->OnError = nullptr;
    c->OnFrequencyComputed = nullptr;
    c->OnFinished = nullptr;

    // A run that computed nothing and failed (the solver refused the job)
    // changes no file: the earlier results stay as they were saved.
    if (failed && p.Data.Count() == 0) {
        PrintError(QStringLiteral("run: nothing computed; %1 is unchanged")
                       .arg(parser.positionalArguments().at(0)));
        return kFailed;
    }
    try {
        SaveProject(p);
    } catch (const std::exception& e) {
        PrintError(QStringLiteral("run: %1").arg(QString::fromStdString(e.what())));
        return kFailed;
    }
    interrupted = interrupted || gInterrupted != 0;
    std::printf("%d frequencies in %s, saved%s\n", p.Data.Count(),
                Duration(progress.Seconds()).toLocal8Bit().constData(),
                interrupted ? " (interrupted)" : "");
    if (failed) return kFailed;
    return interrupted ? 130 : kOk;
}

} // namespace aurivo::cli
