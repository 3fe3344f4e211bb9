// Pre-run checks, one run at the task's frequency, and the arc readings.
#include "engine.h"
#include "results.h"
#include "vorda.h"
#include "walls_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarvo {

namespace {
// Far beyond any run that ends, well inside the 64-bit step counters.
constexpr double kMaxSteps = 1e15;
} // namespace

// The OpenMP reduction ANDs the per-thread results. A count of zero or less gives true.
bool AllFinite(const float* values, int64_t n) {
    bool finite = true;
#pragma omp parallel for reduction(&& : finite) schedule(static)
    for (int64_t i = 0; i < n; ++i) finite = finite && std::isfinite(values[i]);
    return finite;
}

// Each rule is evaluated before its loop runs. NaN makes every comparison false, so it passes here
// and is caught by CheckSimulation's finiteness test. Le may be 0.
int32_t Vorda::CheckDriverParameters(const DriverParameters& d, uint8_t* stop) {
    struct Rule {
        bool holds;
        const char* format;
        float value;
    };
    const Rule errors[] = {
        {d.BL <= 0, "Error: driver.BL=%6.4f", d.BL},
        {d.Re <= 0, "Error: driver.Re=%6.4f", d.Re},
        {d.Mms <= 0, "Error: driver.Mms=%6.4f", d.Mms},
        {d.Vas <= 0, "Error: driver.Vas=%6.4f", d.Vas},
        {d.Rms <= 0, "Error: driver.Rms=%6.4f", d.Rms},
        {d.Cms <= 0, "Error: driver.Cms=%6.4f", d.Cms},
        {d.Qes <= 0, "Error: driver.Qes=%6.4f", d.Qes},
        {d.Qms <= 0, "Error: driver.Qms=%6.4f", d.Qms},
        {d.Le < 0, "Error: driver.Le=%6.4f", d.Le},
    };
    // The first failing rule is reported, followed by a pause, and the result is -1.
    for (const Rule& r : errors) {
        if (r.holds) {
            Fail(stop, r.format, static_cast<double>(r.value));
            PauseAfterMessage(100);
            return -1;
        }
    }
    const Rule strange[] = {
        {d.Re > 100, "Strange driver.Re=%6.4f", d.Re},
        {d.BL > 50, "Strange driver.BL=%6.4f", d.BL},
        {d.Mms > 1000, "Strange driver.Mms=%6.4f", d.Mms},
        {d.Vas > 2000, "Strange driver.Vas=%6.4f", d.Vas},
        {d.Rms > 20, "Strange driver.Rms=%6.4f", d.Rms},
        {d.Cms > 20, "Strange driver.Cms=%6.4f", d.Cms},
        {d.Qms > 50, "Strange driver.Qms=%6.4f", d.Qms},
        {d.Qes > 50, "Strange driver.Qes=%6.4f", d.Qes},
        {d.Le > 10, "Strange driver.Le=%6.4f", d.Le},
    };
    // Only the first strange value is reported. It is a warning: the result stays 0.
    for (const Rule& r : strange) {
        if (r.holds) {
            char text[TARVO_TEXT_SIZE];
            Reporter(callback_, stop)
                .send(TARVO_MSG_STRANGE, 0, text, r.format, static_cast<double>(r.value));
            PauseAfterMessage(100);
            return 0;
        }
    }
    return 0;
}

int32_t Vorda::CheckSimulation(uint8_t* stop) {
    const Grid& g = grid_;
    const DriverParameters& d = driver_;
    // Without a valid cell size the disc has no size in cells; the range checks
    // then reach the test that reports the cell size.
    const int32_t R = num_grid_size_ > 0 ? DiscRadiusCells(d.Radius, num_grid_size_) : 0;
    // The driver is checked first. Its fields are traced afterwards only if it passes.
    if (CheckDriverParameters(d, stop) != 0) return -1;

    if (task_.trace != 0) {
        // Each traced line is followed by a 200 pause; all of this happens only when tracing is
        // on.
        auto trace = [&](auto... args) {
            Trace(stop, args...);
            PauseAfterMessage(200);
        };
        auto f = [](float v) { return static_cast<double>(v); };
        trace("Grid:  idx=%i idy=%i idz=%i", g.X1, g.X2, g.X3);
        trace("Driver pos:  driver.x1=%i driver.x2=%i driver.x3=%i", d.x1, d.x2, d.x3);
        trace("driver.Mms=%6.4f", f(d.Mms));
        trace("driver.Cms=%6.4f", f(d.Cms));
        trace("driver.Rms=%6.4f", f(d.Rms));
        trace("driver.Vas=%6.4f", f(d.Vas));
        trace("driver.Fs=%6.4f", f(d.Fs));
        trace("driver.Re=%6.4f", f(d.Re));
        trace("driver.Sd=%6.4f", f(d.Sd));
        trace("driver.Le=%8.6f", f(d.Le));
        trace("driver.Radius=%6.4f", f(d.Radius));
        trace("driver.BL=%6.4f", f(d.BL));
        trace("job.time_start=%6.4f", f(task_.time_start));
        trace("job.time_stop=%6.4f", f(task_.time_stop));
        trace("job.down_sample_phase=%i", task_.down_sample_phase);
        trace("job.down_sample_SPL=%i", task_.down_sample_SPL);
        trace("job.compensate_phase=%i", task_.compensate_phase);
        trace("job.Eo=%5.4f", f(task_.Eo));
        trace("SymmetryCondition=%i", symmetry_);
        trace("job.Rg=%6.4f", f(task_.Rg));
        trace("job.frequency=%6.4f", f(task_.frequency));
        trace("num_grid_size=%6.4f", f(num_grid_size_));
    }

    if (g.X1 < 1 || g.X2 < 1 || g.X3 < 1) {
        Fail(stop, "Grid error:  idx=%i idy=%i idz=%i", g.X1, g.X2, g.X3);
        return -1;
    }
    // This allows 1 to X - 2 on every axis; the tests below narrow it.
    if (d.x1 < 1 || d.x2 < 1 || d.x3 < 1 || d.x1 > g.X1 - 2 || d.x2 > g.X2 - 2 || d.x3 > g.X3 - 2) {
        Fail(stop, "Driver is outside of the room:  driver.x1=%i driver.x2=%i driver.x3=%i", d.x1,
             d.x2, d.x3);
        return -1;
    }
    // Together with the X1 - 3 test, x1 lies in 3 to X1 - 3; X1 = 40 allows 3 to 37.
    if (d.x1 < 3) {
        Fail(stop, "driver.x1<3: driver.x1 = %i ", d.x1);
        return -1;
    }
    // The disc of radius R must fit across x2 and x3. For example, x2 = 5 with R = 6 is refused.
    if (d.x2 - R < 0) {
        Fail(stop, "driver.x2-R<0: driver.x2 = %i R=%i ", d.x2, R);
        return -1;
    }
    if (d.x3 - R < 0) {
        Fail(stop, "driver.x3-R<0: driver.x3 = %i R=%i ", d.x3, R);
        return -1;
    }
    if (d.x1 > g.X1 - 3) {
        Fail(stop, "driver.x1>idimX-3: driver.x1 = %i idimX=%i ", d.x1, g.X1);
        return -1;
    }
    if (d.x2 + R > g.X2 - 1) {
        Fail(stop, "driver.x2+R>idimY-1: driver.x2 = %i idimY=%i ", d.x2, g.X2);
        return -1;
    }
    if (d.x3 + R > g.X3 - 1) {
        Fail(stop, "driver.x3+R>idimZ-1: driver.x3 = %i idimZ=%i ", d.x3, g.X3);
        return -1;
    }
    if (num_grid_size_ <= 0) {
        Fail(stop, "num_grid_size error:  num_grid_size=%6.4f ",
             static_cast<double>(num_grid_size_));
        return -1;
    }
    // Only zero is refused; a negative voltage passes.
    if (task_.Eo == 0) {
        Fail(stop, "Error, no input voltage: job.Eo=0");
        return -1;
    }
    if (task_.time_stop - task_.time_start < 0) {
        Fail(stop, "job.time_stop<job.time_start:  time_stop=%6.4f time_start=%6.4f ",
             static_cast<double>(task_.time_stop), static_cast<double>(task_.time_start));
        return -1;
    }
    if (task_.time_start < 0) {
        Fail(stop, "job.time_start<0:  time_start=%6.4f ", static_cast<double>(task_.time_start));
        return -1;
    }
    // NaN passes every comparison above, and a huge window overflows the
    // step count: neither may reach the time loop's arithmetic.
    const struct {
        const char* name;
        float value;
    } values[] = {{"driver.Re", d.Re},
                  {"driver.Sd", d.Sd},
                  {"driver.Le", d.Le},
                  {"driver.Mms", d.Mms},
                  {"driver.Cms", d.Cms},
                  {"driver.Rms", d.Rms},
                  {"driver.BL", d.BL},
                  {"driver.Radius", d.Radius},
                  {"job.time_start", task_.time_start},
                  {"job.time_stop", task_.time_stop},
                  {"job.Eo", task_.Eo},
                  {"job.Rg", task_.Rg},
                  {"job.frequency", task_.frequency},
                  {"num_grid_size", num_grid_size_}};
    for (const auto& v : values) {
        if (!std::isfinite(v.value)) {
            Fail(stop, "Error: %s=%f is not a finite number", v.name, static_cast<double>(v.value));
            return -1;
        }
    }
    // 115600 is 340 squared, so dt = dx * sqrt(0.3) / 340. With dx = 0.01 this gives about
    // 1.611e-5 s, and PlanRun's C2 comes to 0.3. The step count is tested here in double, before
    // PlanRun works in float.
    const double dt = std::sqrt(double(num_grid_size_) * 0.3 * double(num_grid_size_) / 115600.0);
    if (!(double(task_.time_stop) / dt < kMaxSteps)) {
        Fail(stop, "Error: job.time_stop=%g needs more than %.0e steps", double(task_.time_stop),
             kMaxSteps);
        return -1;
    }

    // Indexed as the whole grid; a slab holds its own planes and halo planes.
    uint8_t* walls = WallsView();
    // The walls picture is drawn only for the whole grid.
    if (!divided()) WriteWallsPicture(g, walls, d.x1, d.x2, d.x3);

    const int64_t held = held_cells();
    // The index counts from the first held plane.
    for (int64_t n = 0; n < held; ++n) {
        if (walls_[static_cast<std::size_t>(n)] > 1) {
            Fail(stop, "walls is not 0 or 1 at index =%i", static_cast<int32_t>(n));
            return -1;
        }
    }
    // The diaphragm and its two planes belong to one slab, which checks them;
    // with wider halos they lie deep enough inside it that no neighbour
    // updates them too.
    const int32_t reach = halo_ - 1;
    const int32_t computed_lo = first_ > 0 ? first_ - reach : 0;
    const int32_t computed_hi = end_ < g.X1 ? end_ + reach : g.X1;
    const int32_t deep_lo = first_ > 0 ? first_ + reach : 0;
    const int32_t deep_hi = end_ < g.X1 ? end_ - reach : g.X1;
    const bool touches = d.x1 + 1 >= computed_lo && d.x1 - 1 < computed_hi;
    const bool holds = d.x1 - 1 >= deep_lo && d.x1 + 1 < deep_hi;
    if (touches && !holds) {
        Fail(stop,
             "Error: the driver's planes %i to %i are divided between slabs %i-%i and "
             "another",
             d.x1 - 1, d.x1 + 1, first_, end_ - 1);
        return -1;
    }
    // A slab that does not hold the driver skips the disc checks.
    if (!holds) return 0;
    for (int32_t dj = -R; dj <= R; ++dj)
        for (int32_t dk = -R; dk <= R; ++dk) {
            if (dj * dj + dk * dk > R * R) continue;
            const auto c = g.at(d.x1, d.x2 + dj, d.x3 + dk);
            // The centre cell is written into the stored walls as a wall. Every other cell of the
            // disc must already be one.
            if (dj == 0 && dk == 0) walls[c] = 1;
            if (walls[c] != 1) {
                Fail(stop, "Enclosure error: wall must be drawn inside driver radius: j=%i k=%i",
                     dj, dk);
                return -1;
            }
        }
    // On the planes just before and just after the driver, the whole disc must be free of walls.
    for (int side : {-1, 1}) {
        for (int32_t dj = -R; dj <= R; ++dj)
            for (int32_t dk = -R; dk <= R; ++dk) {
                if (dj * dj + dk * dk > R * R) continue;
                if (walls[g.at(d.x1 + side, d.x2 + dj, d.x3 + dk)] == 1) {
                    Fail(stop, side < 0 ? "Enclosure error: there is a wall left to driver"
                                        : "Enclosure error: there is a wall right to driver");
                    return -1;
                }
            }
    }
    return 0;
}

void Vorda::PlanRun(RunPlan& plan, uint8_t* stop_flag) {
    uint8_t& stop = *stop_flag;
    plan.g = grid_;
    RunConstants& c = plan.c;
    const float dx = num_grid_size_;
    c.dx = dx;
    // The first wall plane is searched for only among the held planes. s stays at least 2.
    c.w = FirstWallPlane(grid_, WallsView(), held_first(), held_end());
    c.s = std::max(c.w - 3, 2);
    const float radius = driver_.Radius;
    c.R = DiscRadiusCells(radius, dx);
    c.dt = std::sqrt(dx * 0.3f * dx / 115600.0f);
    // Given dt above, C2 comes out near 0.3 and S near 0.548.
    c.C2 = (c.dt * 340.0f) * (c.dt * 340.0f) / (dx * dx);
    c.S = std::sqrt(c.C2);
    c.amplitude = task_.Eo * 1.41f;
    c.omega = task_.frequency * 6.283185f;
    Trace(&stop, "tim=%6.4f", static_cast<double>(c.dt));
    Trace(&stop, "c=%6.4f", static_cast<double>(c.C2));
    // Example: time_stop = 0.1, time_start = 0.05 and dt = 1.611e-5 give Nsteps = 2 * 3103 = 6206
    // and M = 1551.
    c.Nsteps = 2 * static_cast<int64_t>(0.5f * task_.time_stop / c.dt);
    c.M = static_cast<int32_t>((task_.time_stop - task_.time_start) * 0.5f / c.dt);
    c.time_start = task_.time_start;

    {
        Reporter reporter(callback_, &stop);
        // Unlike GetDriverDataFromTS, this works on driver_ itself, so the stored parameters are
        // updated before the driver constants below take them.
        DeriveFromTS(driver_, reporter);
    }
    Trace(&stop, "AreaInt called with Rdr=%4.2f", static_cast<double>(radius));
    c.A = AreaInt(c.R);
    Trace(&stop, "AreaIntSym called");
    c.As = AreaIntSym(c.R);
    c.Rd = radius * 0.01f / dx;
    c.x1 = driver_.x1;
    c.x2 = driver_.x2;
    c.x3 = driver_.x3;
    c.symmetry = symmetry_ != 0;
    c.trace = task_.trace != 0;
    // A progress step below 1 becomes 1.
    c.progress_step = task_.progress_step < 1 ? 1 : task_.progress_step;
    c.threads = threads_;
    std::memcpy(c.reflection, reflection_, sizeof reflection_);
    for (int n = 0; n < 6; ++n) {
        const float R = face_walls_[n];
        // A factor of 0 leaves that face with the side-wall reflection from SetSideWallReflection.
        if (R <= 0.0f) continue;
        // The setting is the reflection factor; the rule takes its weight.
        c.face_wall[n] = true;
        c.reflection[n] = FaceWallWeight(R, c.S);
    }
    const DriverParameters& d = driver_;
    // The area is the disc's cell count times the area of one cell.
    c.driver = DriverConstants{
        d.Re, task_.Rg, d.Le, d.BL, d.Mms, d.Cms, d.Rms, d.Sd, static_cast<float>(c.A) * dx * dx,
        dx,   c.dt};
    // The impedance of the last two periods alone, to tell a settled run from
    // one still changing; a run shorter than two periods has no such tail.
    if (const double period = 1.0 / (double(task_.frequency) * double(c.dt));
        std::isfinite(period) && period >= 1.0) {
        // Example: 100 Hz at dt = 1.611e-5 gives a period of 620.7, rounded to 621 steps, so the
        // tail starts 1242 steps before the end. A frequency of 0 gives an infinite period and no
        // tail.
        const auto steps = static_cast<int64_t>(std::llround(period));
        if (c.Nsteps >= 2 * steps) {
            c.driver.tail_from = c.Nsteps - 2 * steps;
            c.driver.tail_split = c.Nsteps - steps;
        }
    }
    Trace(&stop, "starting time cycle");

    // Done last, after every constant it may read has been set.
    PrepareRunPlan(plan, WallsView(), held_first(), held_end());
}

int32_t Vorda::StartSimulation(float* pressure, float* SPL, float* phase) {
    uint8_t stop = 0;
    if (!RequireArrays("StartSimulation", &stop)) return -1;
    // The outputs are written unconditionally where the switches say so; a
    // missing buffer is refused before any work rather than written through.
    if (pressure == nullptr || (SPL == nullptr && task_.down_sample_SPL == 0) ||
        (phase == nullptr && task_.down_sample_phase == 0)) {
        Fail(&stop, "Error: StartSimulation called without an output buffer");
        return -1;
    }
    // A slab goes to StartSlab before the checks below.
    if (divided()) return StartSlab(pressure, SPL, phase, &stop);
    if (CheckSimulation(&stop) != 0) return -1;
    // The buffer addresses are cut to 32 bits for the trace.
    Trace(&stop,
          "StartSimulation: pressure_calculated =%i SPL_calculated= %i phase_calculated =%i  ",
          static_cast<int32_t>(reinterpret_cast<std::uintptr_t>(pressure)),
          static_cast<int32_t>(reinterpret_cast<std::uintptr_t>(SPL)),
          static_cast<int32_t>(reinterpret_cast<std::uintptr_t>(phase)));

    RunPlan plan;
    PlanRun(plan, &stop);
    const RunConstants& c = plan.c;
    const float dx = c.dx;
    LoopDriver drv{DriverState{}, &sums_, &drive_cos_, &drive_sin_};
    // The whole grid holds from plane 0, so plain data pointers already take whole-grid indexes.
    LoopFields fields{pressure_a_.data(), pressure_b_.data(), cos_h_.data(), sin_h_.data(),
                      walls_.data()};
    Reporter reporter(callback_, &stop);
    RunTimeLoop(plan, fields, drv, reporter);
    // A scheme gone unstable leaves infinities and NaNs: an error, not a result.
    if (!AllFinite(pressure_b_.data(), grid_.N)) {
        Fail(&stop, "%s", kUnstable);
        return -1;
    }

    Trace(&stop, "Time iterations done. Calculate p_rms_h");
    const Grid& g = grid_;
    // The faces are extrapolated before SPL and phase are computed from the half fields.
    ExtrapolateFaces(pressure_b_.data(), g.X1, g.X2, g.X3);
    ExtrapolateFaces(cos_h_.data(), g.H1, g.H2, g.H3);
    ExtrapolateFaces(sin_h_.data(), g.H1, g.H2, g.H3);
    Trace(&stop, "Calculate SPL");
    Trace(&stop, "Phase Calculate Called");
    ResultInputs in;
    in.M = c.M;
    in.dx = dx;
    in.omega = c.omega;
    in.x1 = c.x1;
    in.x2 = c.x2;
    in.x3 = c.x3;
    in.compensate_phase = task_.compensate_phase != 0;
    ComputeSplAndPhase(g, in, cos_h_.data(), sin_h_.data(), p_rms_h_.data(), phase_h_.data());

    Trace(&stop, "doing memcpy outside for pressure_calculated");
    // The caller's pressure buffer must hold N floats.
    std::memcpy(pressure, pressure_b_.data(), static_cast<std::size_t>(g.N) * sizeof(float));
    Trace(&stop, "doing memcpy outside for SPL_calculated");
    if (SPL != nullptr) CopyHalfField(g, p_rms_h_.data(), SPL, task_.down_sample_SPL != 0);
    Trace(&stop, "doing memcpy outside for phase_calculated");
    if (phase != nullptr) CopyHalfField(g, phase_h_.data(), phase, task_.down_sample_phase != 0);
    Trace(&stop, "Start simulation: sucessfully done");
    return 0;
}

int32_t Vorda::VerticalCircleEmissionXZ(float* level, float radius, float angle) {
    return CircleEmission(level, radius, angle, true);
}

int32_t Vorda::VerticalCircleEmissionXY(float* level, float radius, float angle) {
    return CircleEmission(level, radius, angle, false);
}

int32_t Vorda::CircleEmission(float* level, float radius, float angle, bool xz) {
    uint8_t stop = 0;
    // Levels come from p_rms_h_, so they reflect the last completed run.
    if (!RequireArrays("VerticalCircleEmission", &stop)) return -1;
    if (divided()) {
        Fail(&stop, "Error: VerticalCircleEmission needs the whole grid, not a slab of it");
        if (level) *level = 0;
        return -1;
    }
    const Grid& g = grid_;
    const DriverParameters& d = driver_;
    if (d.x1 < 0 || d.x1 >= g.X1 || d.x2 < 0 || d.x2 >= g.X2 || d.x3 < 0 || d.x3 >= g.X3) {
        Fail(&stop, "Driver is outside of the room:  driver.x1=%i driver.x2=%i driver.x3=%i", d.x1,
             d.x2, d.x3);
        if (level) *level = 0;
        return -1;
    }
    // Beyond a full turn the arc only repeats itself; a huge angle would never end
    // the float walk.
    angle = std::min(angle, 360.0f);
    const float limit = angle * kPi / 180.0f;
    // The arc moves along x1 and along x3 (XZ) or x2 (XY). It must keep at least two planes clear
    // of each end.
    const int32_t b_last = (xz ? g.X3 : g.X2) - 3;
    const int32_t b_centre = xz ? d.x3 : d.x2;
    // Energetic mean of the samples' levels.
    double power_sum = 0;
    int64_t samples = 0;
    // Steps of 0.1 rad: 90 degrees gives about 32 samples. An angle of 0 or less takes no sample
    // and leaves *level as it was.
    for (float theta = -angle * kPi / 180.0f; theta < limit; theta += 0.1f) {
        const float cs = std::cos(theta), sn = std::sin(theta);
        // At theta = 0 the sample is radius planes on the lower-x1 side of the driver. Adding 0.5
        // rounds positive coordinates to the nearest plane.
        const auto a = static_cast<int32_t>(static_cast<float>(d.x1) + 0.5f - radius * cs);
        const auto b = static_cast<int32_t>(static_cast<float>(b_centre) + 0.5f + radius * sn);
        if (a < 2 || a > g.X1 - 3 || b < 2 || b > b_last) {
            Fail(&stop, "Error: VerticalCircleEmission: Circle radius two large");
            if (level) *level = 0;
            return -1;
        }
        const auto cell = xz ? g.at(a, d.x2, b) : g.at(a, b, d.x3);
        // Any wall cell on the arc ends the walk with an error and a level of 0.
        if (walls_[cell] != 0) {
            Fail(&stop, "Error: VerticalCircleEmission: Circle intersects with enclosure");
            if (level) *level = 0;
            return -1;
        }
        const auto h = xz ? g.half(a / 2, d.x2 / 2, b / 2) : g.half(a / 2, b / 2, d.x3 / 2);
        // Levels are averaged as power. For example, 90 and 80 dB give (1e9 + 1e8) / 2 = 5.5e8,
        // which is 87.4 dB.
        power_sum += std::pow(10.0, static_cast<double>(p_rms_h_[h]) / 10.0);
        ++samples;
        // Written after every sample, so *level always holds the running mean.
        if (level)
            *level =
                static_cast<float>(10.0 * std::log10(power_sum / static_cast<double>(samples)));
    }
    return 0;
}

} // namespace tarvo
