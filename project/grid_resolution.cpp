/*
 * Estimates how well the grid resolves the project's frequency plan. A wavelength is kSoundSpeed /
 * f metres, so cells per wavelength is that length divided by GridSize. ResolutionText turns the
 * result into a warning or a refusal.
 */
#include "grid_resolution.h"

#include "number_format.h"
#include "tarvo_project.h"

namespace aurivo {

namespace {
// The solver's speed of sound, m/s.
constexpr double kSoundSpeed = 340.0;
} // namespace

GridResolution PlanResolution(const TTarvoProject& p) {
    GridResolution r;
    const std::vector<float> plan =
        FrequencyPlan(p.FreqMin, p.FreqMax, p.FreqStep, kMaxPlanFrequencies);
    // A default result with every field 0 is returned for an empty plan or a GridSize that is
    // zero, negative or NaN. ResolutionText then stays silent because highest is 0.
    if (plan.empty() || !(p.GridSize > 0)) return r;
    r.highest = plan.back();
    // For example, 0.01 m cells at 1700 Hz give 340 / (1700 × 0.01) = 20 cells.
    r.cellsPerWavelength = kSoundSpeed / (double(r.highest) * double(p.GridSize));
    // This does not depend on the plan: 0.01 m cells give 340 / (10 × 0.01) = 3400 Hz.
    r.reliableUpTo = kSoundSpeed / (kReliableCellsPerWavelength * double(p.GridSize));
    return r;
}

std::string ResolutionText(const GridResolution& r, const std::string& howToForce) {
    if (!r.Unreliable() || r.highest <= 0) return {};
    std::string text = "The grid has ";
    text += FormatFixed(r.cellsPerWavelength, 1);
    text += " cells per wavelength at ";
    text += FormatFixed(r.highest, 1);
    text += " Hz, the plan's highest frequency: results above ";
    text += FormatFixed(r.reliableUpTo, 1);
    text += " Hz (10 cells per wavelength) are unreliable";
    if (!r.TooCoarse()) return text;
    text += ". Below 4 cells per wavelength the run is refused: make the cells smaller "
            "(GridSize) or end the plan lower";
    text += howToForce;
    return text;
}

} // namespace aurivo
