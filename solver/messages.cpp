/*
 * Formats state messages into a buffer the caller supplies and hands them, with the operation's
 * stop byte, to its callback, if one is set. It also pauses after check messages unless an
 * environment switch, read once per process, says to skip.
 */
#include "messages.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tarvo {

void Reporter::send(int32_t kind, int32_t value, char* text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Longer output is cut to TARVO_TEXT_SIZE - 1 characters plus the NUL.
    std::vsnprintf(text, TARVO_TEXT_SIZE, format, args);
    va_end(args);
    sendText(kind, value, text);
}

void Reporter::sendText(int32_t kind, int32_t value, const char* text) {
    if (callback_ == nullptr) return;
    callback_(&value, &kind, text, stop_);
}

void PauseAfterMessage(int milliseconds) {
    static const bool skip = [] {
        const char* v = std::getenv("TARVO_SKIP_PAUSES");
        return v != nullptr && std::strcmp(v, "1") == 0;
    }();
    if (!skip) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace tarvo
