/*
 * Predicts a run's time and memory from the grid size, the frequency plan and a cell-update speed
 * kept in the user's cache folder, and words that prediction for the user. EstimateRun counts time
 * steps and cells, and DoneCellUpdates counts work already done the same way. RecordSpeed blends a
 * finished run's cell updates per second into the stored speed, which MeasuredSpeed reads back for
 * the next estimate. Without a stored speed the time stays unknown, and only size and cell updates
 * are reported.
 */
#include "run_estimate.h"

#include "safe_write.h"
#include "tarvo_project.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace aurivo {
namespace {

QString SpeedFile() {
    QString cache = QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME"));
    // XDG_CACHE_HOME is used only when it holds an absolute path; otherwise the file goes under
    // ~/.cache, as ~/.cache/aurivo/speed.
    if (!cache.startsWith(QLatin1Char('/'))) cache = QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/aurivo/speed");
}

} // namespace

RunEstimate EstimateRun(const TTarvoProject& p, bool broadband, bool trace) {
    RunEstimate e;
    const double cells = double(p.Xsize) * double(p.Ysize) * double(p.Zsize);
    // Each size is halved by integer division before multiplying, e.g. 101 × 100 × 100 gives 50 ×
    // 50 × 50.
    const double halfCells = double(p.Xsize / 2) * double(p.Ysize / 2) * double(p.Zsize / 2);
    const double dt = SolverTimeStep(p.GridSize);
    const std::vector<float> plan =
        FrequencyPlan(p.FreqMin, p.FreqMax, p.FreqStep, kMaxPlanFrequencies);
    // With no plan or no positive time step, the estimate is returned as default-built.
    if (plan.empty() || !(dt > 0)) return e;
    const auto highest = double(*std::max_element(plan.begin(), plan.end()));
    const auto lowest = double(*std::min_element(plan.begin(), plan.end()));
    e.bytes = cells * kRunBytesPerCell;
    if (broadband) {
        const double pulse = 8.0 * 0.483 / highest;
        // Traced with lowest 20 Hz: 3/20 adds 0.15 s to the pulse, and the cap is max(0.5, 1.5) =
        // 1.5 s.
        const double simulated = std::min(pulse + 3.0 / lowest, std::max(0.5, 30.0 / lowest));
        const std::size_t pass =
            BroadbandPassSize(p.Xsize, p.Ysize, p.Zsize, plan.size(), AvailableMemoryBytes());
        // Ceiling division: 100 frequencies in passes of 30 make 4 passes.
        e.passes = (plan.size() + pass - 1) / pass;
        e.steps = std::floor(simulated / dt) * double(e.passes);
        e.bytes += 8.0 * halfCells * double(pass);
    } else {
        // Each frequency runs 2·floor(time_stop/(2·dt)) steps, an even count: time_stop/dt of 101
        // gives 100.
        e.steps = 2.0 * std::floor(0.5 * double(p.Job.time_stop) / dt) * double(plan.size());
    }
    e.cellUpdates = e.steps * cells;
    const double simulations = broadband ? double(e.passes) : double(plan.size());
    // Setting TARVO_SKIP_PAUSES to "1" drops the trace pauses from the estimate.
    if (trace && qgetenv("TARVO_SKIP_PAUSES") != "1") e.pauses = kTracePauseSeconds * simulations;
    e.speed = MeasuredSpeed();
    // A time is given only when a speed was recorded; otherwise seconds stays as built.
    if (e.speed > 0) e.seconds = e.cellUpdates / e.speed + e.pauses;
    return e;
}

double DoneCellUpdates(const TTarvoProject& p, int computed, bool broadband,
                       double broadbandSeconds) {
    const double cells = double(p.Xsize) * double(p.Ysize) * double(p.Zsize);
    const double dt = SolverTimeStep(p.GridSize);
    if (!(dt > 0)) return 0;
    const double steps =
        broadband ? broadbandSeconds / dt : computed * 2.0 * std::floor(0.5 * p.Job.time_stop / dt);
    return cells * steps;
}

std::string DurationText(double seconds) {
    // Rounded to the nearest second, with negatives taken as zero: 3725.4 gives "1:02:05" and 59.6
    // gives "1:00".
    const auto s = static_cast<long>(std::max(seconds, 0.0) + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

std::string EstimateText(const RunEstimate& e) {
    char text[240];
    // A positive time exists only after a speed was recorded on this machine.
    if (e.seconds > 0)
        std::snprintf(text, sizeof text,
                      "about %s and %.2f GB (%.0f Mcell/s measured on this "
                      "machine)",
                      DurationText(e.seconds).c_str(), e.bytes / 1e9, e.speed / 1e6);
    else
        std::snprintf(text, sizeof text,
                      "%.2f GB, %.3g cell updates (the time is known after "
                      "a first run on this machine)",
                      e.bytes / 1e9, e.cellUpdates);
    std::string out = text;
    if (e.pauses > 0) {
        std::snprintf(text, sizeof text, "; the trace adds %s of pauses",
                      DurationText(e.pauses).c_str());
        out += text;
    }
    if (e.passes > 1) {
        std::snprintf(text, sizeof text,
                      "; %zu broadband simulations, since the sums of the whole plan would pass "
                      "half of the free memory",
                      e.passes);
        out += text;
    }
    return out;
}

double MeasuredSpeed() {
    QFile file(SpeedFile());
    if (!file.open(QIODevice::ReadOnly)) return 0;
    bool ok = false;
    const double speed = file.read(64).trimmed().toDouble(&ok);
    // An unreadable, non-numeric, non-finite or non-positive value, or one of 1e13 or more, reads
    // as 0, meaning no speed is known.
    return ok && std::isfinite(speed) && speed > 0 && speed < 1e13 ? speed : 0;
}

void RecordSpeed(double cellUpdates, double seconds) {
    // Runs shorter than a second or without work leave the stored speed alone; the negated tests
    // also reject NaN.
    if (!(seconds >= 1.0) || !(cellUpdates > 0)) return;
    const double measured = cellUpdates / seconds;
    const double old = MeasuredSpeed();
    // Mostly the latest run: the machine's load changes.
    const double speed = old > 0 ? 0.3 * old + 0.7 * measured : measured;
    // mkpath creates any missing folders of the speed file's path before the write.
    QDir().mkpath(QFileInfo(SpeedFile()).absolutePath());
    QString error;
    WriteFileSafely(SpeedFile(), QByteArray::number(speed, 'g', 6) + '\n', error);
}

} // namespace aurivo
