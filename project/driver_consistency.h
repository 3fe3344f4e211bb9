// A driver given partly, as a datasheet gives it: the values not given are
// derived from those given, and given values that contradict each other are
// refused, so a project never holds a driver whose Fs, Mms and Cms disagree.
#pragma once

#include "tarvo.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace aurivo {

// The driver values a change gave, by their key names ("driver.Fs", ...).
class DriverValuesGiven {
public:
    void Add(std::string_view key); // other keys are ignored
    void AddThieleSmall();          // Re, Sd, Fs, Vas, Qes, Qms and Le (a database driver)
    bool Has(std::string_view key) const;
    // True when a value the others are derived from, or derived, was given
    // (the position and Le alone derive nothing).
    bool ChangesDerivation() const;

private:
    std::vector<std::string> keys_;
};

// Completes `driver` after a change that gave `given`:
// - R given without Sd gives Sd = pi R^2;
// - Mms, Cms, Rms or BL given without any of Fs, Vas, Qes, Qms gives those
//   (Fs = 1 / (2 pi sqrt(Mms Cms)), Vas = rho c^2 Sd^2 Cms, Qms = 2 pi Fs Mms / Rms,
//   Qes = 2 pi Fs Mms Re / BL^2);
// - then Mms, Cms, Rms, BL and R follow from the Thiele-Small values through
//   `deriveFromTS` (the solver's own rule); a given one keeps its value when it
//   is within 1 % of what they imply.
// Raises aurivo::Error naming every given value that is further off and what
// the others imply; `driver` is then unusable (the caller restores it).
// Returns the keys derived, in key order.
std::vector<std::string> CompleteDriver(DriverParameters& driver, const DriverValuesGiven& given,
                                        const std::function<void(DriverParameters&)>& deriveFromTS);

} // namespace aurivo
