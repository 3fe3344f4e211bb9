// The lumped driver model: values derived from the Thiele-Small set, the
// diaphragm disc, and the driver's electrical impedance, alone and in a room.
#include "driver_model.h"
#include "grid.h"
#include "sample_room.h"
#include "small_room.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

namespace tarvo::testing {
namespace {

constexpr double kTwoPi = 6.283185307179586;
// Used only by Textbook to turn Vas into a compliance: 1.26 * 340 * 340 = 145656.
constexpr double kRhoC2 = 1.26 * 340.0 * 340.0; // Pa

using DriverModelTest = SolverTest;

// The textbook relations, in double precision.
struct Mechanical {
    // The five values GetDriverDataFromTS derives, kept in double so that ExpectDerived can
    // compare each one against its own relative tolerance.
    double Cms, Mms, Rms, BL, Radius;
};
// Works from the angular resonance ws = 2π·Fs. Cms is Vas, scaled by 1e-3, over kRhoC2·Sd². Mms,
// Rms and BL then follow from ws, Cms and the two Q values. Radius is 100·sqrt(Sd/π), the radius
// of a disc of area Sd.
Mechanical Textbook(const DriverParameters& d) {
    const double ws = kTwoPi * d.Fs;
    // double{d.Sd} makes the square of Sd in double rather than in float.
    const double Cms = d.Vas * 1e-3 / (kRhoC2 * double{d.Sd} * d.Sd);
    return {Cms, 1.0 / (ws * ws * Cms), 1.0 / (ws * Cms * d.Qms),
            std::sqrt(d.Re / (ws * Cms * d.Qes)), 100.0 * std::sqrt(d.Sd / 3.141592653589793)};
}

// Each tolerance is relative to the textbook value, so 2e-5 leaves room for the float fields of
// DriverParameters.
void ExpectDerived(const DriverParameters& d, double tolerance) {
    const Mechanical m = Textbook(d);
    EXPECT_NEAR(d.Cms, m.Cms, tolerance * m.Cms);
    EXPECT_NEAR(d.Mms, m.Mms, tolerance * m.Mms);
    EXPECT_NEAR(d.Rms, m.Rms, tolerance * m.Rms);
    EXPECT_NEAR(d.BL, m.BL, tolerance * m.BL);
    EXPECT_NEAR(d.Radius, m.Radius, tolerance * m.Radius);
}

// Three drivers far apart in size, with the derived fields preset to 0, -1 and 7. Each must come
// out at the textbook values whatever those fields held, and the ten input fields, the three
// integers included, must come back byte for byte.
TEST_F(DriverModelTest, DerivesTheMechanicalValues) {
    const DriverParameters drivers[] = {
        {6.0f, 0.0133f, 40.0f, 50.0f, 0.4f, 3.0f, 0.001f, 11, 12, 13, 0, 0, 0, 0, 0},
        {4.5f, 0.049f, 23.0f, 235.0f, 0.5f, 5.1f, 0.0f, 46, 30, 25, -1, -1, -1, -1, -1},
        {8.0f, 0.0005f, 300.0f, 0.2f, 0.9f, 12.0f, 0.00005f, 3, 4, 5, 7, 7, 7, 7, 7}};
    for (const DriverParameters& given : drivers) {
        SCOPED_TRACE(given.Fs);
        DriverParameters d = given;
        solver.GetDriverDataFromTS(&d);
        ExpectDerived(d, 2e-5);
        // The first ten fields are inputs and stay as they were.
        EXPECT_EQ(std::memcmp(&d, &given, offsetof(DriverParameters, Mms)), 0);
    }
    // None of these values, Le = 0, Vas = 0.2 and Qms = 12 among them, draws a message of any
    // kind.
    EXPECT_TRUE(Messages().empty());
}

// Fixed numbers as a check on Textbook itself. Traced through it, Cms = 0.05 / (145656 · 0.0133²)
// ≈ 0.05 / 25.77 ≈ 0.00194, then Mms ≈ 0.0082, Rms ≈ 0.68, BL ≈ 5.55 and Radius ≈ 6.51, each
// within 1 %.
TEST_F(DriverModelTest, DerivedValuesOfAMidrangeDriver) {
    DriverParameters d{6.0f, 0.0133f, 40.0f, 50.0f, 0.4f, 3.0f, 0.001f, 0, 0, 0, 0, 0, 0, 0, 0};
    solver.GetDriverDataFromTS(&d);
    EXPECT_NEAR(d.Cms, 0.00194, 0.01 * 0.00194);
    EXPECT_NEAR(d.Mms, 0.0082, 0.01 * 0.0082);
    EXPECT_NEAR(d.Rms, 0.68, 0.01 * 0.68);
    EXPECT_NEAR(d.BL, 5.55, 0.01 * 5.55);
    EXPECT_NEAR(d.Radius, 6.51, 0.01 * 6.51);
}

// Values that are out of range but valid give four TARVO_MSG_STRANGE messages and no error. The
// derivation still runs and ErrorText stays at "No errors".
TEST_F(DriverModelTest, EveryImplausibleValueIsReportedAndTheValuesStillDerived) {
    ASSERT_EQ(solver.Init(10, 10, 10, 0.01f, 0), 0);
    DriverParameters d{6.0f, 0.0133f, 40.0f, 2500.0f, 60.0f, 60.0f, 11.0f, 0, 0, 0, 0, 0, 0, 0, 0};
    solver.GetDriverDataFromTS(&d);
    // The messages come in the order Vas, Qms, Qes, Le, not in field order, since Qes sits before
    // Qms in the record. Each prints its value with four decimals.
    const char* expected[] = {"Strange driver.Vas=2500.0000", "Strange driver.Qms=60.0000",
                              "Strange driver.Qes=60.0000", "Strange driver.Le=11.0000"};
    ASSERT_EQ(Messages().size(), 4u);
    for (std::size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(Messages()[n].kind, TARVO_MSG_STRANGE);
        EXPECT_EQ(Messages()[n].text, expected[n]);
    }
    ExpectDerived(d, 2e-5);
    EXPECT_EQ(ErrorText(), "No errors");
}

// One invalid record: the five inputs it sets, the rest being fixed in the test, and the single
// error message expected.
struct InvalidDriver {
    const char* name;
    float Re, Vas, Qes, Qms, Le;
    const char* message;
};
// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const InvalidDriver& c, std::ostream* os) {
    *os << c.name;
}

class InvalidDriverTest : public SolverTest, public ::testing::WithParamInterface<InvalidDriver> {};

// An invalid record is left untouched to the last byte, the preset derived fields -1 to -5
// included. Only one TARVO_MSG_ERROR message is sent even when several fields are bad, and
// ErrorText is not set by it.
TEST_P(InvalidDriverTest, ReportsTheFirstAndLeavesTheRecordAndErrorTextAlone) {
    const InvalidDriver& c = GetParam();
    ASSERT_EQ(solver.Init(10, 10, 10, 0.01f, 0), 0);
    const DriverParameters given{c.Re, 0.0133f, 40.0f, c.Vas, c.Qes, c.Qms, c.Le, 1,
                                 2,    3,       -1.0f, -2.0f, -3.0f, -4.0f, -5.0f};
    DriverParameters d = given;
    solver.GetDriverDataFromTS(&d);
    EXPECT_EQ(std::memcmp(&d, &given, sizeof d), 0);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].kind, TARVO_MSG_ERROR);
    EXPECT_EQ(Messages()[0].text, c.message);
    EXPECT_EQ(ErrorText(), "No errors");
}

// Gives each instance its case's name, which therefore has to be a valid test-name identifier.
std::string InvalidDriverName(const ::testing::TestParamInfo<InvalidDriver>& p) {
    return p.param.name;
}

// Most cases pair two bad values, which pins down the order of the checks. Re comes before Vas,
// Vas before Qes (Qes is 0 there), Qes before Qms (Qms is 0) and Qms before Le (Le is -1). Re = 0
// and Qes = 0 are errors, while Le = 0 passes in every other case.
INSTANTIATE_TEST_SUITE_P(
    Values, InvalidDriverTest,
    ::testing::Values(InvalidDriver{"Re", 0, 50, 0.4f, 3, 0, "Error: driver.Re=0.0000"},
                      InvalidDriver{"ReBeforeVas", -2, 0, 0.4f, 3, 0, "Error: driver.Re=-2.0000"},
                      InvalidDriver{"Vas", 6, -1, 0, 3, 0, "Error: driver.Vas=-1.0000"},
                      InvalidDriver{"Qes", 6, 50, 0, 0, 0, "Error: driver.Qes=0.0000"},
                      InvalidDriver{"Qms", 6, 50, 0.4f, -3, -1, "Error: driver.Qms=-3.0000"},
                      InvalidDriver{"Le", 6, 50, 0.4f, 3, -0.5f, "Error: driver.Le=-0.5000"},
                      // Implausible values go unreported once an error has ended the operation.
                      InvalidDriver{"ErrorHidesStrange", 6, 3000, 0.4f, 60, -1,
                                    "Error: driver.Le=-1.0000"}),
    InvalidDriverName);

// The counts fit the cells whose squared offset from the centre is at most R²: 1, 5, 13, 29, 317.
// The symmetric counts fit the same disc with the rows more than one cell past the axis on one
// side dropped. For R = 2, 13 less the one cell at offset 2 leaves 12; for R = 3, 29 less 5 and 1
// leaves 23.
TEST(DiscTest, CellCountsOfTheDiscAndItsSymmetricPart) {
    struct Case {
        int32_t R, area, area_sym;
    };
    const Case cases[] = {{0, 1, 1}, {1, 5, 5}, {2, 13, 12}, {3, 29, 23}, {10, 317, 188}};
    for (const Case& c : cases) {
        EXPECT_EQ(AreaInt(c.R), c.area) << c.R;
        EXPECT_EQ(AreaIntSym(c.R), c.area_sym) << c.R;
    }
}

TEST(DiscTest, RadiusInCellsRoundsHalfUp) {
    struct Case {
        float radius_cm, cell;
        int32_t R;
    };
    const Case cases[] = {{0.0f, 0.01f, 0},  {0.49f, 0.01f, 0}, {0.51f, 0.01f, 1},
                          {2.4f, 0.01f, 2},  {2.6f, 0.01f, 3},  {12.49f, 0.01f, 12},
                          {6.51f, 0.05f, 1}, {6.51f, 0.02f, 3}, {6.51f, 0.04f, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(DiscRadiusCells(c.radius_cm, c.cell), c.R) << c.radius_cm << " cm / " << c.cell;
}

// The diaphragm sits at plane 4, so left reads plane 3 and right reads plane 5. The thousands show
// which plane was read, and the remainder shows that only the disc's cells were summed.
TEST(DiscTest, AirLoadIsTheMeanOverTheDiscBesideTheDiaphragm) {
    Grid g;
    g.X1 = 9, g.X2 = 9, g.X3 = 9;
    g.N = 9 * 9 * 9;
    const int32_t x1 = 4, x2 = 4, x3 = 4, R = 2;
    // Plane index in the thousands, squared distance from the disc axis below:
    // a square instead of the disc, or other planes, change the means.
    std::vector<float> field(static_cast<std::size_t>(g.N));
    for (int32_t i = 0; i < 9; ++i)
        for (int32_t j = 0; j < 9; ++j)
            for (int32_t k = 0; k < 9; ++k)
                field[static_cast<std::size_t>(g.at(i, j, k))] =
                    static_cast<float>(1000 * i + (j - x2) * (j - x2) + (k - x3) * (k - x3));
    // Over the 13 cells of the disc the squared distances add up to 28.
    float left = 0, right = 0;
    PressureRightLeft(g, field.data(), x1, x2, x3, R, 13.0f, left, right);
    EXPECT_FLOAT_EQ(left, (3000.0f * 13 + 28) / 13);
    EXPECT_FLOAT_EQ(right, (5000.0f * 13 + 28) / 13);
    // With a divisor of 12 the same sum is divided by 12, not by the 13 cells summed. The mean
    // divides by the value passed in, as ReferenceLoop does when it passes As in symmetric runs.
    PressureRightLeft(g, field.data(), x1, x2, x3, R, 12.0f, left, right);
    EXPECT_FLOAT_EQ(left, (3000.0f * 13 + 28) / 12);
}

// --- Impedance ---------------------------------------------------------------

// Closed form of the driver in free air: coil in series with the motional
// impedance of the suspension.
std::complex<double> FreeAirImpedance(const DriverParameters& d, double f) {
    // At resonance the mass and compliance terms cancel, so the motional part becomes BL²/Rms. For
    // the midrange driver that is about 30.75 / 0.683 ≈ 45 Ω.
    const double w = kTwoPi * f;
    const std::complex<double> j(0, 1);
    const std::complex<double> mechanical =
        double{d.Rms} + j * w * double{d.Mms} + 1.0 / (j * w * double{d.Cms});
    return double{d.Re} + j * w * double{d.Le} + double{d.BL} * d.BL / mechanical;
}

// Same, written with the electrical resonance: Res = Re * Qms / Qes.
double FreeAirMagnitude(const DriverParameters& d, double f) {
    const std::complex<double> j(0, 1);
    const double Res = d.Re * d.Qms / d.Qes;
    const std::complex<double> z = double{d.Re} + j * kTwoPi * f * double{d.Le} +
                                   Res / (1.0 + j * double{d.Qms} * (f / d.Fs - d.Fs / f));
    return std::abs(z);
}

// FreeAirImpedance has no Rg term. The cases with Rg = 3 and Rg = 2 therefore check that the
// impedance taken from the sums is the driver's own, without the series resistance.
TEST(ImpedanceTest, DriverWithoutAirLoadMatchesItsClosedForm) {
    struct Case {
        float Le, Rg, f;
    };
    const Case cases[] = {{0.0f, 0.0f, 20.0f},    {0.0f, 0.0f, 40.0f},    {0.0f, 3.0f, 40.0f},
                          {0.001f, 0.0f, 100.0f}, {0.001f, 2.0f, 500.0f}, {0.0f, 0.0f, 300.0f}};
    const float dx = 0.01f;
    // dt = dx·√0.3 / 340, about 1.61e-5 s for dx = 0.01, so the loop below runs some 62 000 steps.
    const float dt = std::sqrt(dx * 0.3f * dx / 115600.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "Le " << c.Le << " Rg " << c.Rg << " f " << c.f);
        DriverParameters d{6.0f, 0.0133f, 40.0f, 50.0f, 0.4f, 3.0f, c.Le, 0, 0, 0, 0, 0, 0, 0, 0};
        uint8_t stop = 0;
        // A Reporter with no callback, so whatever DeriveFromTS reports goes nowhere.
        Reporter quiet(nullptr, &stop);
        DeriveFromTS(d, quiet);
        // Sd appears twice; in the second slot MakePlan passes the disc's cell area A·dx².
        const DriverConstants k{d.Re, c.Rg, d.Le, d.BL, d.Mms, d.Cms, d.Rms, d.Sd, d.Sd, dx, dt};
        // This test never calls PressureRightLeft, so no air pressure is fed into this state.
        DriverState s;
        ImpedanceSums sums;
        const float omega = c.f * 6.283185f, amplitude = 2.83f * 1.41f;
        // One second: the start-up transient is a small part of the sums.
        const int64_t steps = static_cast<int64_t>(1.0f / dt);
        for (int64_t m = 0; m < steps; ++m) {
            const float theta = static_cast<float>(m) * dt * omega;
            const float cs = std::cos(theta), sn = std::sin(theta);
            // The drive voltage is sn·amplitude, while cs and sn are the reference pair the sums
            // are projected on, as in ReferenceLoop.
            DriverDynamics(k, sn * amplitude, cs, sn, s, sums);
        }
        float magnitude = 0, phase = 0;
        // The phase comes out in degrees, hence the 180/π conversion of std::arg below.
        ImpedanceFromSums(sums, magnitude, phase);

        const std::complex<double> z = FreeAirImpedance(d, c.f);
        EXPECT_NEAR(magnitude, std::abs(z), 0.03 * std::abs(z));
        EXPECT_NEAR(phase, std::arg(z) * 180.0 / 3.141592653589793, 3.0);
    }
}

// Each current term is exactly the voltage term over 4, so the ratio is 4 whatever the window. The
// 1000 steps of 0.01 rad cover no whole number of cycles, and the result still holds.
TEST(ImpedanceTest, SumsOfAPureResistanceGiveItsValueAndNoPhase) {
    // Current in phase with the voltage, a quarter of its size.
    ImpedanceSums sums;
    for (int m = 0; m < 1000; ++m) {
        const float theta = static_cast<float>(m) * 0.01f;
        const float V = std::sin(theta), i = V / 4.0f;
        sums.v_cos += V * std::cos(theta);
        sums.v_sin += V * std::sin(theta);
        sums.i_cos += i * std::cos(theta);
        sums.i_sin += i * std::sin(theta);
    }
    float magnitude = 0, phase = 0;
    ImpedanceFromSums(sums, magnitude, phase);
    EXPECT_NEAR(magnitude, 4.0f, 1e-4f);
    EXPECT_NEAR(phase, 0.0f, 1e-3f);
}

// The sample woofer in the sample room: the air adds little to the driver's own
// impedance at these frequencies.
TEST_F(DriverModelTest, SampleDriverInTheRoomFollowsTheFreeAirCurve) {
    namespace sample = aurivo::sample;
    const sample::Room room;
    DriverParameters d{};
    // Configure also fills d with the sample driver, which FreeAirMagnitude then uses.
    ASSERT_TRUE(sample::Configure(&solver, room, &d));
    std::vector<float> pressure(static_cast<std::size_t>(room.cells()));
    std::vector<float> spl(static_cast<std::size_t>(room.half_cells()));
    std::vector<float> phase(spl.size());
    for (float f : {50.0f, 200.0f, 500.0f}) {
        SCOPED_TRACE(f);
        // Each frequency starts from a reset solver, so no field carries over from the previous
        // run.
        ASSERT_EQ(solver.ResetSolver(), 0);
        solver.SetTask(room.time_start, room.time_stop, f, room.Eo, room.Rg, 0, 100,
                       sample::Switches(false, true, true));
        ASSERT_EQ(solver.StartSimulation(pressure.data(), spl.data(), phase.data()), 0);
        float magnitude = 0, angle = 0;
        solver.GetImpedance(&magnitude, &angle);
        const double expected = FreeAirMagnitude(d, f);
        // The 10 % margin allows for the air load, which the closed form leaves out.
        EXPECT_NEAR(magnitude, expected, 0.1 * expected);
    }
}

} // namespace
} // namespace tarvo::testing
