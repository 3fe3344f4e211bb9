/*
 * Tests the text interface to project values. SetProjectValue parses a value in the file's own
 * format and stores it, and GetProjectValue formats it back, so a value set is the value read. A
 * refused value throws Error whose message names the key, the value and the rule, and leaves the
 * field as it was. ProjectKeys lists every key in file order, from project.Xsize to mic.
 * ProjectValuesProblem checks that values fit together, such as positions inside the grid, and
 * returns an empty string when they do.
 */
#include "project_keys.h"
#include "project_types.h"
#include "tarvo_project.h"

#include <gtest/gtest.h>

using namespace aurivo;

// Every key reads back what was set in the file's own format, and the list
// follows the file's order.
TEST(ProjectKeys, EveryKeyRoundTrips) {
    TTarvoProject p;
    ASSERT_EQ(ProjectKeys().front(), "project.Xsize");
    ASSERT_EQ(ProjectKeys().back(), "mic");
    // The "faces" key reads back as one value when all six are equal and as six values otherwise.
    const std::pair<const char*, const char*> cases[] = {{"project.Xsize", "70"},
                                                         {"project.Compression", "12"},
                                                         {"project.Symmetry", "True"},
                                                         {"project.GridSize", "0.02000"},
                                                         {"project.FreqMax", "1000.00000"},
                                                         {"project.DataMode", "0"},
                                                         {"driver.Fs", "40.50000"},
                                                         {"driver.Xd", "5"},
                                                         {"driver.R", "12.00000"},
                                                         {"job.Eo", "-2.83000"},
                                                         {"job.trace", "False"},
                                                         {"job.step", "3"},
                                                         {"project.FaceXmin", "0.75000"},
                                                         {"faces", "1.00000"},
                                                         {"faces", "1.00000,0.00000,0.50000,"
                                                                   "0.50000,0.00000,0.25000"},
                                                         {"mic", "1,2,3"}};
    for (const auto& [key, value] : cases) {
        SetProjectValue(p, key, value);
        EXPECT_EQ(GetProjectValue(p, key), value) << key;
    }
    // Surrounding spaces are ignored, and 0 reads as False.
    SetProjectValue(p, "job.comp_phase", " 0 ");
    EXPECT_EQ(GetProjectValue(p, "job.comp_phase"), "False");
    // mic sets the three microphone coordinates in the order x, y, z.
    EXPECT_EQ(p.MicZ, 3);
    // Every listed key must be readable, even ones the cases above do not set.
    for (const std::string& key : ProjectKeys()) EXPECT_NO_THROW(GetProjectValue(p, key)) << key;
}

// A bad value is refused naming the key, the value and the rule, and the
// project keeps its old value.
TEST(ProjectKeys, BadValuesAreRefusedAndChangeNothing) {
    const struct {
        const char* key;
        const char* value;
        const char* says;
    } cases[] = {
        {"project.Xsize", "9", "must be at least 10"},
        {"project.Xsize", "12.5", "not a whole number"},
        {"project.FreqMax", "1001", "must be at most 1000"},
        {"project.FreqStep", "1", "must be above 1"},
        {"project.GridSize", "0", "must be at least 0.001"},
        // Absurd values ran and stored infinities or NaN as results.
        {"project.GridSize", "3e38", "must be at most 1"},
        {"driver.Le", "3e38", "must be at most 1"},
        {"job.Rg", "3e38", "must be at most 1000"},
        {"job.Eo", "-1e6", "must be at least -1000"},
        {"project.GridSize", "inf", "not a finite number"},
        {"project.FreqMin", "1e39", "not a finite number"},
        {"project.DataMode", "3", "must be at most 2"},
        {"driver.Re", "-1", "must be at least 0"},
        {"driver.Fs", "forty", "not a number"},
        {"job.trace", "maybe", "not True or False"},
        {"mic", "1,2", "three whole numbers"},
        {"project.FaceYmax", "-0.1", "must be at least 0"},
        {"faces", "1.5", "from 0 (absorbing) to 1 (rigid)"},
        {"faces", "1,0", "one value for all faces or six, not 2"},
        {"faces", "0,0,0,0,0,0,0", "not more"},
        {"faces", "0,x,0,0,0,0", "not a number"},
        {"mic", "1,2,3,4", "three whole numbers"},
        {"mic", "1,-2,3", "must be at least 0"},
        {"nothing", "1", "Unknown key \"nothing\""},
    };
    for (const auto& c : cases) {
        TTarvoProject p;
        const bool known = std::string(c.key) != "nothing";
        // The value before the failed set is kept to prove the refusal changed nothing; an unknown
        // key has none.
        const std::string before = known ? GetProjectValue(p, c.key) : std::string();
        try {
            SetProjectValue(p, c.key, c.value);
            // Reaching this line means no Error was thrown.
            ADD_FAILURE() << c.key << "=" << c.value << " was accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        if (known) {
            EXPECT_EQ(GetProjectValue(p, c.key), before) << c.key;
        }
    }
}

TEST(ProjectKeys, TheWholeMustFitTheGrid) {
    TTarvoProject p;
    p.Xsize = p.Ysize = p.Zsize = 20;
    // A 20-cell grid with the driver at 5 and the microphone at 1 on each axis passes the check.
    p.Driver.x1 = p.Driver.x2 = p.Driver.x3 = 5;
    p.MicX = p.MicY = p.MicZ = 1;
    EXPECT_EQ(ProjectValuesProblem(p), "");
    // A coordinate of 20 equals the grid size, so it lies outside.
    SetProjectValue(p, "mic", "1,20,1");
    EXPECT_EQ(ProjectValuesProblem(p),
              "The microphone at (1, 20, 1) is outside the grid of 20 x 20 x 20 cells");
    SetProjectValue(p, "driver.Zd", "25");
    // find is used because the microphone is still outside too. driver.Zd moves the driver's third
    // coordinate to 25.
    EXPECT_NE(ProjectValuesProblem(p).find("The driver at (5, 5, 25)"), std::string::npos);
}
