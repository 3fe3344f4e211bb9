#include "plan_run.h"

#include "number_format.h"
#include "run_estimate.h"
#include "tarvo_class.h"
#include "tarvo_intf.h"
#include "tarvo_project.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <set>
#include <string>

namespace aurivo {

PlanRunOutcome RunProjectPlan(TTarvoProject& p, TTarvoClass& c, bool trace,
                              const PlanRunHooks& hooks, const PlanShare& part) {
    const std::vector<float>& share = part.frequencies;
    if (c.Running()) throw Error("A run is already under way");
    if (const std::string problem = p.PlanProblem(); !problem.empty()) throw Error(problem);
    // The walls of the run first: a grid without memory or a bad enclosure
    // fails before any result is dropped.
    p.SetDimensions(p.Xsize, p.Ysize, p.Zsize);
    p.Enclosure.BuildWalls(p.Driver.x1, p.Driver.x2, p.Driver.x3, p.Walls.data(), p.Xsize, p.Ysize,
                           p.Zsize);
    if (!part.keepResults) p.ClearResults();
    p.PrepareRun(c);
    // The trace switch in the file stays as it is; the run traces only on request.
    c.Task.trace = trace ? 0xFF : 0;

    const std::vector<float> plan =
        share.empty() ? FrequencyPlan(p.FreqMin, p.FreqMax, p.FreqStep, 100000) : share;
    if (!share.empty()) {
        c.SetFrequency(share.front());
        if (!c.BroadbandPlan.empty()) c.BroadbandPlan = share;
    }
    if (part.broadbandPass > 0 && !c.BroadbandPlan.empty()) c.BroadbandPass = part.broadbandPass;
    if (hooks.started) hooks.started(plan.size());

    PlanRunOutcome outcome;
    std::size_t index = 0;
    QEventLoop loop;
    if (hooks.frequency) hooks.frequency(0, c.GetFrequency());
    c.OnState = [&](int32_t kind, int32_t value, const QString& text, int32_t&) {
        if (kind == TARVO_MSG_PROGRESS) {
            if (hooks.progress) hooks.progress(value);
        } else if ((kind != TARVO_MSG_TRACE || trace) && hooks.message) {
            hooks.message(kind, text);
        }
    };
    c.OnError = [&](const QString& text) {
        outcome.failed = true;
        if (hooks.error) hooks.error(text);
    };
    c.OnFrequencyComputed = [&] {
        if (outcome.stopped) return; // stopped part way: not a result
        const float f = c.GetFrequency();
        // Values out of any driver's range can overflow the impedance; such a
        // frequency is an error, not a result to store as computed.
        if (!std::isfinite(c.ImpedanceMagnitude) || !std::isfinite(c.ImpedancePhase)) {
            outcome.failed = true;
            if (hooks.error) {
                std::string text = "At ";
                text += FormatFixed(f, 2);
                text += " Hz the driver's impedance is not a finite number: check the driver "
                        "and the job (Le, Rg, Eo); nothing of this frequency was stored";
                hooks.error(QString::fromStdString(text));
            }
            c.Stop();
            return;
        }
        p.AddResult(c.Pressure.data(), c.SPL.data(), c.Phase.data(), f, c.ImpedanceMagnitude,
                    c.ImpedancePhase, std::nullopt, c.SettleChange);
        ++outcome.computed;
        if (hooks.computed) hooks.computed(f, c.ImpedanceMagnitude, c.ImpedancePhase);
        float next = 0;
        bool more = false;
        if (share.empty())
            more = p.NextFrequency(f, next);
        else if (part.next)
            more = part.next(next);
        else if (index + 1 < share.size()) {
            more = true;
            next = share[index + 1];
        }
        if (more) {
            c.SetFrequency(next);
            ++index;
            if (hooks.frequency) hooks.frequency(index, next);
        } else {
            c.Stop();
        }
    };
    c.OnFinished = [&] { loop.quit(); };

    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!outcome.stopped && hooks.stopRequested && hooks.stopRequested()) {
            outcome.stopped = true;
            c.Stop();
        }
    });
    watch.start(100);
    QElapsedTimer clock;
    clock.start();
    c.Start();
    if (c.Running()) loop.exec();
    watch.stop();
    outcome.seconds = double(clock.elapsed()) / 1000.0;
    QCoreApplication::processEvents(); // errors posted after the end notice
    c.OnState = nullptr;
    c.OnError = nullptr;
    c.OnFrequencyComputed = nullptr;
    c.OnFinished = nullptr;
    if (!c.BroadbandPlan.empty()) {
        const std::size_t pass = c.BroadbandPass > 0 ? c.BroadbandPass : c.BroadbandPlan.size();
        outcome.broadbandPasses = (c.BroadbandPlan.size() + pass - 1) / pass;
        outcome.broadbandSeconds = c.BroadbandSeconds;
        outcome.broadbandDecayed = c.BroadbandEnded == 1;
    }
    // The speed of this machine for the next estimates: whole runs only, and
    // none that the trace's pauses slowed down.
    if (outcome.computed > 0 && !outcome.failed && !outcome.stopped && !trace) {
        RecordSpeed(DoneCellUpdates(p, outcome.computed, outcome.broadbandPasses > 0,
                                    outcome.broadbandSeconds),
                    outcome.seconds);
    }
    return outcome;
}

std::vector<float> FrequenciesToResume(const TTarvoProject& p) {
    // Named as the result files are: by the frequency with three decimals.
    std::set<std::string> done;
    for (int n = 0; n < p.Data.Count(); ++n)
        if (const TTarvoSingleFreq* r = p.Data.At(n); r->Damage.empty())
            done.insert(FormatFixed(r->Frequency, 3));
    std::vector<float> missing;
    for (float f : FrequencyPlan(p.FreqMin, p.FreqMax, p.FreqStep, kMaxPlanFrequencies))
        if (done.count(FormatFixed(f, 3)) == 0) missing.push_back(f);
    return missing;
}

void SaveProjectWithResults(TTarvoProject& project, bool rewriteSaved) {
    project.Data.Deselect(); // a File-mode result still in memory is written now
    std::string failure;
    const auto report = project.Hooks.error;
    project.Hooks.error = [&failure](const std::string& text) { failure = text; };
    project.StoreResults(rewriteSaved);
    project.Hooks.error = report;
    if (!failure.empty()) throw Error(failure);
    project.SaveToFile();
}

} // namespace aurivo
