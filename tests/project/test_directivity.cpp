// Directivity from stored fields: interpolation between half cells, the
// circles around the driver on a synthetic field, the polar FRD set.
#include "directivity.h"
#include "project_types.h"
#include "results_test_util.h"
#include "tarvo_project.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <functional>
#include <sstream>

namespace aurivo {
namespace {

constexpr double kPi = 3.141592653589793;
using Pressure = std::function<std::complex<double>(double x, double y, double z)>;

// Half-resolution SPL and phase of a complex pressure given at full-grid
// coordinates (half cell (i, j, k) is full cell (2i, 2j, 2k)).
struct Synthetic {
    int32_t nx, ny, nz;
    std::vector<float> spl, phase;
    Synthetic(int32_t X, int32_t Y, int32_t Z, const Pressure& p)
        : nx(X / 2), ny(Y / 2), nz(Z / 2), spl(size_t(nx) * ny * nz), phase(spl.size()) {
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j)
                for (int32_t k = 0; k < nz; ++k) {
                    const std::complex<double> v = p(2.0 * i, 2.0 * j, 2.0 * k);
                    const size_t n = (size_t(i) * ny + j) * nz + k;
                    spl[n] = float(20 * std::log10(std::max(std::abs(v), 1e-3)));
                    phase[n] = float(std::arg(v) * 180 / kPi);
                }
    }
    HalfFields Fields() const { return HalfFields{nx, ny, nz, 2, spl.data(), phase.data()}; }
};

double Db(double magnitude) {
    return 20 * std::log10(std::max(magnitude, 1e-3));
}

TEST(Directivity, InterpolatesTheComplexPressureBetweenHalfCells) {
    // A pressure linear in x, y, z is reproduced exactly by trilinear
    // interpolation of the complex values; one with a null between two half
    // cells (x = 5) shows it, where dB would stay at the cells' level.
    const Pressure linear = [](double x, double y, double z) {
        return std::complex<double>(1, 0.5) * (x - 7.0) + std::complex<double>(0, 0.3) * y +
               0.2 * z;
    };
    const Pressure null = [](double x, double, double) { return std::complex<double>(x - 5.0, 0); };
    const Synthetic a(12, 10, 8, linear), b(12, 10, 8, null);
    const double points[][3] = {{3.3, 4.1, 2.7}, {0, 0, 0}, {10, 8, 6}, {9.5, 0.25, 5.9}};
    for (const auto& q : points) {
        float spl = 0, phase = 0;
        ASSERT_TRUE(SampleHalfFields(a.Fields(), q[0], q[1], q[2], spl, phase));
        const std::complex<double> v = linear(q[0], q[1], q[2]);
        EXPECT_NEAR(spl, Db(std::abs(v)), 1e-3) << q[0] << " " << q[1] << " " << q[2];
        EXPECT_NEAR(phase, std::arg(v) * 180 / kPi, 1e-3);
    }
    float spl = 0, phase = 0;
    ASSERT_TRUE(SampleHalfFields(b.Fields(), 5, 3, 3, spl, phase));
    EXPECT_LT(spl, -50);
    ASSERT_TRUE(SampleHalfFields(b.Fields(), 4.5, 3, 3, spl, phase));
    EXPECT_NEAR(spl, Db(0.5), 1e-3);
    EXPECT_NEAR(std::fabs(phase), 180, 1e-3);

    // Outside the half grid (full coordinates 0 .. 10, 0 .. 8, 0 .. 6).
    for (const auto& q :
         {std::array<double, 3>{-0.1, 1, 1}, {10.1, 1, 1}, {1, 8.5, 1}, {1, 1, 6.01}, {NAN, 1, 1}})
        EXPECT_FALSE(SampleHalfFields(a.Fields(), q[0], q[1], q[2], spl, phase));

    // A symmetric grid reads beyond its mirror plane as the mirror image.
    HalfFields mirrored = a.Fields();
    mirrored.mirrored = true;
    mirrored.mirrorY = 6;
    float left = 0, right = 0, unused = 0;
    ASSERT_TRUE(SampleHalfFields(mirrored, 3, 4.5, 2, left, unused));
    ASSERT_TRUE(SampleHalfFields(mirrored, 3, 7.5, 2, right, unused));
    EXPECT_FLOAT_EQ(left, right);
}

// A project of 20 x 16 x 12 cells, driver at (10, 8, 6) facing -x, whose
// one result is the field p.
struct SyntheticProject {
    TTarvoProject project;
    explicit SyntheticProject(const Pressure& p) {
        project.SetDimensions(20, 16, 12);
        project.Driver.x1 = 10;
        project.Driver.x2 = 8;
        project.Driver.x3 = 6;
        project.MicX = 2;
        project.MicY = 8;
        project.MicZ = 6;
        const Synthetic s(20, 16, 12, p);
        std::vector<float> pressure(20 * 16 * 12, 0.0f);
        project.AddResult(pressure.data(), s.spl.data(), s.phase.data(), 100, 8, 0);
    }
};

TEST(Directivity, CirclesAroundTheDriverReadAKnownPattern) {
    // A dipole along the axis (p = r cos) with a vertical part in quadrature:
    // p = -(x - 10) + 0.5 i (z - 6). Horizontal circle: r cos(a); vertical:
    // r cos(a) + 0.5 i r sin(a).
    SyntheticProject s(
        [](double x, double, double z) { return std::complex<double>(-(x - 10), 0.5 * (z - 6)); });
    const PolarSet set = ComputeDirectivity(s.project, PolarOptions{});
    // The largest circle: z has 0 .. 10 around 6, so 4 cells.
    EXPECT_DOUBLE_EQ(set.layout.radius, 4);
    EXPECT_TRUE(set.layout.skipped.empty());
    ASSERT_EQ(set.layout.points.size(), 2u * 72);
    EXPECT_EQ(set.frequencies, std::vector<float>{100});
    struct Case {
        PolarPlane plane;
        double angle, x, y, z;
        std::complex<double> p;
    };
    const double r = 4, h = r * std::sqrt(0.5);
    const Case cases[] = {
        {PolarPlane::Horizontal, 0, 6, 8, 6, r},
        {PolarPlane::Horizontal, 60, 8, 8 + r * std::sqrt(0.75), 6, r / 2},
        {PolarPlane::Horizontal, -135, 10 + h, 8 - h, 6, -h},
        {PolarPlane::Horizontal, 180, 14, 8, 6, -r},
        {PolarPlane::Vertical, 90, 10, 8, 10, {0, 0.5 * r}},
        {PolarPlane::Vertical, -45, 10 - h, 8, 6 - h, {h, -0.5 * h}},
    };
    for (const Case& c : cases) {
        const int i = set.Find(c.plane, c.angle);
        ASSERT_GE(i, 0) << c.angle;
        const PolarPoint& q = set.layout.points[size_t(i)];
        EXPECT_NEAR(q.x, c.x, 1e-9);
        EXPECT_NEAR(q.y, c.y, 1e-9);
        EXPECT_NEAR(q.z, c.z, 1e-9);
        EXPECT_NEAR(set.spl[size_t(i)][0], Db(std::abs(c.p)), 1e-3) << c.angle;
        EXPECT_NEAR(std::remainder(set.phase[size_t(i)][0] - std::arg(c.p) * 180 / kPi, 360), 0,
                    1e-3)
            << c.angle;
    }
    // The null of the dipole at 90 degrees in the horizontal plane.
    EXPECT_LT(set.spl[size_t(set.Find(PolarPlane::Horizontal, 90))][0], -50);
    EXPECT_EQ(set.Find(PolarPlane::Horizontal, -180), -1); // the same point as 180
}

TEST(Directivity, PointsOutsideTheGridOrInsideTheEnclosureAreLeftOut) {
    PolarGrid grid;
    grid.X = 20;
    grid.Y = 16;
    grid.Z = 12;
    grid.driver = {10, 8, 6};
    // 5 cm (5 cells): the vertical circle leaves z = 0 .. 10 at its top and
    // bottom, the horizontal one stays inside.
    PolarOptions options;
    options.radius = 0.05;
    options.step = 15;
    PolarLayout layout = LayoutCircles(grid, 0.01, options);
    ASSERT_EQ(layout.skipped.size(), 1u);
    EXPECT_NE(layout.skipped[0].find("vertical"), std::string::npos);
    EXPECT_NE(layout.skipped[0].find("at most 0.04 m"), std::string::npos) << layout.skipped[0];
    for (const PolarPoint& q : layout.points)
        EXPECT_TRUE(q.z >= 0 && q.z <= 10 && q.x >= 0 && q.x <= 18 && q.y >= 0 && q.y <= 14);

    // A closed box behind the driver (x 11 .. 15 around the axis): the
    // points in its cavity are left out, the ones in front are kept.
    grid.walls.assign(20 * 16 * 12, 0);
    for (int x = 10; x <= 16; ++x)
        for (int y = 4; y <= 12; ++y)
            for (int z = 2; z <= 10; ++z)
                if (x == 10 || x == 16 || y == 4 || y == 12 || z == 2 || z == 10)
                    grid.walls[size_t((x * 16 + y) * 12 + z)] = 1;
    options.radius = 0.03;
    options.step = 45;
    layout = LayoutCircles(grid, 0.01, options);
    for (const PolarPoint& q : layout.points) EXPECT_LT(std::fabs(q.angle), 91) << q.angle;
    ASSERT_EQ(layout.skipped.size(), 2u);
    EXPECT_NE(layout.skipped[0].find("135, 180"), std::string::npos) << layout.skipped[0];
    EXPECT_EQ(std::vector<uint8_t>{}, EnclosedCells(grid.walls, 20, 16, 11));

    // Bad requests fail with a reason; nothing readable is an error too.
    grid.walls.clear();
    for (const auto& [radius, step] :
         {std::pair{0.03, 0.0}, {0.03, 181.0}, {-1.0, 5.0}, {double(NAN), 5.0}, {5.0, 5.0}})
        EXPECT_THROW(LayoutCircles(grid, 0.01, PolarOptions{radius, false, {}, step}), Error)
            << radius << " " << step;
    grid.driver = {0, 8, 6}; // on the border: no circle fits
    EXPECT_THROW(LayoutCircles(grid, 0.01, PolarOptions{}), Error);
}

TEST(Directivity, WritesOneFrdFilePerAngle) {
    SyntheticProject s([](double x, double y, double) { return std::complex<double>(x + 1, y); });
    s.project.AddResult(
        std::vector<float>(20 * 16 * 12).data(),
        Synthetic(20, 16, 12, [](double, double, double) { return 2.0; }).spl.data(),
        Synthetic(20, 16, 12, [](double, double, double) { return 2.0; }).phase.data(), 50, 8, 0);
    PolarOptions options;
    options.step = 7.5;
    const PolarSet set = ComputeDirectivity(s.project, options);
    EXPECT_EQ(PolarFileName("box", PolarPlane::Horizontal, 30), "box hor 30.frd");
    EXPECT_EQ(PolarFileName("box", PolarPlane::Vertical, -7.5), "box ver -7.5.frd");
    EXPECT_EQ(PolarFileName("my box", PolarPlane::Vertical, 0), "my box ver 0.frd");

    test::TempFolder folder;
    const auto written = WritePolarSet(set, folder.path() / "polar", "box", "box.avo");
    ASSERT_EQ(written.size(), 2u * 48);
    std::ifstream in(folder.path() / "polar" / "box hor -172.5.frd");
    ASSERT_TRUE(in.good());
    std::string line;
    std::vector<std::array<double, 3>> rows;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '*') continue;
        std::istringstream fields(line);
        std::array<double, 3> row{};
        fields >> row[0] >> row[1] >> row[2];
        rows.push_back(row);
    }
    // Rising frequency; the 50 Hz result is the flat field of 2 Pa.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], 50);
    EXPECT_NEAR(rows[0][1], Db(2), 1e-3);
    EXPECT_EQ(rows[1][0], 100);
    const PolarPoint& q = set.layout.points[size_t(set.Find(PolarPlane::Horizontal, -172.5))];
    EXPECT_NEAR(rows[1][1], Db(std::abs(std::complex<double>(q.x + 1, q.y))), 1e-3);

    EXPECT_THROW(WritePolarSet(set, folder.path(), "a/b", "x"), Error);
    EXPECT_THROW(WritePolarSet(set, folder.path() / "polar" / "box hor 0.frd", "c", "x"), Error);
}

TEST(Directivity, NeedsResultsWithFields) {
    TTarvoProject empty;
    EXPECT_THROW(ComputeDirectivity(empty, PolarOptions{}), Error);
    SyntheticProject s([](double, double, double) { return 1.0; });
    s.project.SetDataMode(kDataModeNone);
    EXPECT_THROW(ComputeDirectivity(s.project, PolarOptions{}), Error);
}

} // namespace
} // namespace aurivo
