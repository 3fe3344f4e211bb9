// The run controller: the program's single bridge to the solver object. It
// owns the run parameters and buffers, runs the solver frequency by frequency
// on a worker thread and turns everything the worker and the solver report
// into events on the thread it lives on (the main thread).
#pragma once

#include "tarvo.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace aurivo {

// True while a worker runs (the project windows lock editing meanwhile).
extern std::atomic<bool> SolverRunning;

class TTarvoClass;

// One state report of the solver, as it came.
struct StateReport {
    int32_t kind = 0;
    int32_t value = 0;
    QString text;
};

// What a run works on. Shared with the worker, so that a controller destroyed
// while a worker still runs (at the end of the program) leaves it nothing
// dangling.
struct TarvoRunState {
    DriverParameters Driver{};
    ::Task Task{};
    bool Symmetry = false;
    // Reflection factor of each face of the grid (x1 low, x1 high, x2 low, ...):
    // 0 absorbing, 1 rigid.
    std::array<float, 6> FaceWalls{};
    int32_t X = 50, Y = 50, Z = 50;
    float GridSize = 0.01f;
    std::vector<uint8_t> Walls;
    std::vector<float> Pressure, SPL, Phase;
    float ImpedanceMagnitude = 0, ImpedancePhase = 0;
    // How much the impedance still changed over the frequency's last period
    // (relative); NaN when not measured (a run shorter than two periods, or a
    // library without the measure).
    float SettleChange = std::numeric_limits<float>::quiet_NaN();
    // A broadband run: its plan (empty: frequency by frequency), the most
    // frequencies of one simulation (0: all), and how it ended: 1 decayed,
    // 2 at the time cap; the simulated seconds of all its simulations.
    std::vector<float> BroadbandPlan;
    std::size_t BroadbandPass = 0;
    int32_t BroadbandEnded = 0;
    float BroadbandSeconds = 0;
    QString ErrorText;
    std::atomic<int32_t> StopFlag{0};

    // The controller events go to; cleared (under the lock) when it goes away.
    std::mutex targetLock;
    TTarvoClass* target = nullptr;
    // Under targetLock as well: whether a worker runs on this state, and the
    // solver object it releases when it ends after its controller went away.
    bool workerRunning = false;
    iVorda* orphanedSolver = nullptr;
    void(TARVO_CALL* orphanedSolverDelete)(iVorda*) = nullptr;
    // Latest state text of the solver (one slot, guarded).
    std::mutex stateLock;
    QString stateText;

    // Reports waiting for the main thread, in order; one delivery is posted
    // for all of them, so a fast solver cannot flood the event queue.
    std::mutex reportLock;
    std::deque<StateReport> reports;
    bool deliveryPosted = false;
    int64_t skippedTraces = 0;
};

class TTarvoEngine;

// Calls to run on the application's thread, in order. They wait here under a
// std::mutex and Qt only carries the wake-up: the thread sanitizer then sees
// every hand-over (Qt's own queue and locks are invisible to it).
class MainThreadCalls : public QObject {
    Q_OBJECT

public:
    ~MainThreadCalls() override;
    // Creates the process's queue as a child of the application; a no-op off
    // the application's thread or without an application.
    static void Ensure();
    // Any thread. Dropped when there is no queue (no application any more).
    static void Post(std::function<void()> call);

private:
    explicit MainThreadCalls(QObject* parent) : QObject(parent) {}
    Q_INVOKABLE void RunOldest();

    std::deque<std::function<void()>> waiting_; // guarded by the queue's lock
};

class TTarvoClass : public QObject {
    Q_OBJECT

public:
    ~TTarvoClass() override;

    // The process's controller if it exists (for the state callback).
    static TTarvoClass* Existing();

    // Grid size and new zero-filled buffers of its sizes.
    void SetDimensions(int32_t x, int32_t y, int32_t z);
    void AllocateBuffers();
    // Completes Driver from its Thiele-Small values and hands it to the solver.
    void ApplyDriver();
    // Completes a caller's record in place.
    void CompleteDriver(DriverParameters* record);
    [[nodiscard]] float GetFrequency() const { return Task.frequency; }
    void SetFrequency(float frequency) { Task.frequency = frequency; }
    void Start();
    void Stop();
    // Threads of the solver's time loop for the next runs (0: its default).
    // False, nothing changed, while running, for a count the solver refuses
    // or a library without the setting.
    bool SetThreads(int32_t threads);
    void DoError(const QString& text);
    [[nodiscard]] bool Running() const { return Engine != nullptr; }
    [[nodiscard]] QString StateText() const;
    // Hands the waiting state reports to OnState one at a time, in order.
    // A call from inside OnState returns at once: the outer call goes on with
    // whatever arrived meanwhile, so handlers never nest.
    void DeliverStateReports();

    iVorda* Solver = nullptr;
    TTarvoEngine* Engine = nullptr;
    QString VersionText;

private:
    std::shared_ptr<TarvoRunState> state_;

public:
    // The run's parameters and buffers; the project model writes them directly
    // and the project window reads them while a frequency is handed over.
    DriverParameters& Driver;
    ::Task& Task;
    bool& Symmetry;
    std::array<float, 6>& FaceWalls;
    int32_t& X;
    int32_t& Y;
    int32_t& Z;
    float& GridSize;
    std::vector<uint8_t>& Walls;
    std::vector<float>& Pressure;
    std::vector<float>& SPL;
    std::vector<float>& Phase;
    float& ImpedanceMagnitude;
    float& ImpedancePhase;
    float& SettleChange;
    std::vector<float>& BroadbandPlan;
    std::size_t& BroadbandPass;
    int32_t& BroadbandEnded;
    float& BroadbandSeconds;
    QString& ErrorText;
    std::atomic<int32_t>& StopFlag;

    // Events, bound by the window that runs a project (one binding each).
    std::function<void()> OnFinished;
    std::function<void(const QString& text)> OnError;
    std::function<void(int32_t kind, int32_t value, const QString& text, int32_t& stop)> OnState;
    std::function<void()> OnFrequencyComputed;

private:
    friend TTarvoClass* GetTarvoClass();
    friend class TTarvoEngine;
    TTarvoClass();
    void EngineEnded(TTarvoEngine* engine);
    bool delivering_ = false;
};

// The whole-resolution pressure of a broadband result from its half-resolution
// wave: each cell takes its half cell's value (an odd last plane its
// neighbour's). full holds X*Y*Z floats.
void ExpandHalfPressure(const float* half, int32_t X, int32_t Y, int32_t Z, float* full);

// The process's controller; the first call creates it (and loads the solver
// library). It lives until DestroyTarvoClass or the end of the application.
TTarvoClass* GetTarvoClass();
void DestroyTarvoClass();

// The run state of the process's controller, for the solver's state callback
// (any thread); empty when there is no controller.
std::shared_ptr<TarvoRunState> CurrentRunState();
// Keeps the text as the state text and queues the report to the controller's
// OnState on the main thread. At most kMaxWaitingReports wait: beyond that the
// oldest traces and progress values are skipped (the log keeps fewer lines
// than that anyway), warnings and errors never.
constexpr std::size_t kMaxWaitingReports = 2000;
void ReportSolverState(const std::shared_ptr<TarvoRunState>& state, int32_t kind, int32_t value,
                       const char* text);

// The worker: one run, frequency by frequency, until stopped or failed.
class TTarvoEngine : public QThread {
    Q_OBJECT

public:
    TTarvoEngine(std::shared_ptr<TarvoRunState> state, iVorda* solver);

protected:
    void run() override;

private:
    void Fail(const QString& text, int32_t code);
    void HandOver();
    // Hands the faces to the solver; false (after Fail) when it cannot take them.
    bool ApplyFaceWalls();
    // The whole plan in broadband simulations; false when one failed.
    bool RunBroadband();
    static int32_t TARVO_CALL DeliverBroadband(void* user, int32_t index, float frequency,
                                               const float* pressure, const float* spl,
                                               const float* phase, float magnitude, float angle);
    std::exception_ptr deliveryFailure_;

    std::shared_ptr<TarvoRunState> state_;
    iVorda* solver_;
};

} // namespace aurivo
