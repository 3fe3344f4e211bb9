// The response on a horizontal and a vertical circle around the driver, from
// the stored half-resolution SPL and phase fields of each result, and its
// export as a polar set of FRD files.
//
// Geometry: the driver's disc lies in the plane x = Xd and faces the side of
// the microphone (-x when the microphone is in that plane, as the program
// places it). 0 degrees is on axis, in front; horizontal angles grow towards
// +y, vertical ones towards +z (up). The horizontal circle lies in the plane
// of the axis and y, the vertical one in that of the axis and z.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace aurivo {

class TTarvoProject;

enum class PolarPlane { Horizontal, Vertical };

struct PolarOptions {
    double radius = 0; // m; 0: the largest circle that fits the grid
    bool centreSet = false;
    std::array<double, 3> centre{}; // full-grid cells; default: the driver
    double step = 5;                // degrees, 0.5 to 90
};

// The half-resolution SPL (dB) and phase (degrees) fields of one result:
// value (i, j, k) at (i * ny + j) * nz + k stands for full cell
// (factor i, factor j, factor k). A symmetric grid holds valid cells only up
// to its mirror plane y = mirrorY; points beyond are read mirrored.
struct HalfFields {
    int32_t nx = 0, ny = 0, nz = 0, factor = 2;
    const float* spl = nullptr;
    const float* phase = nullptr;
    bool mirrored = false;
    double mirrorY = 0;
};

// SPL and phase at a full-grid point by trilinear interpolation between the
// eight half cells around it. The interpolation runs on the complex pressure
// (magnitude from the SPL, the phase), not on dB and degrees: between cells
// of opposite phase that gives the null that is there, and no wrap of the
// phase at +-180 degrees can bend it. False outside the half grid.
bool SampleHalfFields(const HalfFields& f, double x, double y, double z, float& spl, float& phase);

struct PolarPoint {
    PolarPlane plane;
    double angle;   // degrees
    double x, y, z; // full-grid cells
};

// Where the circles lie and which of their points can be read.
struct PolarLayout {
    double radius = 0; // cells
    std::array<double, 3> centre{};
    int facing = -1;                // direction of the axis along x
    std::vector<PolarPoint> points; // readable, by plane then rising angle
    // Why points were left out (outside the grid, inside walls or a closed
    // cavity of the enclosure), one line per reason and plane.
    std::vector<std::string> skipped;
};

// The grid and what lies in it, for the layout.
struct PolarGrid {
    int32_t X = 0, Y = 0, Z = 0; // full grid
    int32_t factor = 2;
    std::array<int32_t, 3> driver{};
    int facing = -1;
    bool symmetric = false;
    std::vector<uint8_t> walls; // X * Y * Z, or empty for none
};

// The circles' points; raises aurivo::Error for a bad step or radius, or when
// no point at all can be read.
PolarLayout LayoutCircles(const PolarGrid& grid, double gridSize, const PolarOptions& options);

// Marks with 1 every cell that air from the grid's border cannot reach
// (walls and the closed cavities they make), 0 the others.
std::vector<uint8_t> EnclosedCells(const std::vector<uint8_t>& walls, int32_t X, int32_t Y,
                                   int32_t Z);

struct PolarSet {
    PolarLayout layout;
    double gridSize = 0.01; // m
    std::vector<float> frequencies;
    // Per point of the layout, per frequency.
    std::vector<std::vector<float>> spl, phase;
    // Results that could not be read (left out).
    std::vector<std::string> problems;
    // Index of the plane's point at 0 degrees, or -1.
    int OnAxis(PolarPlane plane) const;
    // Index of the plane's point at `angle`, or -1.
    int Find(PolarPlane plane, double angle) const;
};

// The project's grid, driver, facing and walls (its enclosure stamped).
PolarGrid ProjectPolarGrid(TTarvoProject& project);
// Every readable result sampled on the circles. Raises aurivo::Error when the
// project has no results or keeps no fields.
PolarSet ComputeDirectivity(TTarvoProject& project, const PolarOptions& options);
PolarSet ComputeDirectivity(TTarvoProject& project, const PolarGrid& grid,
                            const PolarOptions& options);

// "NAME hor 30.frd", "NAME ver -7.5.frd": the names crossover design tools
// read a polar set by.
std::string PolarFileName(const std::string& base, PolarPlane plane, double angle);
// One point's response as FRD text (Hz, dB, degrees) with a short header.
std::string PolarFrdText(const PolarSet& set, std::size_t point, const std::string& source);
// Writes one FRD file per point into `folder` (created if need be), each
// replaced whole or not at all; returns the paths. Raises aurivo::Error on
// the first file that cannot be written.
std::vector<std::filesystem::path> WritePolarSet(const PolarSet& set,
                                                 const std::filesystem::path& folder,
                                                 const std::string& base,
                                                 const std::string& source);

} // namespace aurivo
