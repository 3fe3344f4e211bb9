/*
 * Samples each stored result's half-resolution SPL and phase fields on a horizontal and a vertical
 * circle around a centre, and writes one FRD file per circle point. ProjectPolarGrid gathers the
 * grid, facing and walls; LayoutCircles checks the options and keeps only the points that lie
 * inside the readable grid and outside walls or closed cavities. ComputeDirectivity then selects
 * each result in turn, interpolates its fields at every kept point, and transposes the columns
 * into per-point rows sorted by frequency. PolarFrdText and WritePolarSet turn those rows into
 * files, one per point.
 */
#include "directivity.h"

#include "enclosure.h"
#include "number_format.h"
#include "project_types.h"
#include "safe_write.h"
#include "tarvo_project.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numeric>
#include <system_error>

namespace aurivo {
namespace {

constexpr double kPi = 3.141592653589793;

const char* PlaneName(PolarPlane plane) {
    return plane == PolarPlane::Horizontal ? "horizontal" : "vertical";
}

// Values within 1e-9 of zero print as 0, so a sine or cosine residue such as 6e-17 on a coordinate
// does not reach a file name or a header.
std::string Number(double v) {
    return FormatGeneral(std::fabs(v) < 1e-9 ? 0.0 : v, 6);
}

// The full-grid extent each axis can be read over, and the mirror of y.
struct Extent {
    double hi[3];
    double yLow = 0, yHigh = 0;
};

// The last full-grid cell on each axis that still has a half-grid sample is factor * (N / factor -
// 1). For X = 101 and factor 2 that is 2 * (50 - 1) = 98. The factor is held to at least 1 so the
// division cannot be by zero. yLow stays 0. A symmetric grid reaches up to 2 * driver y, because
// sampling mirrors those points back into the stored half.
Extent GridExtent(const PolarGrid& g) {
    Extent e{};
    const int32_t f = std::max(g.factor, 1);
    e.hi[0] = double(f) * (g.X / f - 1);
    e.hi[1] = double(f) * (g.Y / f - 1);
    e.hi[2] = double(f) * (g.Z / f - 1);
    e.yHigh = g.symmetric ? 2.0 * g.driver[1] : e.hi[1];
    return e;
}

} // namespace

bool SampleHalfFields(const HalfFields& f, double x, double y, double z, float& spl, float& phase) {
    // Missing arrays or empty dimensions read as "no value", never as a crash.
    if (f.spl == nullptr || f.phase == nullptr || f.nx < 1 || f.ny < 1 || f.nz < 1 || f.factor < 1)
        return false;
    // The point is reflected across the mirror plane: with mirrorY 50, y 60 is read at 40.
    if (f.mirrored && y > f.mirrorY) y = 2 * f.mirrorY - y;
    const double u[3] = {x / f.factor, y / f.factor, z / f.factor};
    const int32_t n[3] = {f.nx, f.ny, f.nz};
    int32_t lo[3];
    double t[3];
    for (int a = 0; a < 3; ++a) {
        // The negated comparison also rejects NaN coordinates.
        if (!(u[a] >= 0) || u[a] > n[a] - 1) return false;
        // lo is held to n - 2 so that lo + 1 stays inside the array. On the last sample, for
        // example n 50 and u 49, this gives lo 48 and t 1, so the value comes wholly from sample
        // 49.
        lo[a] = std::min(int32_t(u[a]), std::max(n[a] - 2, 0));
        t[a] = u[a] - lo[a];
    }
    std::complex<double> sum = 0;
    // Bit a of corner chooses lo or lo + 1 along axis a. The weight is the product of t or 1 - t
    // over the three axes, so the eight weights sum to 1.
    for (int corner = 0; corner < 8; ++corner) {
        int32_t c[3];
        double w = 1;
        for (int a = 0; a < 3; ++a) {
            const int bit = (corner >> a) & 1;
            // The clamp only matters when an axis has a single sample (n 1). There t is 0, and the
            // duplicate corner gets weight 0 and is skipped.
            c[a] = std::min(lo[a] + bit, n[a] - 1);
            w *= bit ? t[a] : 1 - t[a];
        }
        if (w == 0) continue;
        const int64_t index = (int64_t(c[0]) * f.ny + c[1]) * f.nz + c[2];
        // dB back to linear magnitude, 10^(dB/20), so the corners can be summed as complex
        // pressures.
        const double magnitude = std::pow(10.0, f.spl[index] / 20.0);
        sum += w * std::polar(magnitude, f.phase[index] * kPi / 180);
    }
    // A perfect null has no level; 1e-3 of the reference is far below any
    // level the solver reports.
    spl = float(20 * std::log10(std::max(std::abs(sum), 1e-3)));
    // arg gives radians in (-pi, pi], so the phase comes out in (-180, 180] degrees.
    phase = float(std::arg(sum) * 180 / kPi);
    return true;
}

// A flood fill from every border cell clears, to 0, each non-wall cell that air can reach through
// face neighbours only. Wall cells, and air sealed off by walls, keep 1. The fill uses an explicit
// stack, so large grids need no deep recursion.
std::vector<uint8_t> EnclosedCells(const std::vector<uint8_t>& walls, int32_t X, int32_t Y,
                                   int32_t Z) {
    const int64_t count = int64_t(X) * Y * Z;
    // An empty result means the walls could not be used. LayoutCircles then tests no point against
    // walls.
    if (X <= 0 || Y <= 0 || Z <= 0 || int64_t(walls.size()) != count) return {};
    std::vector<uint8_t> enclosed(static_cast<std::size_t>(count), 1);
    std::vector<int64_t> pending;
    auto visit = [&](int64_t i) {
        if (enclosed[std::size_t(i)] && !walls[std::size_t(i)]) {
            enclosed[std::size_t(i)] = 0;
            pending.push_back(i);
        }
    };
    for (int32_t x = 0; x < X; ++x)
        for (int32_t y = 0; y < Y; ++y)
            for (int32_t z = 0; z < Z; ++z)
                if (x == 0 || y == 0 || z == 0 || x == X - 1 || y == Y - 1 || z == Z - 1)
                    visit((int64_t(x) * Y + y) * Z + z);
    while (!pending.empty()) {
        const int64_t i = pending.back();
        pending.pop_back();
        // The flat index is decoded back to x, y and z, so the six face neighbours can be
        // bounds-checked.
        const int32_t z = int32_t(i % Z), y = int32_t((i / Z) % Y),
                      x = int32_t(i / (int64_t(Y) * Z));
        if (x > 0) visit(i - int64_t(Y) * Z);
        if (x < X - 1) visit(i + int64_t(Y) * Z);
        if (y > 0) visit(i - Z);
        if (y < Y - 1) visit(i + Z);
        if (z > 0) visit(i - 1);
        if (z < Z - 1) visit(i + 1);
    }
    return enclosed;
}

PolarLayout LayoutCircles(const PolarGrid& g, double gridSize, const PolarOptions& o) {
    // A finer step than half a degree says nothing the fields can resolve,
    // and would write hundreds of thousands of files.
    if (!(o.step >= 0.5 && o.step <= 90))
        throw Error("The angle step must lie from 0.5 to 90 degrees");
    if (!std::isfinite(o.radius) || o.radius < 0)
        throw Error("The radius must be a positive number of metres");
    if (!(gridSize > 0)) throw Error("The project's cell size is not positive");
    PolarLayout layout;
    // Only the sign of g.facing counts: the layout's facing is always -1 or +1.
    layout.facing = g.facing < 0 ? -1 : 1;
    layout.centre = o.centreSet ? o.centre
                                : std::array<double, 3>{double(g.driver[0]), double(g.driver[1]),
                                                        double(g.driver[2])};
    for (double c : layout.centre)
        if (!std::isfinite(c)) throw Error("The circles' centre is not a point of the grid");
    const Extent e = GridExtent(g);
    const double* c = layout.centre.data();
    // The largest whole number of cells that keeps both circles inside.
    const double fit = std::floor(
        std::min({c[0], e.hi[0] - c[0], c[1] - e.yLow, e.yHigh - c[1], c[2], e.hi[2] - c[2]}));
    if (o.radius > 0) {
        // A given radius is converted from metres to cells and is not limited to fit. Points that
        // fall outside are counted and reported below.
        layout.radius = o.radius / gridSize;
    } else {
        if (!(fit >= 1))
            throw Error("No circle fits the grid around the centre: it lies on the grid's border "
                        "or outside it");
        layout.radius = fit;
    }
    if (!(layout.radius <= 1e6)) throw Error("The radius is larger than any grid");

    std::vector<uint8_t> enclosed;
    if (!g.walls.empty()) enclosed = EnclosedCells(g.walls, g.X, g.Y, g.Z);
    // This is the number of steps from 0 to 180 degrees, with 1e-9 to absorb rounding. Step 5
    // gives 36, so s runs from -36 to 36 and each plane gets 72 points once -180 is skipped. Step
    // 7 gives 25, and the angles run from -175 to 175.
    const int steps = int(std::floor(180 / o.step + 1e-9));
    for (PolarPlane plane : {PolarPlane::Horizontal, PolarPlane::Vertical}) {
        int outside = 0;
        std::string walled;
        for (int s = -steps; s <= steps; ++s) {
            const double angle = s * o.step;
            if (angle <= -180 + 1e-9) continue; // the same point as +180
            const double a = angle * kPi / 180;
            // Cosine runs along the axis, so 0 degrees lies radius cells in front of the centre on
            // the facing side. Sine moves the point along y for the horizontal circle and along z
            // for the vertical one.
            PolarPoint p{plane, angle, c[0] + layout.facing * layout.radius * std::cos(a), c[1],
                         c[2]};
            (plane == PolarPlane::Horizontal ? p.y : p.z) += layout.radius * std::sin(a);
            const double eps = 1e-9;
            // A point just past the border only through rounding still counts. The clamps that
            // follow pull it exactly onto the border, where SampleHalfFields accepts it.
            if (p.x < -eps || p.x > e.hi[0] + eps || p.y < e.yLow - eps || p.y > e.yHigh + eps ||
                p.z < -eps || p.z > e.hi[2] + eps) {
                ++outside;
                continue;
            }
            p.x = std::clamp(p.x, 0.0, e.hi[0]);
            p.y = std::clamp(p.y, e.yLow, e.yHigh);
            p.z = std::clamp(p.z, 0.0, e.hi[2]);
            if (!enclosed.empty()) {
                // The wall test takes the nearest full cell, mirrored into the stored half the
                // same way as in sampling.
                double my = p.y;
                if (g.symmetric && my > g.driver[1]) my = 2.0 * g.driver[1] - my;
                const int64_t i =
                    (int64_t(std::lround(p.x)) * g.Y + std::lround(my)) * g.Z + std::lround(p.z);
                if (i >= 0 && i < int64_t(enclosed.size()) && enclosed[std::size_t(i)]) {
                    walled += walled.empty() ? "" : ", ";
                    walled += Number(angle);
                    continue;
                }
            }
            layout.points.push_back(p);
        }
        // The message gives the largest radius that fits. It is held at 0 or more for a centre
        // outside the grid, where fit is negative.
        if (outside > 0) {
            std::string text = PlaneName(plane);
            text += ": ";
            text += std::to_string(outside);
            text += " point(s) lie outside the grid and are left out (radius ";
            text += Number(layout.radius * gridSize);
            text += " m; at most ";
            text += Number(std::max(fit, 0.0) * gridSize);
            text += " m fits around the centre)";
            layout.skipped.push_back(text);
        }
        if (!walled.empty()) {
            std::string text = PlaneName(plane);
            text += ": the points at ";
            text += walled;
            text += " degrees lie in walls or a closed cavity of the enclosure and are left out";
            layout.skipped.push_back(text);
        }
    }
    // Every reason for every plane is joined into the error, so the caller sees why nothing
    // remained.
    if (layout.points.empty()) {
        std::string text = "No point of the circles can be read";
        for (const std::string& line : layout.skipped) {
            text += "; ";
            text += line;
        }
        throw Error(text);
    }
    return layout;
}

// This is a linear search with a 1e-6 degree tolerance. It returns the first matching point of
// that plane.
int PolarSet::Find(PolarPlane plane, double angle) const {
    for (std::size_t i = 0; i < layout.points.size(); ++i)
        if (layout.points[i].plane == plane && std::fabs(layout.points[i].angle - angle) < 1e-6)
            return int(i);
    return -1;
}

int PolarSet::OnAxis(PolarPlane plane) const {
    return Find(plane, 0);
}

PolarGrid ProjectPolarGrid(TTarvoProject& p) {
    PolarGrid g;
    g.X = p.Xsize;
    g.Y = p.Ysize;
    g.Z = p.Zsize;
    g.driver = {p.Driver.x1, p.Driver.x2, p.Driver.x3};
    // The axis faces +x when the microphone lies at a larger x than the driver; otherwise it faces
    // -x. The factor keeps its default of 2.
    g.facing = p.MicX > p.Driver.x1 ? 1 : -1;
    g.symmetric = p.Symmetry;
    // The walls a run would have: the project's own plus its enclosure.
    // Without them (an enclosure that cannot be stamped) every point counts
    // as air.
    if (GridProblem(g.X, g.Y, g.Z).empty()) {
        try {
            // The project's walls are used only when their size matches the grid; otherwise the
            // enclosure is stamped onto an all-air grid.
            g.walls = p.Walls.size() == std::size_t(int64_t(g.X) * g.Y * g.Z)
                          ? p.Walls
                          : std::vector<uint8_t>(std::size_t(int64_t(g.X) * g.Y * g.Z), 0);
            p.Enclosure.BuildWalls(g.driver[0], g.driver[1], g.driver[2], g.walls.data(), g.X, g.Y,
                                   g.Z);
        } catch (const std::exception&) {
            g.walls.clear();
        }
    }
    return g;
}

PolarSet ComputeDirectivity(TTarvoProject& p, const PolarOptions& options) {
    return ComputeDirectivity(p, ProjectPolarGrid(p), options);
}

PolarSet ComputeDirectivity(TTarvoProject& p, const PolarGrid& grid, const PolarOptions& options) {
    // Both checks come before the layout is built, so a project with nothing to read reports that
    // rather than a layout problem.
    if (p.Data.Count() == 0) throw Error("The project has no results");
    if (p.DataMode == kDataModeNone)
        throw Error("The project keeps no fields (data mode None): the directivity needs the "
                    "SPL and phase of the whole room");
    PolarSet set;
    set.gridSize = p.GridSize;
    set.layout = LayoutCircles(grid, p.GridSize, options);
    const std::size_t points = set.layout.points.size();
    struct Column {
        float frequency;
        std::vector<float> spl, phase;
    };
    std::vector<Column> columns;
    for (int n = 0; n < p.Data.Count(); ++n) {
        p.Data.Select(n); // a File-mode result reads its fields when it becomes current
        const TTarvoSingleFreq& r = *p.Data.At(n);
        const std::string at = Number(r.Frequency) + " Hz: ";
        // A damaged result is noted in problems and left out. The other results are still read.
        if (!r.Damage.empty()) {
            set.problems.push_back(at + r.Damage);
            continue;
        }
        const TCustomDataStorage* storage = r.Storage.get();
        HalfFields f;
        f.factor = r.Factor;
        if (f.factor > 0) {
            f.nx = r.X / f.factor;
            f.ny = r.Y / f.factor;
            f.nz = r.Z / f.factor;
        }
        f.mirrored = grid.symmetric;
        f.mirrorY = grid.driver[1];
        // These checks ensure that the highest index SampleHalfFields can form, nx * ny * nz - 1,
        // lies within the stored arrays. They also ensure the result has the same grid the layout
        // was made for.
        if (storage == nullptr || !storage->HasArrays() || f.factor <= 0 || r.X != grid.X ||
            r.Y != grid.Y || r.Z != grid.Z || int64_t(f.nx) * f.ny * f.nz > storage->Cells() ||
            f.nx < 1 || f.ny < 1 || f.nz < 1) {
            set.problems.push_back(at + "its fields are missing or of another grid");
            continue;
        }
        f.spl = storage->SPL.get();
        f.phase = storage->Phase.get();
        Column column{r.Frequency, std::vector<float>(points), std::vector<float>(points)};
        for (std::size_t i = 0; i < points; ++i) {
            const PolarPoint& q = set.layout.points[i];
            // A point the fields cannot supply is written as 0 dB and 0 degrees, which keeps every
            // column as long as the points list.
            if (!SampleHalfFields(f, q.x, q.y, q.z, column.spl[i], column.phase[i])) {
                column.spl[i] = 0;
                column.phase[i] = 0;
            }
        }
        columns.push_back(std::move(column));
    }
    // Deselect runs once, after all results are read. Only then is no result left current.
    p.Data.Deselect();
    if (columns.empty()) throw Error("No result's fields could be read");
    // A stable sort keeps results of equal frequency in project order.
    std::stable_sort(columns.begin(), columns.end(),
                     [](const Column& a, const Column& b) { return a.frequency < b.frequency; });
    set.spl.assign(points, {});
    set.phase.assign(points, {});
    // Columns, one per frequency, are transposed into rows, one per point, so that spl[i][f] is
    // point i at frequency f.
    for (const Column& column : columns) {
        set.frequencies.push_back(column.frequency);
        for (std::size_t i = 0; i < points; ++i) {
            set.spl[i].push_back(column.spl[i]);
            set.phase[i].push_back(column.phase[i]);
        }
    }
    return set;
}

std::string PolarFileName(const std::string& base, PolarPlane plane, double angle) {
    std::string name = base;
    name += plane == PolarPlane::Horizontal ? " hor " : " ver ";
    name += Number(angle);
    name += ".frd";
    return name;
}

std::string PolarFrdText(const PolarSet& set, std::size_t point, const std::string& source) {
    // at() throws std::out_of_range for a point index beyond the layout.
    const PolarPoint& q = set.layout.points.at(point);
    std::string text = "* Aurivo polar response, ";
    text += PlaneName(q.plane);
    text += " ";
    text += Number(q.angle);
    text += " deg\n* Project: ";
    text += source;
    text += "\n* Circle radius ";
    text += Number(set.layout.radius * set.gridSize);
    text += " m around cell (";
    text += Number(set.layout.centre[0]) + ", " + Number(set.layout.centre[1]);
    text += ", ";
    text += Number(set.layout.centre[2]);
    text += "), point at (";
    text += Number(q.x) + ", " + Number(q.y);
    text += ", ";
    text += Number(q.z);
    text += ")\n* Freq(Hz)  SPL(dB)  Phase(deg)\n";
    // After the three header lines starting with '*', each frequency gets one line of frequency,
    // SPL and phase with four decimals.
    for (std::size_t f = 0; f < set.frequencies.size(); ++f) {
        text += FormatFixed(set.frequencies[f], 4) + ' ' + FormatFixed(set.spl[point][f], 4) + ' ' +
                FormatFixed(set.phase[point][f], 4) + '\n';
    }
    return text;
}

std::vector<std::filesystem::path> WritePolarSet(const PolarSet& set,
                                                 const std::filesystem::path& folder,
                                                 const std::string& base,
                                                 const std::string& source) {
    // The name is checked as it will appear in a real file name, with a plane and an angle
    // appended.
    if (base.empty() || !IsPlainFileName(base + " hor 0.frd"))
        throw Error("The polar set's name must be a plain file name");
    std::error_code error;
    // An error code rather than an exception lets the message name the folder. A folder that
    // already exists is not an error.
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder)) {
        std::string text = "Cannot make the folder \"";
        text += PathToUtf8(folder);
        text += "\"";
        if (error) {
            text += ": ";
            text += error.message();
        }
        throw Error(text);
    }
    std::vector<std::filesystem::path> written;
    // Each file is written in turn. When one fails, the files written before it stay on disk and
    // the exception ends the loop.
    for (std::size_t i = 0; i < set.layout.points.size(); ++i) {
        const PolarPoint& q = set.layout.points[i];
        const std::filesystem::path path =
            folder / Utf8ToPath(PolarFileName(base, q.plane, q.angle));
        WriteFileSafely(path, QByteArray::fromStdString(PolarFrdText(set, i, source)));
        written.push_back(path);
    }
    return written;
}

} // namespace aurivo
