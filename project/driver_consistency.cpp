/*
 * Completes a partly given driver. DriverValuesGiven records which known driver keys a change set,
 * with no duplicates, and CompleteDriver reads it in three steps: it fills Sd from R, then fills
 * Fs, Vas, Qes and Qms from the mechanical values when only those were given, and finally lets the
 * caller's deriveFromTS compute Mms, Cms, Rms, BL and R and compares each given one with what the
 * others imply. The derived keys come back in a fixed order. A disagreement over the tolerance
 * raises Error after the driver has already been rewritten in part.
 */
#include "driver_consistency.h"

#include "number_format.h"
#include "project_types.h"

#include <algorithm>
#include <cmath>

namespace aurivo {

namespace {

// The solver's own constants (1000 rho c^2 in Pa per litre, and its pi).
constexpr double kRhoC2Litre = 145656000.0;
constexpr double kPi = 3.1415925;
// Relative tolerance: a given derived value is kept when it lies within 1 % of the implied one.
// For example, Mms given as 10.05 against 10.0 implied passes (0.05 <= 0.1), while 10.2 is
// refused.
constexpr double kTolerance = 0.01;

// Keys that AddThieleSmall adds; together with kMechanical and driver.R they are the only keys
// Known accepts.
constexpr const char* kThieleSmall[] = {"driver.Re",  "driver.Sd",  "driver.Fs", "driver.Vas",
                                        "driver.Qes", "driver.Qms", "driver.Le"};
constexpr const char* kMechanical[] = {"driver.Mms", "driver.Cms", "driver.Rms", "driver.BL"};

// A derived quantity: its key, the DriverParameters member that holds it (a pointer to member, so
// one loop can read and write each one), and the text naming its sources.
struct DerivedField {
    const char* key;
    float DriverParameters::*field;
    const char* from; // what implies it, for a refusal
};

// Walked in this order both for the copy-back and for the check, so disagreements are listed as
// Mms, Cms, Rms, BL, then R.
constexpr DerivedField kDerived[] = {
    {"driver.Mms", &DriverParameters::Mms, "Fs, Vas and Sd"},
    {"driver.Cms", &DriverParameters::Cms, "Vas and Sd"},
    {"driver.Rms", &DriverParameters::Rms, "Fs, Vas, Qms and Sd"},
    {"driver.BL", &DriverParameters::BL, "Fs, Vas, Qes, Re and Sd"},
    {"driver.R", &DriverParameters::Radius, "Sd"},
};

// Accepts only the seven Thiele-Small keys, the four mechanical keys and driver.R; any other key
// passed to Add is not recorded.
bool Known(std::string_view key) {
    if (key == "driver.R") return true;
    for (const char* name : kThieleSmall)
        if (key == name) return true;
    for (const char* name : kMechanical)
        if (key == name) return true;
    return false;
}

// Fs, Vas, Qms and Qes from the moving mass, compliance, losses and motor.
void ThieleSmallFromMechanical(DriverParameters& d) {
    // Omega is the resonance in rad/s. The function reads Mms, Cms, Sd, Rms, Re and BL as they
    // stand in d, so the caller must first fill in those that were not given.
    const double mms = d.Mms, cms = d.Cms, sd = d.Sd;
    const double omega = 1.0 / std::sqrt(mms * cms);
    d.Fs = float(omega / (2 * kPi));
    d.Vas = float(kRhoC2Litre * sd * sd * cms);
    d.Qms = float(omega * mms / double(d.Rms));
    d.Qes = float(omega * mms * double(d.Re) / (double(d.BL) * double(d.BL)));
}

} // namespace

void DriverValuesGiven::Add(std::string_view key) {
    // Keeping keys unique means Has and ChangesDerivation see each key at most once.
    if (Known(key) && !Has(key)) keys_.emplace_back(key);
}

void DriverValuesGiven::AddThieleSmall() {
    for (const char* name : kThieleSmall) Add(name);
}

bool DriverValuesGiven::Has(std::string_view key) const {
    return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

bool DriverValuesGiven::ChangesDerivation() const {
    // Any recorded key except Le counts: Fs alone or Mms alone gives true, and Le alone gives
    // false.
    return std::any_of(keys_.begin(), keys_.end(),
                       [](const std::string& key) { return key != "driver.Le"; });
}

std::vector<std::string>
CompleteDriver(DriverParameters& d, const DriverValuesGiven& given,
               const std::function<void(DriverParameters&)>& deriveFromTS) {
    // Keys are collected here as they are derived and put in a fixed order at the end.
    std::vector<std::string> derived;
    // R is divided by 100 before squaring, so R = 5 gives Sd = pi * 0.0025. A given Sd wins over
    // R, and R is then checked against that Sd below.
    if (given.Has("driver.R") && !given.Has("driver.Sd")) {
        d.Sd = float(kPi * std::pow(double(d.Radius) / 100.0, 2));
        derived.emplace_back("driver.Sd");
    }
    // Only Fs, Vas, Qes and Qms count here; a given Re, Sd or Le does not block the mechanical
    // path.
    const bool thieleSmallGiven = given.Has("driver.Fs") || given.Has("driver.Vas") ||
                                  given.Has("driver.Qes") || given.Has("driver.Qms");
    const bool mechanicalGiven = std::any_of(std::begin(kMechanical), std::end(kMechanical),
                                             [&](const char* key) { return given.Has(key); });
    // Mechanical path. If only Mms and Cms are given, Rms and BL are first taken from what the
    // current Thiele-Small values imply. Then Fs, Vas, Qms and Qes are recomputed from the full
    // mechanical set.
    if (mechanicalGiven && !thieleSmallGiven) {
        // The values not given follow the Thiele-Small values as they stand,
        // not the stored ones (the project file rounds them).
        DriverParameters current = d;
        deriveFromTS(current);
        // Radius is skipped because it is not an input of ThieleSmallFromMechanical.
        for (const DerivedField& f : kDerived)
            if (!given.Has(f.key) && f.field != &DriverParameters::Radius)
                d.*f.field = current.*f.field;
        ThieleSmallFromMechanical(d);
        for (const char* key : {"driver.Fs", "driver.Vas", "driver.Qes", "driver.Qms"})
            derived.emplace_back(key);
    }
    // A snapshot taken before deriveFromTS overwrites the derived fields, so each given value can
    // be compared with what the others imply.
    const DriverParameters asGiven = d;
    deriveFromTS(d);
    std::string disagreements;
    for (const DerivedField& f : kDerived) {
        const double implied = d.*f.field;
        // Every derived field is checked, given or not, before any comparison is made.
        if (!std::isfinite(implied))
            throw Error("These Thiele-Small values give no driver (a derived value is not "
                        "finite): check Fs, Vas, Qes and Qms");
        if (!given.Has(f.key)) {
            derived.emplace_back(f.key);
            continue;
        }
        const double value = asGiven.*f.field;
        // Within tolerance the given figure replaces the implied one, so the driver keeps the
        // value it was given.
        if (std::fabs(value - implied) <= kTolerance * std::fabs(implied)) {
            d.*f.field = asGiven.*f.field;
            continue;
        }
        // All disagreeing fields are collected, separated by "; ", so one error names every one of
        // them.
        disagreements += disagreements.empty() ? "" : "; ";
        disagreements += f.key;
        disagreements += '=';
        disagreements += FormatGeneral(value, 6);
        disagreements += " where ";
        disagreements += f.from;
        disagreements += " give ";
        disagreements += FormatGeneral(implied, 6);
    }
    if (!disagreements.empty()) {
        std::string text = "The driver's values disagree by more than 1 %: ";
        text += disagreements;
        text += ". Nothing was set: leave out the values derived from the others (Mms, Cms, "
                "Rms, BL, R) to have them derived, or give values that agree";
        throw Error(text);
    }
    // Filtering a fixed list returns the keys in that order and each at most once.
    std::vector<std::string> ordered;
    for (const char* key : {"driver.Sd", "driver.Fs", "driver.Vas", "driver.Qes", "driver.Qms",
                            "driver.Mms", "driver.Cms", "driver.Rms", "driver.BL", "driver.R"})
        if (std::find(derived.begin(), derived.end(), key) != derived.end())
            ordered.emplace_back(key);
    return ordered;
}

} // namespace aurivo
