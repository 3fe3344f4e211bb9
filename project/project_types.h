// Types shared by the project model, its results and its enclosure.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace aurivo {

// An error raised to the caller of a model operation; its text is for the user.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How long operations of the model talk to their owner. Unbound members are
// simply not called.
struct ProjectHooks {
    std::function<void(const std::string&)>
        trace; // informative text (read/write problems that do not stop)
    std::function<void(const std::string&)> error; // error text for the user
    std::function<void(int percent)> progress;     // progress of long operations
    std::function<void()> processEvents;           // let pending window messages run

    void Trace(const std::string& text) const {
        if (trace) trace(text);
    }
    void Fail(const std::string& text) const {
        if (error) error(text);
    }
    void Progress(int percent) const {
        if (progress) progress(percent);
    }
    void ProcessEvents() const {
        if (processEvents) processEvents();
    }
};

} // namespace aurivo
