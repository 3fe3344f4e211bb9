// What the stored impedance and microphone phase say beyond themselves: the
// diaphragm's peak excursion for the job's drive and the group delay at the
// microphone.
#pragma once

#include "tarvo.h"

#include <vector>

namespace aurivo {

// Peak diaphragm excursion (m) at `frequency` (Hz) for the job's drive, from
// the driver's impedance there (|Z| ohm, arg Z degrees). The run drives the
// generator with E = 1.41 Eo through Rg, so I = E / (Z + Rg); the motional
// voltage is what the electrical impedance Ze = Re + jwLe leaves of it,
// Bl u = E - (Rg + Ze) I, and the excursion is x = |u| / w. 0 for a driver
// without Bl or a frequency of 0.
double PeakExcursion(const DriverParameters& driver, const Task& job, double frequency,
                     double zMagnitude, double zPhaseDegrees);

// phaseDegrees moved by whole turns to lie within half a turn of
// previousDegrees: a response's phase read in order of rising frequency
// without the jumps of its stored range (-180, 180].
double UnwrappedPhase(double previousDegrees, double phaseDegrees);

// Group delay (s) -d(phase)/d(omega) of a response given by rising
// frequencies (Hz) and phases (degrees), the phase unwrapped first; central
// differences inside, one-sided at the ends. Empty for fewer than two points.
std::vector<double> GroupDelay(const std::vector<double>& frequencies,
                               const std::vector<double>& phasesDegrees);

} // namespace aurivo
