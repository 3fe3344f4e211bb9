/*
 * Holds the single process-wide message recorder and the solver callback that fills it; tests
 * clear it, run the solver, then filter messages by kind.
 */
#include "solver_fixture.h"

namespace tarvo::testing {

std::vector<Message> Recorder::OfKind(int32_t kind) const {
    std::vector<Message> out;
    for (const Message& m : messages)
        if (m.kind == kind) out.push_back(m);
    return out;
}

Recorder& TheRecorder() {
    static Recorder recorder;
    return recorder;
}

void RecordingCallback(int32_t* value, int32_t* kind, const char* text, uint8_t* stop) {
    Recorder& r = TheRecorder();
    r.messages.push_back({*kind, *value, text});
    // Stop is only ever set here, and only for progress messages.
    if (*kind == TARVO_MSG_PROGRESS && r.stop_at_progress) *stop = 1;
}

} // namespace tarvo::testing
