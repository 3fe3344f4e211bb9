// Whether the grid resolves the plan's frequencies: the air's update loses
// accuracy (numerical dispersion) when a wavelength spans few cells, and the
// results above that point look like any others.
#pragma once

#include <string>

namespace aurivo {

class TTarvoProject;

// Below this many cells per wavelength results are unreliable; below the
// second a run is refused unless forced.
inline constexpr double kReliableCellsPerWavelength = 10;
inline constexpr double kLeastCellsPerWavelength = 4;

struct GridResolution {
    float highest = 0;             // the plan's highest frequency, Hz
    double cellsPerWavelength = 0; // at that frequency
    double reliableUpTo = 0;       // Hz, where a wavelength spans 10 cells
    bool Unreliable() const { return cellsPerWavelength < kReliableCellsPerWavelength; }
    bool TooCoarse() const { return cellsPerWavelength < kLeastCellsPerWavelength; }
};

// For a project whose plan checks out (PlanProblem is empty).
GridResolution PlanResolution(const TTarvoProject& project);

// What to tell the user before a run, or empty when the grid resolves the
// plan: the cells per wavelength at the highest frequency and the frequency
// above which results are unreliable; for a grid too coarse to run, the
// refusal, ending with `howToForce` (", or run it anyway with --force").
std::string ResolutionText(const GridResolution& resolution, const std::string& howToForce);

} // namespace aurivo
