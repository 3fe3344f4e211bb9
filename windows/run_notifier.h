// Tells every project window when a calculation starts and ends: the run
// controller is shared, and windows that did not press Calc still have to
// lock and unlock their buttons.
#pragma once

#include <QObject>

namespace aurivo {

class RunNotifier : public QObject {
    Q_OBJECT

public:
    static RunNotifier& Instance();

    void NotifyStarted() { emit runStarted(); }
    void NotifyFinished() { emit runFinished(); }

signals:
    void runStarted();
    void runFinished();

private:
    RunNotifier() = default;
};

// True while a worker runs or has been started and not yet reported its end
// (the worker sets SolverRunning itself, a moment after Start).
bool RunInProgress();

} // namespace aurivo
