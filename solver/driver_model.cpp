/*
 * Implements the lumped driver model. DeriveFromTS turns Thiele-Small values into mechanical ones,
 * and the disc helpers count the diaphragm's cells. In each step PressureRightLeft fills the disc
 * pressures into DriverState. DriverDynamics then advances the diaphragm and its current, adding V
 * and i, weighted by the drive's cos and sin, into ImpedanceSums. ImpedanceFromSums and
 * ImpedanceTailChange turn those sums into an impedance and a measure of how far it has settled.
 */
#include "driver_model.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace tarvo {

void DeriveFromTS(DriverParameters& d, Reporter& reporter) {
    char text[TARVO_TEXT_SIZE];
    struct Rule {
        bool failed;
        const char* format;
        float value;
    };
    // Errors are checked in this order, and only the first failing one is reported before
    // returning.
    const Rule errors[] = {
        {d.Re <= 0, "Error: driver.Re=%6.4f", d.Re},
        {d.Vas <= 0, "Error: driver.Vas=%6.4f", d.Vas},
        {d.Qes <= 0, "Error: driver.Qes=%6.4f", d.Qes},
        {d.Qms <= 0, "Error: driver.Qms=%6.4f", d.Qms},
        {d.Le < 0, "Error: driver.Le=%6.4f", d.Le},
    };
    for (const Rule& r : errors) {
        if (r.failed) {
            reporter.send(TARVO_MSG_ERROR, 0, text, r.format, static_cast<double>(r.value));
            return;
        }
    }
    // All strange values are reported, but derivation still continues.
    const Rule strange[] = {
        {d.Vas > 2000, "Strange driver.Vas=%6.4f", d.Vas},
        {d.Qms > 50, "Strange driver.Qms=%6.4f", d.Qms},
        {d.Qes > 50, "Strange driver.Qes=%6.4f", d.Qes},
        {d.Le > 10, "Strange driver.Le=%6.4f", d.Le},
    };
    for (const Rule& r : strange) {
        if (r.failed)
            reporter.send(TARVO_MSG_STRANGE, 0, text, r.format, static_cast<double>(r.value));
    }

    // tau = 1 / (2 pi Fs), and Cms and Mms are scaled so that Mms * Cms = tau^2, which keeps the
    // resonance at Fs.
    const float Ca = d.Vas / kRhoC2Litre;
    const float tau = 1.0f / (2.0f * d.Fs * kPi);
    const float Sd2 = d.Sd * d.Sd;
    const float tau2 = tau * tau;
    d.Cms = Ca / Sd2;
    d.Mms = (tau2 / Ca) * Sd2;
    // s = tau / Ca. Rms = sqrt(Mms / Cms) / Qms and BL^2 = Re sqrt(Mms / Cms) / Qes both reduce to
    // s Sd^2 over the respective Q.
    const float s = std::sqrt(tau2 / Ca / Ca);
    d.Rms = (s / d.Qms) * Sd2;
    d.BL = std::sqrt((s / d.Qes) * d.Re * Sd2);
    // The radius of a disc of area Sd, times 100: Sd = 0.01 gives about 5.64.
    d.Radius = std::sqrt(d.Sd / kPi) * 100.0f;
}

int32_t DiscRadiusCells(float radius_cm, float num_grid_size) {
    // Adding 0.5 before truncation rounds half up. Example: 5.64 cm on a 0.01 m grid gives 5.64 +
    // 0.5, which truncates to 6.
    const float cells = radius_cm * 0.01f / num_grid_size + 0.5f;
    // Out of the int range the conversion is undefined; a radius that large only
    // has to fail the range checks, whose sums must not overflow either.
    constexpr float kLimit = 1073741824.0f; // 2^30
    // A NaN radius yields 0 cells, because converting NaN to an int is undefined.
    if (std::isnan(cells)) return 0;
    return static_cast<int32_t>(std::clamp(cells, -kLimit, kLimit));
}

namespace {
// Counts lattice points inside the radius-R circle with dj from dj_from to R. For R = 2 the full
// disc has 13, and from dj = -1 it has 12.
int32_t CountDisc(int32_t R, int32_t dj_from) {
    int32_t count = 0;
    for (int32_t dj = dj_from; dj <= R; ++dj)
        for (int32_t dk = -R; dk <= R; ++dk)
            if (dj * dj + dk * dk <= R * R) ++count;
    return count;
}
} // namespace

int32_t AreaInt(int32_t R) {
    return CountDisc(R, -R);
}
int32_t AreaIntSym(int32_t R) {
    return CountDisc(R, -1);
}

float DriverDynamics(const DriverConstants& k, float E, float drive_cos, float drive_sin,
                     DriverState& s, ImpedanceSums& sums) {
    const float dt = k.dt;
    const float dt2 = dt * dt;
    // This is a predictor step. The velocity from the last two positions gives a trial current and
    // force, the trial position yields a central velocity u1, and u1 then sets the final current
    // and force.
    const float u0 = (s.x - s.x_prev) / dt;
    // From a backward difference of the coil: (Le/dt + Re + Rg) i = E - BL u + Le i_prev / dt.
    const float G = k.Le / dt + k.Re + k.Rg;
    const float H = k.Le * s.i / dt;
    const float i0 = (E - k.BL * u0 + H) / G;
    // The force of the pressure difference across the disc area.
    const float load = (s.p_right - s.p_left) * k.Sd;
    const float F0 = k.BL * i0 - s.x / k.Cms - k.Rms * u0 - load;
    const float x_est = 2.0f * s.x - s.x_prev + F0 * dt2 / k.Mms;
    const float u1 = (x_est - s.x_prev) / (2.0f * dt);
    const float i = (E - k.BL * u1 + H) / G;
    const float F = k.BL * i - s.x / k.Cms - k.Rms * u1 - load;
    // V is the terminal voltage: the generator voltage less the drop across Rg.
    const float V = E - k.Rg * i;
    sums.v_cos += V * drive_cos;
    sums.v_sin += V * drive_sin;
    sums.i_cos += i * drive_cos;
    sums.i_sin += i * drive_sin;
    // The step count is taken before this step's increment. With the INT64_MAX defaults, no tail
    // sums are taken.
    if (sums.steps >= k.tail_from) {
        float* tail = sums.tail[sums.steps >= k.tail_split ? 1 : 0];
        tail[0] += i * drive_cos;
        tail[1] += i * drive_sin;
        tail[2] += V * drive_cos;
        tail[3] += V * drive_sin;
    }
    ++sums.steps;
    // Central-difference position update using the corrected force, then the positions shift by
    // one step.
    const float x_new = 2.0f * s.x - s.x_prev + F * dt2 / k.Mms;
    s.x_prev = s.x;
    s.x = x_new;
    s.i = i;
    // Scales the diaphragm acceleration F / Mms by Sd / area and by the cell size.
    return -1.26f * (k.Sd / k.area) * (F / k.Mms) * k.dx;
}

void PressureRightLeft(const Grid& g, const float* field, int32_t x1, int32_t x2, int32_t x3,
                       int32_t R, float divisor, float& p_left, float& p_right) {
    float left = 0.0f, right = 0.0f;
    for (int32_t dj = -R; dj <= R; ++dj) {
        for (int32_t dk = -R; dk <= R; ++dk) {
            // Only cells inside the disc count, matching the disc AreaInt counts.
            if (dj * dj + dk * dk > R * R) continue;
            left += field[g.at(x1 - 1, x2 + dj, x3 + dk)];
            right += field[g.at(x1 + 1, x2 + dj, x3 + dk)];
        }
    }
    // The caller passes the disc's cell count as the divisor, so these are mean pressures.
    p_left = left / divisor;
    p_right = right / divisor;
}

void ImpedanceFromSums(const ImpedanceSums& s, float& magnitude, float& phase) {
    // W = |V|^2, and the magnitude is |V| / |I|.
    const float W = s.v_cos * s.v_cos + s.v_sin * s.v_sin;
    magnitude = std::sqrt(W / (s.i_cos * s.i_cos + s.i_sin * s.i_sin));
    const float Y = (s.i_cos * s.v_sin - s.i_sin * s.v_cos) / W;
    const float X = (s.i_cos * s.v_cos + s.i_sin * s.v_sin) / W;
    phase = -std::atan2(Y, X) * 57.295784f;
}

float ImpedanceTailChange(const ImpedanceSums& s) {
    // Z = V / I with V = v_cos - j v_sin and I = i_cos - j i_sin alike.
    const auto impedance = [](float i_cos, float i_sin, float v_cos, float v_sin) {
        return std::complex<double>(v_cos, -double(v_sin)) /
               std::complex<double>(i_cos, -double(i_sin));
    };
    const float* const t0 = s.tail[0];
    const float* const t1 = s.tail[1];
    const std::complex<double> before = impedance(t0[0], t0[1], t0[2], t0[3]);
    const std::complex<double> last = impedance(t1[0], t1[1], t1[2], t1[3]);
    const std::complex<double> run = impedance(s.i_cos, s.i_sin, s.v_cos, s.v_sin);
    // Still changing at the end, or the run's value (taken from its start)
    // still far from where the run ended.
    const double change = std::max(std::abs(last - before), std::abs(run - last)) / std::abs(last);
    // A NaN result, as from 0 / 0, is returned as NaN.
    if (std::isnan(change)) return std::numeric_limits<float>::quiet_NaN();
    // Beyond float's range (a tail without current) counts as far from settled.
    return change < double(std::numeric_limits<float>::max())
               ? static_cast<float>(change)
               : std::numeric_limits<float>::infinity();
}

} // namespace tarvo
