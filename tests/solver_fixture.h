// Shared helpers of the solver tests: a callback that records every message.
#pragma once

#include "tarvo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::testing {

struct Message {
    int32_t kind;
    int32_t value;
    std::string text;
};

// Messages recorded by RecordingCallback since the last Clear(). One recorder
// per process: the callback type carries no user pointer.
struct Recorder {
    std::vector<Message> messages;
    uint8_t stop_at_progress = 0; // answer stop to PROGRESS messages when set
    void Clear() { messages.clear(); }
    [[nodiscard]] std::vector<Message> OfKind(int32_t kind) const;
};

Recorder& TheRecorder();
void RecordingCallback(int32_t* value, int32_t* kind, const char* text, uint8_t* stop);

} // namespace tarvo::testing
