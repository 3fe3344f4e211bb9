// Whether a run's results had settled: a frequency whose driver impedance
// still changed over its last period is the start of a transient, not the
// steady state the designer reads it as.
#pragma once

#include <string>

namespace aurivo {

class TTarvoProject;

// One line for after a run, or empty when every measured result settled:
// "7 of 26 frequencies had not settled (below 48.0 Hz): lengthen the window
// to 0.3 s or use Broadband".
std::string SettleSummary(const TTarvoProject& project);

} // namespace aurivo
