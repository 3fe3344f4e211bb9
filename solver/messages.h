// Formatting and delivery of the state messages, and the pauses that follow
// some of them so a watching user interface can show them.
#pragma once

#include "tarvo.h"

#include <cstdint>

namespace tarvo {

// Sends printf-formatted messages (at most 199 characters) through the state
// callback of one operation; the stop byte belongs to that operation.
class Reporter {
public:
    Reporter(OnChangeState callback, uint8_t* stop) : callback_(callback), stop_(stop) {}

    // Formats into text (TARVO_TEXT_SIZE bytes) and sends it.
    void send(int32_t kind, int32_t value, char* text, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    // Sends a ready text.
    void sendText(int32_t kind, int32_t value, const char* text);

    [[nodiscard]] bool stopRequested() const { return *stop_ != 0; }

private:
    OnChangeState callback_;
    uint8_t* stop_;
};

// Pause after a check message; skipped when TARVO_SKIP_PAUSES=1 was set when the
// library first looked (once per process).
void PauseAfterMessage(int milliseconds);

} // namespace tarvo
