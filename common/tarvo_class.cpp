/*
 * Drives the external solver library for the application. One process-wide TTarvoClass, made by
 * GetTarvoClass, loads the library and a solver object and runs each computation on a TTarvoEngine
 * QThread. Controller and worker share a TarvoRunState holding the task, buffers, stop flag and
 * report queue; the controller's fields name the state's members, so the worker can keep using
 * them after the controller is deleted. Worker reports queue through ReportSolverState and are
 * drained on the application thread by DeliverStateReports via MainThreadCalls. Each computed
 * frequency is handed over synchronously by HandOver. Usage runs GetTarvoClass, SetDimensions,
 * filling the fields, then Start; OnFinished follows when the thread ends.
 */
#include "tarvo_class.h"

#include "tarvo_intf.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

namespace aurivo {

// It is set while a worker's run() executes and cleared only after the solver has been
// deinitialised.
std::atomic<bool> SolverRunning{false};

namespace {

// It is created lazily by Ensure and cleared by its destructor, so a Post after the application
// has gone drops the call.
MainThreadCalls* gMainThreadCalls = nullptr; // guarded by MainThreadCallsLock()

std::mutex& MainThreadCallsLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

MainThreadCalls::~MainThreadCalls() {
    const std::lock_guard<std::mutex> guard(MainThreadCallsLock());
    // Only a registered instance is cleared, so a stray destruction leaves another instance
    // registered.
    if (gMainThreadCalls == this) gMainThreadCalls = nullptr;
}

void MainThreadCalls::Ensure() {
    QCoreApplication* app = QCoreApplication::instance();
    // It is created only from the application's thread, so queued RunOldest calls run there; other
    // threads return without creating it.
    if (app == nullptr || QThread::currentThread() != app->thread()) return;
    const std::lock_guard<std::mutex> guard(MainThreadCallsLock());
    if (gMainThreadCalls == nullptr) gMainThreadCalls = new MainThreadCalls(app);
}

void MainThreadCalls::Post(std::function<void()> call) {
    const std::lock_guard<std::mutex> guard(MainThreadCallsLock());
    MainThreadCalls* calls = gMainThreadCalls;
    if (calls == nullptr) return; // no application (any more): nobody would run it
    calls->waiting_.push_back(std::move(call));
    // One wake-up a call, each running the oldest: calls still run inside a
    // nested event loop (a dialog, processEvents) as directly posted ones would.
    QMetaObject::invokeMethod(calls, "RunOldest", Qt::QueuedConnection);
}

// Each wake-up runs at most one call. The call runs outside the lock so it can itself Post without
// deadlocking.
void MainThreadCalls::RunOldest() {
    std::function<void()> call;
    {
        const std::lock_guard<std::mutex> guard(MainThreadCallsLock());
        if (waiting_.empty()) return;
        call = std::move(waiting_.front());
        waiting_.pop_front();
    }
    call();
}

namespace {

// The process's one controller and its run state.
struct ControllerSlot {
    std::mutex lock;
    TTarvoClass* controller = nullptr;
    // The state is kept beside the controller so CurrentRunState can reach it without touching the
    // controller.
    std::shared_ptr<TarvoRunState> state;
};

ControllerSlot& Slot() {
    // The function-local static is built on first use, before any lock in it is taken.
    static ControllerSlot slot;
    return slot;
}

// The controller a run state reports to, or null once it has gone away.
TTarvoClass* Target(TarvoRunState& state) {
    // The destructor nulls target under this same lock, so a caller sees either a live controller
    // or null, never one being destroyed.
    const std::lock_guard<std::mutex> guard(state.targetLock);
    return state.target;
}

// Runs fn on the application's thread with the state's controller, if there
// still is one when it gets there.
template <typename Fn> void PostToController(const std::shared_ptr<TarvoRunState>& state, Fn fn) {
    // The lambda holds the shared state, so it stays alive until the call runs; fn is skipped if
    // the controller has gone by then.
    MainThreadCalls::Post([state, fn]() {
        if (TTarvoClass* target = Target(*state)) fn(*target);
    });
}

std::vector<uint8_t> ZeroBytes(int64_t n) {
    // Sizes come from int64 counts; AllocateBuffers rejects negatives before calling these.
    return std::vector<uint8_t>(static_cast<std::size_t>(n), 0);
}
std::vector<float> ZeroFloats(int64_t n) {
    return std::vector<float>(static_cast<std::size_t>(n), 0.0f);
}

// The state of the run on this thread: reports from inside a run belong to it,
// even when its controller has gone away meanwhile.
thread_local std::shared_ptr<TarvoRunState> tWorkerState;

} // namespace

std::shared_ptr<TarvoRunState> CurrentRunState() {
    // The worker thread always gets its own run's state. Other threads get the slot's state, which
    // is null after the controller's destructor has run.
    if (tWorkerState) return tWorkerState;
    const std::lock_guard<std::mutex> guard(Slot().lock);
    return Slot().state;
}

namespace {

// Drops the oldest report that only tells how far the run is; false when
// every waiting report matters.
bool DropOldestTrace(TarvoRunState& state) {
    // It scans from the front, so the oldest droppable report goes first. Only dropped traces are
    // counted for the skip notice, not dropped progress reports.
    for (auto it = state.reports.begin(); it != state.reports.end(); ++it) {
        if (it->kind == TARVO_MSG_TRACE || it->kind == TARVO_MSG_PROGRESS) {
            if (it->kind == TARVO_MSG_TRACE) ++state.skippedTraces;
            state.reports.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace

void ReportSolverState(const std::shared_ptr<TarvoRunState>& state, int32_t kind, int32_t value,
                       const char* text) {
    // stateText is updated for every report, including ones later merged or dropped from the
    // queue.
    const QString decoded = SolverText(text);
    {
        const std::lock_guard<std::mutex> guard(state->stateLock);
        state->stateText = decoded;
    }
    bool post = false;
    {
        const std::lock_guard<std::mutex> guard(state->reportLock);
        std::deque<StateReport>& waiting = state->reports;
        // Consecutive progress reports collapse: if progress 40 waits at the back and 50 arrives,
        // 40 is overwritten, so a slow window never faces a backlog of percentages.
        if (kind == TARVO_MSG_PROGRESS && !waiting.empty() &&
            waiting.back().kind == TARVO_MSG_PROGRESS) {
            waiting.back() = StateReport{kind, value, decoded}; // only the latest counts
        } else {
            // The queue is trimmed to kMaxWaitingReports by dropping traces and progress. When
            // only other kinds wait, DropOldestTrace returns false and the queue grows past the
            // bound rather than lose them.
            while (waiting.size() >= kMaxWaitingReports && DropOldestTrace(*state)) {
            }
            waiting.push_back(StateReport{kind, value, decoded});
        }
        // At most one delivery is pending. The flag is set and cleared under reportLock, so a
        // report pushed after DeliverStateReports found the queue empty always triggers a new
        // post.
        if (!state->deliveryPosted) {
            state->deliveryPosted = true;
            post = true;
        }
    }
    if (post) PostToController(state, [](TTarvoClass& c) { c.DeliverStateReports(); });
}

void TTarvoClass::DeliverStateReports() {
    // This is a re-entrancy guard: a handler that spins a nested event loop can trigger another
    // delivery, which returns at once while the outer loop keeps draining.
    if (delivering_) return;
    // The guard resets delivering_ even when a handler throws.
    struct Flag {
        bool& value;
        explicit Flag(bool& v) : value(v) { value = true; }
        ~Flag() { value = false; }
        Flag(const Flag&) = delete;
        Flag& operator=(const Flag&) = delete;
    } delivering(delivering_);
    // Long bursts are handed over in slices, so the window repaints meanwhile.
    QElapsedTimer slice;
    slice.start();
    TarvoRunState& s = *state_;
    for (;;) {
        StateReport report;
        int64_t skipped = 0;
        {
            const std::lock_guard<std::mutex> guard(s.reportLock);
            if (s.reports.empty()) {
                s.deliveryPosted = false;
                return;
            }
            // After 30 ms it reposts itself and returns with the rest still queued, letting the
            // event loop repaint between slices.
            if (slice.elapsed() > 30) {
                // deliveryPosted stays set: this delivery goes on later.
                PostToController(state_, [](TTarvoClass& c) { c.DeliverStateReports(); });
                return;
            }
            report = std::move(s.reports.front());
            s.reports.pop_front();
            // The skipped traces were the oldest: the notice goes where they were.
            if (report.kind == TARVO_MSG_TRACE || report.kind == TARVO_MSG_PROGRESS)
                skipped = std::exchange(s.skippedTraces, 0);
        }
        // Without a handler, reports are still drained and discarded.
        if (!OnState) continue;
        // A handler may ask to stop, never take back a stop already asked for.
        const auto deliver = [this](int32_t kind, int32_t value, const QString& text) {
            // The handler gets the current stop value. Only a nonzero result is stored, so setting
            // 0 cannot undo Stop.
            int32_t stop = StopFlag.load();
            OnState(kind, value, text, stop);
            if (stop != 0) StopFlag.store(stop);
        };
        if (skipped > 0)
            deliver(TARVO_MSG_TRACE, 0, QStringLiteral("(%1 trace messages skipped)").arg(skipped));
        // OnState is checked again because the notice's handler may have cleared it.
        if (OnState) deliver(report.kind, report.value, report.text);
    }
}

// The fields are bound to the state's members, so state_ must be declared before them: members
// initialise in declaration order.
TTarvoClass::TTarvoClass()
    : state_(std::make_shared<TarvoRunState>()), Driver(state_->Driver), Task(state_->Task),
      Symmetry(state_->Symmetry), FaceWalls(state_->FaceWalls), X(state_->X), Y(state_->Y),
      Z(state_->Z), GridSize(state_->GridSize), Walls(state_->Walls), Pressure(state_->Pressure),
      SPL(state_->SPL), Phase(state_->Phase), ImpedanceMagnitude(state_->ImpedanceMagnitude),
      ImpedancePhase(state_->ImpedancePhase), SettleChange(state_->SettleChange),
      BroadbandPlan(state_->BroadbandPlan), BroadbandPass(state_->BroadbandPass),
      BroadbandEnded(state_->BroadbandEnded), BroadbandSeconds(state_->BroadbandSeconds),
      ErrorText(state_->ErrorText), StopFlag(state_->StopFlag) {
    // target lets posted calls and HandOver reach this controller; the destructor nulls it.
    state_->target = this;
}

TTarvoClass::~TTarvoClass() {
    {
        // Unregistering first lets a later GetTarvoClass create a fresh controller.
        const std::lock_guard<std::mutex> guard(Slot().lock);
        if (Slot().controller == this) {
            Slot().controller = nullptr;
            Slot().state.reset();
        }
    }
    StopFlag.store(-1);
    {
        // From now on nothing is delivered here, and a worker waiting to hand a
        // frequency over stops waiting.
        const std::lock_guard<std::mutex> guard(state_->targetLock);
        state_->target = nullptr;
    }
    // A running worker gets 2 s to reach its next progress report and end.
    if (Engine != nullptr) Engine->wait(2000);
    {
        // A worker that did not end keeps its state and the library it runs
        // in, and releases the solver object itself when it ends.
        const std::lock_guard<std::mutex> guard(state_->targetLock);
        // The worker has not ended, so the solver and its delete function pass to it and run()
        // deletes the solver when it finishes. The library is not freed because the worker still
        // runs its code.
        if (state_->workerRunning) {
            state_->orphanedSolver = Solver;
            state_->orphanedSolverDelete = VordaDeleteProc();
            return;
        }
    }
    // This path runs only when no worker is running.
    if (Solver != nullptr && VordaDeleteProc() != nullptr) VordaDeleteProc()(Solver);
    Solver = nullptr;
    FreeTarvoLib();
}

// Unlike GetTarvoClass it never creates one, and returns null when none is registered.
TTarvoClass* TTarvoClass::Existing() {
    const std::lock_guard<std::mutex> guard(Slot().lock);
    return Slot().controller;
}

QString TTarvoClass::StateText() const {
    const std::lock_guard<std::mutex> guard(state_->stateLock);
    return state_->stateText;
}

void TTarvoClass::SetDimensions(int32_t x, int32_t y, int32_t z) {
    X = x;
    Y = y;
    Z = z;
    // Every call reallocates and zeroes all buffers, so walls and fields must be filled after
    // setting the dimensions.
    AllocateBuffers();
}

void TTarvoClass::AllocateBuffers() {
    // 64-bit arithmetic keeps X*Y*Z from overflowing: 2048^3 is about 8.6e9, beyond int32.
    const int64_t n = int64_t{X} * Y * Z;
    // The solver writes half-resolution SPL and phase (the switches are kept on,
    // see the worker), (X/2)(Y/2)(Z/2) floats; never fewer than N/8.
    const int64_t nh = std::max<int64_t>(int64_t{X / 2} * (Y / 2) * (Z / 2), (n + 7) / 8);
    try {
        // A negative size and an allocation failure both reach OnError instead of leaving this
        // method as an exception.
        if (n < 0 || X < 0 || Y < 0 || Z < 0) throw std::bad_alloc();
        Walls = ZeroBytes(n);
        Pressure = ZeroFloats(n);
        SPL = ZeroFloats(nh);
        Phase = ZeroFloats(nh);
    } catch (const std::exception& e) {
        DoError(QString::fromLocal8Bit(e.what()));
    }
}

void TTarvoClass::ApplyDriver() {
    if (Solver == nullptr) {
        DoError(QStringLiteral("Cannot Load Library"));
        return;
    }
    // Driver is passed to the solver first and its values sent afterwards, so whatever the first
    // call writes into it is what the solver receives.
    Solver->GetDriverDataFromTS(&Driver);
    const DriverParameters& d = Driver;
    Solver->SetDriverParameters(d.Re, d.Sd, d.Fs, d.Vas, d.Qes, d.Qms, d.Le, d.x1, d.x2, d.x3,
                                d.Mms, d.Cms, d.Rms, d.BL, d.Radius);
}

void TTarvoClass::CompleteDriver(DriverParameters* record) {
    if (Solver == nullptr) {
        DoError(QStringLiteral("Cannot Load Library"));
        return;
    }
    // A null record is ignored.
    if (record != nullptr) Solver->GetDriverDataFromTS(record);
}

void TTarvoClass::Start() {
    MainThreadCalls::Ensure();
    // The flag is cleared before any check, so a stop from an earlier run cannot end this one.
    StopFlag.store(0);
    if (Solver == nullptr) {
        DoError(QStringLiteral("Cannot Load Library"));
        // OnFinished still fires without a solver, so callers waiting for the end are released.
        // When a run is already going it does not; that engine's end will fire it.
        if (OnFinished) OnFinished();
        return;
    }
    if (Engine != nullptr) {
        DoError(QStringLiteral("A calculation is running already"));
        return;
    }
    try {
        auto* engine = new TTarvoEngine(state_, Solver);
        Engine = engine;
        {
            const std::lock_guard<std::mutex> guard(state_->targetLock);
            // workerRunning is set before the thread starts, so the destructor cannot miss a
            // worker about to run.
            state_->workerRunning = true;
        }
        // Both connections use queued delivery to the receivers' threads. EngineEnded runs on the
        // controller's thread and the engine object is deleted later.
        connect(engine, &QThread::finished, this, [this, engine] { EngineEnded(engine); });
        connect(engine, &QThread::finished, engine, &QObject::deleteLater);
        engine->start(QThread::HighPriority);
    } catch (const std::exception& e) {
        Engine = nullptr;
        {
            const std::lock_guard<std::mutex> guard(state_->targetLock);
            state_->workerRunning = false;
        }
        DoError(QString::fromLocal8Bit(e.what()));
    }
}

void TTarvoClass::EngineEnded(TTarvoEngine* engine) {
    // Only the engine being tracked clears the pointer.
    if (Engine == engine) Engine = nullptr;
    if (OnFinished) OnFinished();
}

void TTarvoClass::Stop() {
    // This only sets the flag. Per-frequency runs see it between frequencies; broadband runs see
    // it through the delivery callback's return value.
    StopFlag.store(-1);
}

bool TTarvoClass::SetThreads(int32_t threads) {
    const VordaSetThreadsFn set = VordaSetThreadsProc();
    // Threads can change only between runs; true only when the library call returns 0.
    if (Running() || Solver == nullptr || set == nullptr) return false;
    return set(threads, Solver) == 0;
}

void TTarvoClass::DoError(const QString& text) {
    if (OnError) OnError(text);
}

TTarvoClass* GetTarvoClass() {
    ControllerSlot& slot = Slot();
    {
        const std::lock_guard<std::mutex> guard(slot.lock);
        if (slot.controller != nullptr) return slot.controller;
    }
    // The controller is returned even when loading fails. Solver then stays null and Start,
    // ApplyDriver and CompleteDriver report "Cannot Load Library".
    MainThreadCalls::Ensure();
    auto* controller = new TTarvoClass();
    // Destroyed with the application at the end of the program.
    if (QCoreApplication::instance() != nullptr)
        controller->setParent(QCoreApplication::instance());
    {
        const std::lock_guard<std::mutex> guard(slot.lock);
        slot.controller = controller;
        slot.state = controller->state_;
    }
    bool loaded = false;
    try {
        loaded = LoadTarvoLib();
    } catch (const TarvoLibBroken& e) {
        controller->DoError(QString::fromStdString(e.what()));
    }
    if (loaded) {
        controller->Solver = VordaCreateProc()();
        // The zero-initialised buffer keeps the text terminated if the library writes less than
        // its size.
        char version[1025] = {};
        int32_t a = 0, b = 0, c = 0;
        VordaVersionProc()(version, &a, &b, &c);
        controller->VersionText = QString::fromLatin1(version);
        // The state callback is registered only when a solver object was created.
        if (controller->Solver != nullptr) controller->Solver->SetOnChangeState(TarvoStateCallback);
    } else {
        controller->DoError(QStringLiteral("Cannot Load Library"));
    }
    return controller;
}

void DestroyTarvoClass() {
    TTarvoClass* controller = TTarvoClass::Existing();
    // When no controller is registered this deletes null, which does nothing.
    delete controller;
}

TTarvoEngine::TTarvoEngine(std::shared_ptr<TarvoRunState> state, iVorda* solver)
    : state_(std::move(state)), solver_(solver) {}

void TTarvoEngine::Fail(const QString& text, int32_t code) {
    // The call's name alone does not tell the user which value to mend; the
    // solver's own text does.
    char reason[1025] = {};
    solver_->GetErrorText(reason);
    const QString solverReason = SolverText(reason).trimmed();
    // Example: "Init Call Error: <solver text>". If the solver says nothing or "No errors", only
    // the call's name is kept.
    state_->ErrorText = solverReason.isEmpty() || solverReason == QLatin1String("No errors")
                            ? text
                            : text + QStringLiteral(": ") + solverReason;
    (void)code; // the code of the failed call; the message names the call
    // Fail runs on the worker, so the error handler is posted to the application thread.
    PostToController(state_, [](TTarvoClass& c) { c.DoError(c.ErrorText); });
}

void TTarvoEngine::HandOver() {
    // Without an application nothing is handed over and the worker goes on.
    if (QCoreApplication::instance() == nullptr) return;
    // The window takes the fields on its thread while this one waits, so the
    // buffers need no lock. The wait gives up when the controller goes away.
    struct Call {
        std::mutex lock;
        std::condition_variable doneChanged;
        bool done = false;
        std::exception_ptr failure;
    };
    // The record is shared, so the posted call can still signal it after HandOver has given up
    // waiting.
    auto call = std::make_shared<Call>();
    const std::shared_ptr<TarvoRunState> state = state_;
    MainThreadCalls::Post([state, call]() {
        TTarvoClass* target = Target(*state);
        std::exception_ptr failure;
        try {
            if (target != nullptr && target->OnFrequencyComputed) target->OnFrequencyComputed();
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> guard(call->lock);
        call->failure = failure;
        call->done = true;
        call->doneChanged.notify_one();
    });
    std::unique_lock<std::mutex> guard(call->lock);
    // It wakes every 50 ms to see whether the controller has gone, and then stops the run instead
    // of waiting forever.
    while (!call->doneChanged.wait_for(guard, std::chrono::milliseconds(50),
                                       [&call] { return call->done; })) {
        if (Target(*state) == nullptr) {
            state->StopFlag.store(-1); // nobody takes the results any more
            return;
        }
    }
    // An exception from OnFrequencyComputed is raised again on the worker. In broadband mode
    // DeliverBroadband catches it; otherwise it reaches run()'s handler.
    if (call->failure) std::rethrow_exception(call->failure);
}

// Each full cell copies half cell (i/2, j/2, k/2), clamped to the last half index for odd sizes.
// For X = 5, H1 = 2 and i = 4 reads half row min(2, 1) = 1. Layout is x, y, z with z fastest.
void ExpandHalfPressure(const float* half, int32_t X, int32_t Y, int32_t Z, float* full) {
    const int32_t H1 = X / 2, H2 = Y / 2, H3 = Z / 2;
    for (int32_t i = 0; i < X; ++i)
        for (int32_t j = 0; j < Y; ++j) {
            float* row = full + (static_cast<std::size_t>(i) * Y + j) * Z;
            const float* from = half + (static_cast<std::size_t>(std::min(i / 2, H1 - 1)) * H2 +
                                        static_cast<std::size_t>(std::min(j / 2, H2 - 1))) *
                                           H3;
            for (int32_t k = 0; k < Z; ++k) row[k] = from[std::min(k / 2, H3 - 1)];
        }
}

int32_t TARVO_CALL TTarvoEngine::DeliverBroadband(void* user, int32_t, float frequency,
                                                  const float* pressure, const float* spl,
                                                  const float* phase, float magnitude,
                                                  float angle) {
    // This is the solver's broadband callback: it copies the half fields, expands the pressure,
    // sets frequency and impedance, then hands over. Returning 1 asks the solver to end.
    auto* engine = static_cast<TTarvoEngine*>(user);
    TarvoRunState& s = *engine->state_;
    try {
        const auto nh = static_cast<std::size_t>(s.X / 2) * (s.Y / 2) * (s.Z / 2);
        std::copy(spl, spl + nh, s.SPL.begin());
        std::copy(phase, phase + nh, s.Phase.begin());
        ExpandHalfPressure(pressure, s.X, s.Y, s.Z, s.Pressure.data());
        s.Task.frequency = frequency;
        s.ImpedanceMagnitude = magnitude;
        s.ImpedancePhase = angle;
        engine->HandOver();
    } catch (...) {
        // Not through the solver: raised again once it has returned.
        engine->deliveryFailure_ = std::current_exception();
        return 1;
    }
    return s.StopFlag.load() != 0 ? 1 : 0;
}

bool TTarvoEngine::RunBroadband() {
    TarvoRunState& s = *state_;
    const VordaStartBroadbandFn startBroadband = VordaStartBroadbandProc();
    if (startBroadband == nullptr) {
        Fail(QStringLiteral("This solver library has no broadband mode"), -1);
        return false;
    }
    const ::Task& t = s.Task;
    // The down-sample switches stay on, as in the per-frequency loop, because the buffers are
    // half-resolution.
    const uint32_t switches = uint32_t{t.compensate_phase} | 0xFF00u | 0xFF0000u;
    // The plan is copied, so changes made through the controller during a handover do not affect
    // this loop.
    const std::vector<float> plan = s.BroadbandPlan;
    // A pass of 0 means the whole plan at once. A plan of 10 with pass 4 runs counts 4, 4 and 2
    // from indices 0, 4 and 8.
    const std::size_t pass = s.BroadbandPass > 0 ? s.BroadbandPass : plan.size();
    for (std::size_t first = 0; first < plan.size() && s.StopFlag.load() == 0; first += pass) {
        int32_t last = solver_->ResetSolver();
        if (last != 0) {
            Fail(QStringLiteral("ResetSolver Call Error"), last);
            return false;
        }
        solver_->SetTask(t.time_start, t.time_stop, plan[first], t.Eo, t.Rg, t.trace,
                         t.progress_step, switches);
        const auto count = static_cast<int32_t>(std::min(pass, plan.size() - first));
        int32_t ended = 0;
        float seconds = 0;
        last = startBroadband(plan.data() + first, count, 0, &DeliverBroadband, this, &ended,
                              &seconds, solver_);
        // The stored exception is raised now that the library has returned.
        if (deliveryFailure_) std::rethrow_exception(std::exchange(deliveryFailure_, nullptr));
        if (last != 0) {
            Fail(QStringLiteral("StartBroadband Call Error"), last);
            return false;
        }
        // BroadbandEnded keeps the largest value over the passes, while the seconds add up.
        s.BroadbandEnded = std::max(s.BroadbandEnded, ended);
        s.BroadbandSeconds += seconds;
    }
    return true;
}

bool TTarvoEngine::ApplyFaceWalls() {
    const std::array<float, 6>& faces = state_->FaceWalls;
    // A nonzero value on any face means at least one reflecting face is requested.
    const bool walls = std::any_of(faces.begin(), faces.end(), [](float r) { return r != 0; });
    const VordaSetFaceWallsFn set = VordaSetFaceWallsProc();
    if (set == nullptr) {
        // An older library: absorbing faces are all it knows.
        if (!walls) return true;
        state_->ErrorText = QStringLiteral("The solver library cannot make the room's faces "
                                           "reflect (it lacks VordaSetFaceWalls)");
        PostToController(state_, [](TTarvoClass& c) { c.DoError(c.ErrorText); });
        return false;
    }
    // Always set: the solver object keeps the faces of its previous run.
    if (set(faces.data(), solver_) != 0) {
        state_->ErrorText = QStringLiteral("SetFaceWalls Call Error: a face's value is outside "
                                           "0 to 1");
        PostToController(state_, [](TTarvoClass& c) { c.DoError(c.ErrorText); });
        return false;
    }
    return true;
}

void TTarvoEngine::run() {
    TarvoRunState& s = *state_;
    // Reports made from this thread go to this run's state even if the controller is replaced.
    tWorkerState = state_;
    SolverRunning.store(true);
    int32_t last = 0;
    try {
        last = solver_->Init(s.X, s.Y, s.Z, s.GridSize, s.Driver.Radius);
        if (last != 0) {
            Fail(QStringLiteral("Init Call Error"), last);
        } else {
            solver_->SetWalls(s.Walls.data());
            // Side reflections are zeroed here; faces come only from ApplyFaceWalls.
            solver_->SetSideWallReflection(0, 0, 0, 0, 0, 0);
            solver_->SetSymmetry(s.Symmetry ? 0xFFFFFFFFu : 0u);
            const bool faces = ApplyFaceWalls();
            s.BroadbandEnded = 0;
            s.BroadbandSeconds = 0;
            // A non-empty broadband plan means a single broadband run, and the loop below is
            // skipped.
            if (faces && !s.BroadbandPlan.empty()) RunBroadband();
            // Each pass uses s.Task as it stands after the previous HandOver, so the next
            // frequency is whatever the application thread set meanwhile. The loop ends only on
            // the stop flag or a failed call.
            while (faces && s.BroadbandPlan.empty() && s.StopFlag.load() == 0) {
                last = solver_->ResetSolver();
                if (last != 0) {
                    Fail(QStringLiteral("ResetSolver Call Error"), last);
                    break;
                }
                const ::Task& t = s.Task;
                // The SPL and phase buffers hold half-resolution fields: the two
                // down-sample switches stay on whatever the job says.
                const uint32_t switches = uint32_t{t.compensate_phase} | 0xFF00u | 0xFF0000u;
                solver_->SetTask(t.time_start, t.time_stop, t.frequency, t.Eo, t.Rg, t.trace,
                                 t.progress_step, switches);
                last = solver_->StartSimulation(s.Pressure.data(), s.SPL.data(), s.Phase.data());
                if (last != 0) {
                    Fail(QStringLiteral("StartSimulation Call Error"), last);
                    break;
                }
                solver_->GetImpedance(&s.ImpedanceMagnitude, &s.ImpedancePhase);
                s.SettleChange = SettleChangeOf(solver_);
                HandOver();
            }
        }
    } catch (const std::exception& e) {
        char text[1025] = {};
        solver_->GetErrorText(text);
        // The message joins the exception's text and the solver's own text in quotes.
        state_->ErrorText = QString::fromLocal8Bit(e.what()) + QStringLiteral(" \"") +
                            SolverText(text) + QStringLiteral("\"");
        PostToController(state_, [](TTarvoClass& c) { c.DoError(c.ErrorText); });
    }
    // The solver is deinitialised after success, failure or exception alike.
    solver_->deInit();
    iVorda* orphan = nullptr;
    void(TARVO_CALL * orphanDelete)(iVorda*) = nullptr;
    {
        // Clearing workerRunning under targetLock means the destructor sees either a running
        // worker, and hands the solver over, or a finished one.
        const std::lock_guard<std::mutex> guard(s.targetLock);
        s.workerRunning = false;
        orphan = std::exchange(s.orphanedSolver, nullptr);
        orphanDelete = s.orphanedSolverDelete;
    }
    // The solver is deleted here only when the controller was destroyed during the run.
    if (orphan != nullptr && orphanDelete != nullptr) orphanDelete(orphan);
    tWorkerState.reset();
    // The flag is cleared last, after all use of the solver.
    SolverRunning.store(false);
}

} // namespace aurivo
