// The project model and its file: defaults, keys and formats, tolerance of
// damaged sections, unknown elements, the frequency plan, the sample and the
// placements.
#include "enclosure_generator.h"
#include "placement.h"
#include "tarvo_class.h"
#include "tarvo_project.h"

#include <QImage>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <tuple>

namespace aurivo {
namespace {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder() {
        path_ = fs::temp_directory_path() /
                ("aurivo-project-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string Value(const pugi::xml_document& doc, const char* path) {
    return doc.first_element_by_path(path).text().as_string();
}

TEST(ProjectFile, ANewProjectWritesItsDefaults) {
    TempFolder tmp;
    TTarvoProject project;
    project.SetFileName(tmp.path() / "new.avo");
    // SetFileName alone must create the "new/data" folder beside the file, before anything is
    // saved.
    EXPECT_TRUE(fs::is_directory(tmp.path() / "new" / "data"));
    project.SaveToFile();
    const std::string text = ReadFile(tmp.path() / "new.avo");
    // rfind with position 0 only matches at the start, so this checks that the declaration opens
    // the file.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u);
    // Checks the layout: a newline, three spaces before project, six before its first key.
    EXPECT_NE(text.find("\n   <project>\n      <Xsize>10</Xsize>"), std::string::npos) << text;

    // Value returns an empty string for an element that is missing, so a key that is not written
    // fails with an empty actual value rather than crashing.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str()));
    const std::pair<const char*, const char*> expected[] = {
        {"trv/project/Xsize", "10"},
        {"trv/project/MicX", "1"},
        {"trv/project/Compression", "2"},
        {"trv/project/VisualResult", "True"},
        {"trv/project/Symmetry", "False"},
        {"trv/project/GridSize", "0.01000"},
        {"trv/project/FreqMin", "20.00000"},
        {"trv/project/FreqMax", "500.00000"},
        {"trv/project/FreqStep", "1.14100"},
        {"trv/project/DataMode", "2"},
        {"trv/driver/Xd", "8"},
        {"trv/driver/R", "0.00000"},
        {"trv/job/start", "0.01000"},
        {"trv/job/stop", "0.06000"},
        {"trv/job/trace", "True"},
        {"trv/job/step", "10"},
        {"trv/job/sample_SPL", "True"},
    };
    // Numbers keep the file's own format: float keys with five decimals, switches as True or
    // False, whole numbers bare.
    for (const auto& [path, value] : expected) EXPECT_EQ(Value(doc, path), value) << path;
    // Sections in the order a new project writes them.
    std::vector<std::string> order;
    for (pugi::xml_node n : doc.child("trv").children()) order.push_back(n.name());
    EXPECT_EQ(order,
              (std::vector<std::string>{"project", "driver", "job", "results", "Enclosure"}));
}

// Only fields changed from their defaults prove the load, since a load that did nothing would
// still pass on defaults.
TEST(ProjectFile, ReadsBackWhatItWrote) {
    TempFolder tmp;
    TTarvoProject a;
    a.SetFileName(tmp.path() / "p.avo");
    a.Xsize = 70;
    a.FreqStep = 1.5f;
    a.DataMode = 1;
    a.Driver.Re = 4.5f;
    a.Driver.x1 = 46;
    a.Job.Eo = 2.83f;
    a.Job.trace = 0;
    a.SaveToFile();
    TTarvoProject b;
    b.LoadFromFile(tmp.path() / "p.avo");
    EXPECT_EQ(b.Xsize, 70);
    EXPECT_FLOAT_EQ(b.FreqStep, 1.5f);
    EXPECT_EQ(b.DataMode, 1);
    EXPECT_FLOAT_EQ(b.Driver.Re, 4.5f);
    EXPECT_EQ(b.Driver.x1, 46);
    EXPECT_FLOAT_EQ(b.Job.Eo, 2.83f);
    EXPECT_EQ(b.Job.trace, 0);
    // The default sample_SPL written as True comes back as 1.
    EXPECT_EQ(b.Job.down_sample_SPL, 1); // switches read from a file are 1 or 0
}

TEST(ProjectFile, AMissingKeyEndsOnlyItsSection) {
    TempFolder tmp;
    const fs::path file = tmp.path() / "m.avo";
    // Compression is left out of project, so VisualResult and FreqMin come after the gap.
    WriteFile(file, "<?xml version=\"1.0\" encoding=\"utf-8\"?><trv><project><Xsize>70</Xsize>"
                    "<Ysize>60</Ysize><Zsize>50</Zsize><MicX>3</MicX><MicY>4</MicY><MicZ>5</MicZ>"
                    "<VisualResult>False</VisualResult><FreqMin>99</FreqMin></project>"
                    "<driver><Re>6.5</Re></driver><job/><results/></trv>");
    TTarvoProject p;
    std::vector<std::string> traces;
    // The trace hook collects messages so the test can see the load reported the gap instead of
    // throwing.
    p.Hooks.trace = [&](const std::string& t) { traces.push_back(t); };
    p.LoadFromFile(file);
    EXPECT_EQ(p.Xsize, 70);
    EXPECT_EQ(p.MicZ, 5);
    EXPECT_EQ(p.Compression, 2); // the missing key and all after it keep their values
    // VisualResult is False in the file but keeps its default of True, because reading stopped at
    // the missing Compression.
    EXPECT_TRUE(p.VisualResult);
    EXPECT_FLOAT_EQ(p.FreqMin, 20.0f);
    EXPECT_FLOAT_EQ(p.Driver.Re, 6.5f); // the next section is read
    ASSERT_GE(traces.size(), 1u);
    // Only the first trace is checked, by its prefix; more traces may follow.
    EXPECT_EQ(traces[0].rfind("LoadXML Error: ", 0), 0u) << traces[0];
}

TEST(ProjectFile, AnOutOfRangeValueTakesItsDefaultAndTheSectionIsRead) {
    TempFolder tmp;
    const fs::path file = tmp.path() / "r.avo";
    const struct {
        const char* element;
        const char* value;
    } cases[] = {{"Compression", "13"}, {"Compression", "-1"}, {"DataMode", "300"}};
    // Each case puts one bad value into a full project section, either in Compression's place or
    // in DataMode's, which is the last key.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.element) + "=" + c.value);
        const std::string bad =
            std::string("<") + c.element + ">" + c.value + "</" + c.element + ">";
        const bool compression = std::string(c.element) == "Compression";
        WriteFile(file, "<?xml version=\"1.0\" encoding=\"utf-8\"?><trv><project><Xsize>70</Xsize>"
                        "<Ysize>60</Ysize><Zsize>50</Zsize><MicX>3</MicX><MicY>4</MicY>"
                        "<MicZ>5</MicZ>" +
                            std::string(compression ? bad : "<Compression>9</Compression>") +
                            "<VisualResult>False</VisualResult><Symmetry>False</Symmetry>"
                            "<GridSize>0.02</GridSize><FreqMin>30</FreqMin><FreqMax>400</FreqMax>"
                            "<FreqStep>1.141</FreqStep>" +
                            std::string(compression ? "<DataMode>1</DataMode>" : bad) +
                            "</project><driver/><job/><results/></trv>");
        TTarvoProject p;
        std::vector<std::string> traces;
        p.Hooks.trace = [&](const std::string& t) { traces.push_back(t); };
        p.LoadFromFile(file);
        // When Compression is bad it reads as 2 and the written DataMode of 1 follows; when
        // DataMode is bad the written Compression of 9 stands and DataMode reads as 0.
        EXPECT_EQ(p.Compression, compression ? 2 : 9);
        EXPECT_EQ(p.DataMode, compression ? 1 : 0);
        // Everything after the bad value is read as written.
        EXPECT_FALSE(p.VisualResult);
        EXPECT_FLOAT_EQ(p.GridSize, 0.02f);
        EXPECT_FLOAT_EQ(p.FreqMax, 400.0f);
        EXPECT_FLOAT_EQ(p.FreqStep, 1.141f);
        ASSERT_GE(traces.size(), 1u);
        // The first trace must name the element whose value was refused.
        EXPECT_NE(traces[0].find(c.element), std::string::npos) << traces[0];
    }
}

TEST(ProjectFile, BooleansInAnyCaseOrAsNumbers) {
    TempFolder tmp;
    for (const char* text : {"true", "TRUE", "-1", "1"}) {
        const fs::path file = tmp.path() / "b.avo";
        // No XML declaration and no driver, job or results sections: such a file still loads.
        WriteFile(file, std::string("<trv><project><Xsize>4</Xsize><Ysize>4</Ysize><Zsize>4</Zsize>"
                                    "<MicX>1</MicX><MicY>1</MicY><MicZ>1</MicZ><Compression>0"
                                    "</Compression><VisualResult>False</VisualResult><Symmetry>") +
                            text + "</Symmetry></project></trv>");
        TTarvoProject p;
        p.LoadFromFile(file);
        // Each spelling, any case of true, or -1 or 1, must read as true. The False beside it
        // guards against a parser that reads every value as true.
        EXPECT_TRUE(p.Symmetry) << text;
        EXPECT_FALSE(p.VisualResult) << text;
    }
}

TEST(ProjectFile, UnknownElementsAndTheirOrderSurviveLoadAndSave) {
    TempFolder tmp;
    const fs::path file = tmp.path() / "u.avo";
    // The unknown element future comes first and keeps an attribute. job comes before project,
    // Ysize before Xsize, and project holds an unknown Extra.
    WriteFile(file, "<?xml version=\"1.0\" encoding=\"utf-8\"?><trv><future a=\"1\">kept</future>"
                    "<job><Eo>1</Eo></job><project><Ysize>8</Ysize><Xsize>6</Xsize><Zsize>4</Zsize>"
                    "<Extra>x</Extra></project><driver/><results/></trv>");
    TTarvoProject p;
    p.LoadFromFile(file);
    p.SaveToFile();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file.c_str()));
    EXPECT_EQ(Value(doc, "trv/future"), "kept");
    EXPECT_STREQ(doc.child("trv").child("future").attribute("a").value(), "1");
    EXPECT_EQ(Value(doc, "trv/project/Extra"), "x");
    std::vector<std::string> order;
    for (pugi::xml_node n : doc.child("trv").children()) order.push_back(n.name());
    // The save keeps the order the file had, not the order a new project writes its sections in.
    EXPECT_EQ(order[0], "future");
    EXPECT_EQ(order[1], "job");
    // Within a section too, keys keep the file's order.
    EXPECT_STREQ(doc.child("trv").child("project").first_child().name(), "Ysize");
}

// The job's broadband switch: absent means off, and a file that never used
// it is saved without it (as older versions wrote it); once on, it stays.
TEST(ProjectFile, TheBroadbandSwitchIsWrittenOnlyOnceUsed) {
    TempFolder tmp;
    const fs::path file = tmp.path() / "b.avo";
    TTarvoProject p;
    p.SetFileName(file);
    p.SaveToFile();
    // A default save must not write the element at all.
    EXPECT_EQ(ReadFile(file).find("broadband"), std::string::npos);
    TTarvoProject loaded;
    loaded.LoadFromFile(file);
    EXPECT_FALSE(loaded.Broadband);

    loaded.Broadband = true;
    loaded.SaveToFile();
    TTarvoProject on;
    on.LoadFromFile(file);
    EXPECT_TRUE(on.Broadband);
    on.Broadband = false;
    on.SaveToFile();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file.c_str()));
    // Once a file carries the switch, turning it off writes False rather than dropping it.
    EXPECT_EQ(Value(doc, "trv/job/broadband"), "False");
}

// The walls of the room: absent means absorbing and a project that never had
// any is saved byte for byte as before; set, all six are written and read
// back; a value that is not one from 0 to 1 is read as absorbing.
TEST(ProjectFile, FaceWallsAreWrittenOnlyOnceUsed) {
    TempFolder tmp;
    const fs::path file = tmp.path() / "f.avo";
    TTarvoProject p;
    p.SetFileName(file);
    p.SaveToFile();
    const std::string without = ReadFile(file);
    // A project with default walls writes no Face element.
    EXPECT_EQ(without.find("Face"), std::string::npos);
    TTarvoProject loaded;
    loaded.LoadFromFile(file);
    EXPECT_TRUE(AllAbsorbing(loaded.Faces));
    loaded.SaveToFile();
    // Load and save of such a file must give the same bytes, so defaults may add nothing.
    EXPECT_EQ(ReadFile(file), without);

    // The six values go Xmin, Xmax, Ymin, Ymax, Zmin, Zmax, as the checks on FaceXmin (index 0)
    // and FaceZmax (index 5) show.
    loaded.Faces = {1, 1, 0.5f, 0.5f, 0, 0.25f};
    loaded.SaveToFile();
    TTarvoProject walls;
    walls.LoadFromFile(file);
    EXPECT_EQ(walls.Faces, loaded.Faces);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file.c_str()));
    EXPECT_EQ(Value(doc, "trv/project/FaceXmin"), "1.00000");
    EXPECT_EQ(Value(doc, "trv/project/FaceZmax"), "0.25000");

    std::string text = ReadFile(file);
    const auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    // 2 is out of range and x is not a number. Each must read as 0 (absorbing) on its own, leaving
    // the other four as written.
    replace("<FaceXmin>1.00000<", "<FaceXmin>2<");
    replace("<FaceYmin>0.50000<", "<FaceYmin>x<");
    WriteFile(file, text);
    std::vector<std::string> traces;
    TTarvoProject damaged;
    damaged.Hooks.trace = [&](const std::string& t) { traces.push_back(t); };
    damaged.LoadFromFile(file);
    EXPECT_EQ(damaged.Faces, (FaceWalls{0, 1, 0, 0.5f, 0, 0.25f}));
    // Symmetry still matches, so the load goes on past the damaged faces.
    EXPECT_EQ(damaged.Symmetry, walls.Symmetry);
    // Exactly one trace per damaged face, two in all.
    EXPECT_EQ(traces.size(), 2u);
}

TEST(ProjectFile, DamagedFilesRaiseAndFailedSavesKeepTheOldFile) {
    TempFolder tmp;
    const fs::path file = tmp.path() / "d.avo";
    // Covers an empty file, an unclosed root, bytes that are not XML, and a root other than trv;
    // each must throw Error, not load defaults.
    for (const char* text : {"", "<trv><project>", "\x01\x02garbage", "<other/>"}) {
        WriteFile(file, text);
        TTarvoProject p;
        EXPECT_THROW(p.LoadFromFile(file), Error) << text;
    }
    // A save that cannot be written raises and leaves the old file as it was.
    WriteFile(file, "<trv/>");
    const fs::path blocked = tmp.path() / "blocked.avo";
    // A folder at the target path makes the write fail.
    fs::create_directories(blocked); // a folder where the file should go
    TTarvoProject p;
    p.FileName = blocked;
    EXPECT_THROW(p.SaveToFile(), Error);
    // The file written before the failed save must still hold its text.
    EXPECT_EQ(ReadFile(file), "<trv/>");
}

// Walls holds one byte per cell. A grid whose size the machine cannot hold must throw before Walls
// is resized.
TEST(ProjectModel, ImpossibleGridsAreRefusedBeforeAllocating) {
    TTarvoProject p;
    p.SetDimensions(4, 6, 8);
    // Covers overflowing sizes, a zero, a negative, and 2000 x 2000 x 1000 = 4e9 cells.
    for (const auto& [x, y, z] : {std::tuple{100000, 100000, 100000}, std::tuple{0, 10, 10},
                                  std::tuple{-2, 10, 10}, std::tuple{2000, 2000, 1000}}) {
        EXPECT_THROW(p.SetDimensions(x, y, z), Error);
        EXPECT_EQ(p.Xsize, 4); // unchanged
        // A refused call leaves Xsize and Walls as set by the last good call: 4 * 6 * 8 = 192
        // bytes.
        EXPECT_EQ(p.Walls.size(), 4u * 6 * 8);
    }
}

TEST(FrequencyPlan, StepsUntilTheFirstFrequencyAtOrAboveTheEnd) {
    // Each frequency is the last one times the step, and the first one at or above 500 is still
    // included: 20 * 1.5^8 = 512.578125.
    EXPECT_EQ(FrequencyPlan(20, 500, 1.5f, 100),
              (std::vector<float>{20, 30, 45, 67.5f, 101.25f, 151.875f, 227.8125f, 341.71875f,
                                  512.578125f}));
    // With step 2, 320 is still below 500, so 640 ends the plan.
    EXPECT_EQ(FrequencyPlan(20, 500, 2, 100), (std::vector<float>{20, 40, 80, 160, 320, 640}));
    // When start and end are equal the plan holds only that one frequency.
    EXPECT_EQ(FrequencyPlan(100, 100, 2, 100), (std::vector<float>{100}));
    TTarvoProject p;
    // A step of 1 would never reach the end, so PlanProblem must say something.
    p.FreqStep = 1.0f;
    EXPECT_FALSE(p.PlanProblem().empty());
    p.FreqStep = 1.5f;
    // From 0 every step stays 0, so a start of 0 is refused too.
    p.FreqMin = 0.0f;
    EXPECT_FALSE(p.PlanProblem().empty());
    p.FreqMin = 20.0f;
    EXPECT_TRUE(p.PlanProblem().empty());
}

// Values that would run for ever, store meaningless results or take more
// memory than the machine has are refused before the run, naming the value.
// Frequencies per broadband simulation: the sums (8 bytes per frequency per
// half cell) within half of the free memory, never none, never beyond the plan.
TEST(FrequencyPlan, BroadbandPassesKeepTheSumsWithinHalfTheFreeMemory) {
    // Half of each dimension of 70 x 60 x 50 gives 35 x 30 x 25 half cells.
    const std::size_t perFrequency = 8 * 35 * 30 * 25; // the sample: 210,000 bytes
    const struct {
        uint64_t available;
        std::size_t pass;
    } cases[] = {{0, 26},                   // unknown: no limit
                 {1000000000, 26},          // all fit
                 {2 * 4 * perFrequency, 4}, // half of it holds four
                 {2 * 4 * perFrequency - 1, 3},
                 {1, 1}}; // at least one, however small
    for (const auto& c : cases)
        EXPECT_EQ(BroadbandPassSize(70, 60, 50, 26, c.available), c.pass) << c.available;
}

TEST(FrequencyPlan, AbsurdJobsAreRefusedNamingTheValue) {
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        std::function<void(TTarvoProject&)> change;
        const char* says;
    } cases[] = {
        {"NaN Re", [&](TTarvoProject& p) { p.Driver.Re = nan; }, "driver.Re"},
        {"NaN Eo", [&](TTarvoProject& p) { p.Job.Eo = nan; }, "job.Eo"},
        {"NaN cell", [&](TTarvoProject& p) { p.GridSize = nan; }, "GridSize"},
        {"infinite end", [&](TTarvoProject& p) { p.FreqMax = inf; }, "last frequency"},
        {"endless plan", [&](TTarvoProject& p) { p.FreqStep = 1.000001f; }, "more than 10000"},
        {"huge window", [&](TTarvoProject& p) { p.Job.time_stop = 1e30f; }, "steps a frequency"},
    };
    // Each case starts from a project that passes the check, so the message can only come from the
    // one changed value.
    for (const auto& c : cases) {
        TTarvoProject p;
        // A full set of driver values, so the base case passes PlanProblem.
        p.Driver = DriverParameters{4.5f, 0.05f, 23,    235,     0.5f, 5.1f, 0, 5,
                                    5,    5,     0.07f, 0.0007f, 2,    9.6f, 12};
        p.Job.time_stop = 0.06f;
        p.Job.Eo = 2.83f;
        ASSERT_TRUE(p.PlanProblem().empty()) << p.PlanProblem();
        c.change(p);
        // The message must name the value at fault, such as driver.Re or GridSize.
        EXPECT_NE(p.PlanProblem().find(c.says), std::string::npos)
            << c.name << ": " << p.PlanProblem();
    }
    // A grid beyond the machine's memory is refused with the figures, before
    // anything is allocated for it.
    TTarvoProject big;
    big.Xsize = 2000;
    big.Ysize = 2000;
    big.Zsize = 500;
    // Only checked when free memory is known and below the 48 GB this grid of 2e9 cells needs; on
    // a larger machine the grid fits and no message is expected.
    if (AvailableMemoryBytes() > 0 && AvailableMemoryBytes() < uint64_t{48'000'000'000}) {
        EXPECT_NE(big.PlanProblem().find("needs about 48.0 GB to run"), std::string::npos)
            << big.PlanProblem();
    }
}

TEST(SampleProject, ItsBaffleSurvivesAsLayersAndStampsTheSameWalls) {
    TempFolder tmp;
    TTarvoProject p;
    p.SetFileName(tmp.path() / "sample.avo");
    p.SetDimensions(70, 60, 50);
    // The sample places the driver and stamps the baffle into Walls.
    p.LoadSample();
    EXPECT_EQ(p.Driver.x1, 46);
    EXPECT_EQ(p.Driver.x2, 30);
    EXPECT_EQ(p.Driver.x3, 25);
    const std::vector<uint8_t> plate = p.Walls;
    // Walls is indexed (x * Ysize + y) * Zsize + z. The checks put the plate in the x = 46 layer
    // from y 16, z 11 to y 44, z 39, and 29 * 29 = 841 matches the count.
    EXPECT_EQ(std::count(plate.begin(), plate.end(), 1), 841);
    EXPECT_EQ(plate[(46 * 60 + 16) * 50 + 11], 1);
    EXPECT_EQ(plate[(46 * 60 + 44) * 50 + 39], 1);
    // One step past the corner in y must be empty.
    EXPECT_EQ(plate[(46 * 60 + 45) * 50 + 39], 0);

    TTarvoClass* c = GetTarvoClass();
    ASSERT_NE(c->Solver, nullptr);
    TTarvoProject q;
    q.SetFileName(tmp.path() / "sample2.avo");
    // The second sample is built with the shared class and its solver, then saved and reloaded.
    MakeSampleProject(q, *c);
    q.SaveToFile();
    TTarvoProject r;
    r.LoadFromFile(tmp.path() / "sample2.avo");
    // SetDimensions after the load sizes Walls for the grid read from the file, so BuildWalls can
    // stamp into it.
    r.SetDimensions(r.Xsize, r.Ysize, r.Zsize);
    r.Enclosure.BuildWalls(r.Driver.x1, r.Driver.x2, r.Driver.x3, r.Walls.data(), r.Xsize, r.Ysize,
                           r.Zsize);
    // The layers stored in the file must stamp the same cells as the first sample did.
    EXPECT_EQ(r.Walls, plate);
    EXPECT_NEAR(r.Driver.Radius, 12.49f, 0.01f); // completed through the solver
    EXPECT_EQ(r.MicX, 10);
}

// Expected values are written as image coordinates plus 30. The marker's column 5 and the first
// image's width of 100 give x1. The first layer's count of 10 gives x2. The marker's row 20,
// counted from the bottom of 61 rows (61 - 20), gives x3.
TEST(Placement, OptimizeFitsTheGridAroundTheEnclosure) {
    TempFolder tmp;
    TTarvoProject p;
    p.SetFileName(tmp.path() / "o.avo");
    // First layer 100 x 61 pixels, counts summing to 40, marker in the second layer.
    QImage first(100, 61, QImage::Format_RGB32);
    // Black at one pixel and white elsewhere; the red pixel in the second image is the marker the
    // driver is placed at.
    first.fill(Qt::white);
    first.setPixel(0, 0, qRgb(0, 0, 0));
    QImage marked = first;
    marked.setPixel(5, 20, qRgb(255, 0, 0));
    ASSERT_TRUE(first.save(QString::fromStdString((tmp.path() / "a.bmp").string()), "BMP"));
    ASSERT_TRUE(marked.save(QString::fromStdString((tmp.path() / "b.bmp").string()), "BMP"));
    p.Enclosure.AddLayer(tmp.path() / "a.bmp", 10);
    p.Enclosure.AddLayer(tmp.path() / "b.bmp", 30);
    // The fitted grid is 260 x 100, and 121 in z is rounded up to the even 122.
    OptimizeForEnclosure(p);
    EXPECT_EQ(p.Xsize, 260);
    EXPECT_EQ(p.Ysize, 100);
    EXPECT_EQ(p.Zsize, 122); // 121 made even
    EXPECT_EQ(p.Driver.x1, 5 + 100 + 30);
    EXPECT_EQ(p.Driver.x2, 10 + 30);
    EXPECT_EQ(p.Driver.x3, 61 - 20 + 30);
    EXPECT_EQ(p.MicX, 30);
    EXPECT_EQ(p.MicY, p.Driver.x2);

    p.Xsize = 70;
    p.Ysize = 60;
    p.Zsize = 50;
    // AutoPlace works from the present grid size, here the sample's 70 x 60 x 50.
    AutoPlace(p);
    EXPECT_EQ(p.Driver.x1, 46);
    EXPECT_EQ(p.MicX, 10);
    p.Xsize = 400;
    AutoPlace(p);
    // With Xsize 400, MicX is 800 / 3 = 266 in whole numbers, less 100, which is 166.
    EXPECT_EQ(p.MicX, (2 * 400) / 3 - 100);
}

} // namespace
} // namespace aurivo
