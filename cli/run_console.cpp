/*
 * Turns SIGINT, SIGTERM and SIGHUP into one stop flag, draws progress on standard error and prints
 * the result table on standard output. CatchInterrupt clears the flag and installs the run's
 * handlers, and ReleaseInterrupt restores the defaults. A SignalsWaitForSave object, for its
 * lifetime, swaps in handlers that only record the signal, and its destructor restores the
 * defaults. ProgressLine is told the finished count and the current frequency through Done and
 * Frequency, then Draw renders a step; Clear blanks the line.
 */
#include "run_console.h"

#include "settle_report.h"

#include <cstdio>
#include <string>

#include <unistd.h>

namespace aurivo::cli {
namespace {

// Each of these gets the same flag-setting treatment as a first Ctrl-C.
constexpr int kPoliteKills[] = {SIGTERM, SIGHUP};

// Resetting SIGINT to its default inside the handler means the next Ctrl-C takes the default
// action, which terminates the process.
void OnInterrupt(int) {
    gInterrupted = 1;
    // A second Ctrl-C ends the program at once.
    std::signal(SIGINT, SIG_DFL);
}

// It leaves the disposition alone, so repeated Ctrl-C during a save only sets the flag again and
// the save runs to its end.
void OnInterruptWhileSaving(int) {
    gInterrupted = 1;
}

// It only sets the flag and does not switch to the default action as OnInterrupt does.
void OnPoliteKill(int) {
    gInterrupted = 1;
}

} // namespace

// No handler ever clears it, so once set, a stop request stays visible until the next
// CatchInterrupt.
volatile std::sig_atomic_t gInterrupted = 0;

void CatchInterrupt(bool politeKills) {
    // Clearing first drops a request left over from an earlier run in the same process.
    gInterrupted = 0;
    std::signal(SIGINT, OnInterrupt);
    if (politeKills)
        for (int s : kPoliteKills) std::signal(s, OnPoliteKill);
}

// It restores all three signals whether or not CatchInterrupt installed the polite-kill handlers.
void ReleaseInterrupt() {
    std::signal(SIGINT, SIG_DFL);
    for (int s : kPoliteKills) std::signal(s, SIG_DFL);
}

// It installs handlers for SIGINT and both polite kills regardless of the politeKills choice made
// for the run.
SignalsWaitForSave::SignalsWaitForSave() {
    std::signal(SIGINT, OnInterruptWhileSaving);
    for (int s : kPoliteKills) std::signal(s, OnInterruptWhileSaving);
}

SignalsWaitForSave::~SignalsWaitForSave() {
    ReleaseInterrupt();
}

// Rounds to the whole second: 59.5 gives 60, shown "1:00"; 3725 gives "1:02:05"; 605 gives
// "10:05". Minutes are zero-padded only in the hour form.
QString Duration(double seconds) {
    const auto s = static_cast<long>(seconds + 0.5);
    return s >= 3600 ? QStringLiteral("%1:%2:%3")
                           .arg(s / 3600)
                           .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
                           .arg(s % 60, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Whether stderr is a terminal is decided once. When it is redirected, Draw only records the
// percent and Clear writes nothing, so logs get no carriage returns.
ProgressLine::ProgressLine(std::size_t planSize)
    : plan_(planSize), tty_(::isatty(STDERR_FILENO) != 0) {
    clock_.start();
}

void ProgressLine::Draw(int percent) {
    percent_ = percent;
    if (!tty_) return;
    // This is the fraction of the whole plan, with an empty plan counted as 1. Example: done_ 3,
    // percent 50, plan 10 gives 0.35.
    const double done = (static_cast<double>(done_) + percent / 100.0) /
                        static_cast<double>(plan_ == 0 ? 1 : plan_);
    const double elapsed = static_cast<double>(clock_.elapsed()) / 1000.0;
    // Remaining time extrapolates linearly. At 70 s elapsed and 0.35 done, the total is 200 s, so
    // "2:10" is left; the 1% floor avoids dividing by a near-zero fraction.
    const QString left = done > 0.01 ? Duration(elapsed / done - elapsed) : QStringLiteral("--:--");
    constexpr int width = 24;
    // With 0.35 done, 8 of the 24 cells are '#'; the n < width bound stops a fraction above 1 from
    // writing past the bar.
    const int filled = static_cast<int>(done * width);
    std::string bar(static_cast<std::size_t>(width), '.');
    for (int n = 0; n < filled && n < width; ++n) bar[static_cast<std::size_t>(n)] = '#';
    // The counter shows the frequency in progress, done_ + 1, capped at the plan so it never reads
    // 11/10. The trailing spaces cover leftovers of a longer previous line.
    std::fprintf(stderr, "\r%8.2f Hz %3d %%  [%s] %3d %%  %zu/%zu  left %s   ",
                 static_cast<double>(frequency_), percent, bar.c_str(),
                 static_cast<int>(done * 100), done_ + 1 > plan_ ? plan_ : done_ + 1, plan_,
                 left.toLocal8Bit().constData());
    std::fflush(stderr);
}

void ProgressLine::Clear() {
    // A carriage return, 100 spaces and another carriage return blank the line and leave the
    // cursor at column 0.
    if (tty_) std::fprintf(stderr, "\r%100s\r", "");
}

double ProgressLine::Seconds() const {
    return static_cast<double>(clock_.elapsed()) / 1000.0;
}

void PrintRunHeader(const QString& file, const TTarvoProject& p, std::size_t count) {
    std::printf("%s: grid %d x %d x %d, %zu frequencies from %.2f Hz, data mode %s\n",
                file.toLocal8Bit().constData(), p.Xsize, p.Ysize, p.Zsize, count,
                static_cast<double>(p.FreqMin),
                p.DataMode == 0 ? "None" : (p.DataMode == 1 ? "File" : "Memory"));
    std::printf("%10s %10s %10s %10s %10s\n", "Freq, Hz", "SPL, dB", "Phase, deg", "|Z|, ohm",
                "arg Z, deg");
    std::fflush(stdout);
}

void PrintRow(float frequency, float spl, float phase, float magnitude, float zPhase,
              bool unsettled) {
    // The widths match the header's 10-character columns; |Z| gets three decimals, the others two.
    std::printf("%10.2f %10.2f %10.2f %10.3f %10.2f%s\n", static_cast<double>(frequency),
                static_cast<double>(spl), static_cast<double>(phase),
                static_cast<double>(magnitude), static_cast<double>(zPhase),
                unsettled ? "  not settled" : "");
    std::fflush(stdout);
}

void PrintSettleSummary(const TTarvoProject& p) {
    // An empty summary means there is nothing to note, so nothing is printed.
    if (const std::string line = SettleSummary(p); !line.empty())
        std::fprintf(stderr, "Note: %s\n", line.c_str());
}

} // namespace aurivo::cli
