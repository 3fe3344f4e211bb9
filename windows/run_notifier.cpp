/*
 * Gives the one shared run notifier and tells whether any calculation is still running.
 */
#include "run_notifier.h"

#include "tarvo_class.h"

namespace aurivo {

RunNotifier& RunNotifier::Instance() {
    static RunNotifier notifier;
    return notifier;
}

bool RunInProgress() {
    // The controller's own flag covers the moment before the worker sets this one.
    if (SolverRunning.load()) return true;
    const TTarvoClass* controller = TTarvoClass::Existing();
    return controller != nullptr && controller->Running();
}

} // namespace aurivo
