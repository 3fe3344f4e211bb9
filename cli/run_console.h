// What `run` shows on the terminal and how it takes Ctrl-C, for the single
// process and the divided (MPI) run alike.
#pragma once

#include "tarvo_project.h"

#include <QElapsedTimer>
#include <QString>

#include <csignal>
#include <cstddef>

namespace aurivo::cli {

// Set by Ctrl-C (SIGINT) and, while a run or its save is under way, by a
// polite kill (SIGTERM, SIGHUP).
extern volatile std::sig_atomic_t gInterrupted;

// During the run: the first Ctrl-C asks to stop after the current progress
// step, a second ends the program at once. `politeKills`: SIGTERM and
// SIGHUP ask to stop too (MPI launchers pass Ctrl-C on as SIGTERM).
void CatchInterrupt(bool politeKills);
void ReleaseInterrupt();

// While the results are saved, Ctrl-C (and a polite kill) waits for the
// save: ending half way would lose the whole run.
class SignalsWaitForSave {
public:
    SignalsWaitForSave();
    ~SignalsWaitForSave();
    SignalsWaitForSave(const SignalsWaitForSave&) = delete;
    SignalsWaitForSave& operator=(const SignalsWaitForSave&) = delete;
};

// "m:ss" or "h:mm:ss".
QString Duration(double seconds);

// Progress of the frequency and of the whole plan on one terminal line.
class ProgressLine {
public:
    explicit ProgressLine(std::size_t planSize);
    // Frequencies of the plan done before the current one.
    void Done(std::size_t count) { done_ = count; }
    void Frequency(float frequency) { frequency_ = frequency; }
    void Draw(int percent);
    void Clear();
    [[nodiscard]] double Seconds() const;

private:
    std::size_t plan_;
    bool tty_;
    std::size_t done_ = 0;
    float frequency_ = 0;
    int percent_ = 0;
    QElapsedTimer clock_;
};

// The run's first line and the table's header.
void PrintRunHeader(const QString& file, const TTarvoProject& p, std::size_t count);
// A row of the table: the microphone's response and the impedance, marked
// when the result had not settled.
void PrintRow(float frequency, float spl, float phase, float magnitude, float zPhase,
              bool unsettled = false);
// After a run: how many results had not settled and what to do, on
// standard error (nothing when all did).
void PrintSettleSummary(const TTarvoProject& p);

} // namespace aurivo::cli
