// The project window: reading and showing the project, placements, saving and
// opening, and calculations through the real run controller.
#include "enclosure_generator.h"
#include "next_message_box.h"
#include "project_lock.h"
#include "project_window.h"
#include "run_notifier.h"
#include "tarvo_class.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

namespace aurivo {
namespace {

namespace fs = std::filesystem;

// Answers the window's questions and dialogs from the test.
class ScriptedProject : public TfrmProject {
public:
    // messages collects every text passed to ShowMessage and questions every text passed to Ask,
    // in order. Tests can then compare whole lists, such as two "Clear All Data ?" entries.
    QStringList messages, questions;
    // Ask returns this reply to every question until a test changes it. It is No by default, so a
    // question a test did not plan for takes the No path.
    QMessageBox::StandardButton answer = QMessageBox::No;
    // ChooseSaveFile and ChooseOpenFile return these as they stand. saveName must be set before
    // SaveProject is called on a project that has no file yet.
    QString saveName, openName;

    // Sets the text a user would type rather than a value, so the window's own parsing of the
    // string is what gets tested. For a spin box the text goes into its inner QLineEdit; any other
    // name is treated as a line edit.
    void SetText(const QString& name, const QString& text) {
        if (auto* spin = Control<QSpinBox>(name)) {
            spin->findChild<QLineEdit*>()->setText(text);
            return;
        }
        Control<QLineEdit>(name)->setText(text);
    }
    // For a spin box this returns the displayed text, so checks such as "20" compare what the
    // control actually shows.
    QString Text(const QString& name) const {
        if (auto* spin = Control<QSpinBox>(name)) return spin->text();
        return Control<QLineEdit>(name)->text();
    }
    // Clicking through QAbstractButton fires the same signals as a user's click, including
    // checking a radio button within its group.
    void Click(const QString& name) { Control<QAbstractButton>(name)->click(); }

protected:
    // Takes the place of the dialog: the text is only recorded, so a test runs without a visible
    // box and can still check what would have been shown.
    void ShowMessage(const QString& text, QMessageBox::Icon) override { messages << text; }
    // Records the question and returns answer without showing anything; the icon, the buttons and
    // the detail text are ignored here.
    QMessageBox::StandardButton Ask(const QString& text, QMessageBox::Icon,
                                    QMessageBox::StandardButtons, const QString&) override {
        questions << text;
        return answer;
    }
    QString ChooseOpenFile() override { return openName; }
    QString ChooseSaveFile() override { return saveName; }
    // Takes the place of the driver database dialog. It fills values with driver and returns
    // driverChosen; with false, a test expects the driver tab to stay unchanged.
    bool ChooseDriver(std::map<QString, QString>& values) override {
        values = driver;
        return driverChosen;
    }

public:
    // Keys are control names such as "edRe" and values are the texts to put into them.
    std::map<QString, QString> driver;
    bool driverChosen = false;
};

// The status of a run that ended: whole or stopped.
bool RunEnded(const QString& status) {
    // An ended run is either a whole one ("Finished") or a stopped one, whose status begins
    // "Stopped after " and goes on with counts.
    return status == QStringLiteral("Finished") ||
           status.startsWith(QStringLiteral("Stopped after "));
}

// Polls done every 5 ms through QTest::qWait, which also processes events, so queued signals from
// the run's worker reach the window. Returns false once more than ms milliseconds pass without
// done becoming true.
bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QTest::qWait(5);
    }
    return true;
}

// Each test gets a fresh window and a temporary folder; every file a test saves goes into that
// folder, which is removed with the fixture.
class ProjectWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // QTemporaryDir can fail to create its folder; the assertion stops the test before any
        // Path is used.
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<ScriptedProject>();
        // The fixture owns the window through unique_ptr, so delete-on-close is switched off;
        // otherwise a close() inside a test would delete the window a second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    // A test that fails in the middle of a run would leave a worker going into the next test.
    // Stopping it and waiting up to 10 s keeps RunInProgress false when the next test starts.
    void TearDown() override {
        if (window) {
            window->StopCalc();
            WaitFor([] { return !RunInProgress(); }, 10000);
        }
    }
    QString Path(const QString& name) const { return dir.filePath(name); }

    // Saved, 20 x 16 x 16 cells, a small driver on a 9 x 9 baffle of layers,
    // a short window and the plan 500, 1000 Hz.
    void MakeTinyProject(ScriptedProject& w, const QString& name = QStringLiteral("tiny.avo")) {
        // Saving first gives the project a file name and a data folder. GenerateBaffle needs that
        // folder, and Calc refuses a project never saved.
        w.saveName = Path(name);
        w.SaveProject();
        ASSERT_FALSE(w.Project().FileName.empty());
        // The baffle's layers are written into the data folder the save just created; the
        // assertion above stops here if the save gave the project no file.
        GenerateBaffle(w.Project().Enclosure, w.Project().DataFolder(), 9, 9, 4, 4);
        // The time window of 0.0005 to 0.002 keeps each frequency short. A start of 500 and an end
        // of 1000 with step item 0 give exactly the two frequencies that later tests count.
        const std::pair<const char*, const char*> texts[] = {
            {"edXp", "20"},         {"edYp", "16"},
            {"edZp", "16"},         {"edXd", "10"},
            {"edYd", "8"},          {"edZd", "8"},
            {"edRe", "6"},          {"edSd", "5"},
            {"edFs", "100"},        {"edVas", "1"},
            {"edQes", "0.5"},       {"edQms", "3"},
            {"edLe", "0"},          {"edTimeStart", "0.0005"},
            {"edTimeEnd", "0.002"}, {"edFreqStart", "500"},
            {"edFreqEnd", "1000"}};
        for (const auto& [edit, text] : texts) w.SetText(QString::fromLatin1(edit), text);
        // Item 0 stores the ratio 2.0, so 500 Hz doubles straight to 1000 Hz and the plan ends
        // there.
        w.Click(QStringLiteral("rbFreqStep0"));
    }
    // Both conditions must hold: the status must name an end and the global run flag must be off.
    // Checking both keeps a test from going on while the worker still counts as running.
    bool WaitFinished(ScriptedProject& w) {
        return WaitFor([&] { return RunEnded(w.StatusFrequency()) && !RunInProgress(); });
    }

    QTemporaryDir dir;
    std::unique_ptr<ScriptedProject> window;
};

TEST_F(ProjectWindow, ReadsEditsWithUnitsAndDefaults) {
    ScriptedProject& w = *window;
    // Each case pairs the text typed into one edit with a getter for the stored field and the
    // number expected there.
    struct Case {
        const char* edit;
        const char* text;
        std::function<double(TTarvoProject&)> stored;
        double expected;
    };
    // Example: "133" in edSd is stored as 0.0133, one ten-thousandth, while Le, Mms and Cms are
    // divided by 1000. Text that does not parse falls back to a fixed value per field: 0 for Re
    // and Fs, 1 for R, 20 for the first frequency.
    const Case cases[] = {
        {"edSd", "133", [](TTarvoProject& p) { return double(p.Driver.Sd); }, 0.0133},
        {"edLe", "0.5", [](TTarvoProject& p) { return double(p.Driver.Le); }, 0.0005},
        {"edMms", "20.5", [](TTarvoProject& p) { return double(p.Driver.Mms); }, 0.0205},
        {"edCms", "1.2", [](TTarvoProject& p) { return double(p.Driver.Cms); }, 0.0012},
        {"edVas", "50", [](TTarvoProject& p) { return double(p.Driver.Vas); }, 50.0},
        // Not numbers: the fixed defaults ("," is no decimal separator).
        {"edRe", "abc", [](TTarvoProject& p) { return double(p.Driver.Re); }, 0.0},
        {"edFs", "1,5", [](TTarvoProject& p) { return double(p.Driver.Fs); }, 0.0},
        {"edR", "", [](TTarvoProject& p) { return double(p.Driver.Radius); }, 1.0},
        {"edTimeStart", "", [](TTarvoProject& p) { return double(p.Job.time_start); }, 0.01},
        {"edTimeEnd", "", [](TTarvoProject& p) { return double(p.Job.time_stop); }, 0.06},
        {"edFreqStart", "x", [](TTarvoProject& p) { return double(p.FreqMin); }, 20.0},
        {"edFreqEnd", "", [](TTarvoProject& p) { return double(p.FreqMax); }, 1000.0},
        {"edEo", "", [](TTarvoProject& p) { return double(p.Job.Eo); }, 2.83},
        {"edRg", "nan", [](TTarvoProject& p) { return double(p.Job.Rg); }, 0.0},
        {"edXp", "", [](TTarvoProject& p) { return double(p.Xsize); }, 10.0},
        {"edXd", "", [](TTarvoProject& p) { return double(p.Driver.x1); }, 0.0},
    };
    // All edits are set first and read in a single ControlsToProject. The cases thus also show
    // that bad fields neither stop the good ones from being stored nor raise a message.
    for (const Case& c : cases) w.SetText(QString::fromLatin1(c.edit), QString::fromLatin1(c.text));
    ASSERT_TRUE(w.ControlsToProject());
    // The tolerance grows with the value: 1e-6 · (1 + 1000) ≈ 0.001 for FreqMax, but about 1e-6
    // for 0.0005.
    for (const Case& c : cases)
        EXPECT_NEAR(c.stored(w.Project()), c.expected, 1e-6 * (1 + c.expected)) << c.edit;
    EXPECT_TRUE(w.messages.isEmpty());

    // Shown back in the tab's units.
    w.ProjectToControls();
    // ProjectToControls scales the values back and formats them with three decimals, so 0.0133
    // shows as "133.000" and the default R of 1 as "1.000".
    EXPECT_EQ(w.Text("edSd"), "133.000");
    EXPECT_EQ(w.Text("edLe"), "0.500");
    EXPECT_EQ(w.Text("edMms"), "20.500");
    EXPECT_EQ(w.Text("edCms"), "1.200");
    EXPECT_EQ(w.Text("edR"), "1.000");
    EXPECT_EQ(w.Text("edTimeEnd"), "0.060");
}

TEST_F(ProjectWindow, ShowsFrequenciesAndStepsAsStored) {
    ScriptedProject& w = *window;
    TTarvoProject& p = w.Project();
    // 20.1 has no exact float representation; the check on edFreqStart below shows its widened
    // expansion.
    p.FreqMin = 20.1f;
    p.FreqMax = 1000.0f;
    // A ratio none of the items stores shows as an extra item (7) of its own.
    const std::pair<float, int> steps[] = {{1.141f, 7},     {2.0f, 0},       {1.6f, 7},
                                           {1.5f, 1},       {1.3333334f, 2}, {1.0208334f, 6},
                                           {1.0416666f, 5}, {1.0833334f, 4}};
    // All the step radio buttons share one QButtonGroup. checkedId gives the checked item's index:
    // 0 to 6 for the fixed ratios and 7 for the custom one.
    auto* group = w.Control<QAbstractButton>(QStringLiteral("rbFreqStep0"))->group();
    // 1.141 and 1.6 match none of the stored ratios and land on 7, while 1.3333334 is item 2 and
    // 1.0208334 is item 6. Matching therefore works on the exact float stored.
    for (const auto& [ratio, index] : steps) {
        p.FreqStep = ratio;
        w.ProjectToControls();
        EXPECT_EQ(group->checkedId(), index) << ratio;
    }
    // Frequencies are shown from the float widened to double with 15 significant digits: 20.1f is
    // 20.1000003814697…, while 1000 has no fraction and shows as "1000".
    EXPECT_EQ(w.Text("edFreqStart"), "20.1000003814697");
    EXPECT_EQ(w.Text("edFreqEnd"), "1000");
    // ... and is kept: reading the controls does not change the file's plan.
    p.FreqStep = 1.141f;
    // With the custom item checked, its label is "×" followed by the ratio, here ×1.141.
    w.ProjectToControls();
    EXPECT_EQ(w.Control<QAbstractButton>(QStringLiteral("rbFreqStepCustom"))->text(),
              QStringLiteral("\u00d71.141"));
    // Reading the controls with the custom item checked must leave FreqStep at exactly 1.141f, not
    // move it to the nearest fixed item.
    ASSERT_TRUE(w.ControlsToProject());
    EXPECT_EQ(p.FreqStep, 1.141f);
    // Each item stores 1 + 1/N and shows itself again.
    const float stored[] = {2.0f, 1.5f, 1.3333334f, 1.1666666f, 1.0833334f, 1.0416666f, 1.0208334f};
    // Each round trip of click, ControlsToProject and ProjectToControls must check the same item
    // again.
    for (int i = 0; i < 7; ++i) {
        w.Click(QStringLiteral("rbFreqStep%1").arg(i));
        ASSERT_TRUE(w.ControlsToProject());
        EXPECT_EQ(p.FreqStep, stored[i]);
        w.ProjectToControls();
        EXPECT_EQ(group->checkedId(), i);
    }
}

TEST_F(ProjectWindow, UpdateCapsTheLastFrequencyAt1000Hz) {
    ScriptedProject& w = *window;
    // Cleared first, so the final check shows that Update itself marks the project as changed.
    w.Modified = false;
    w.SetText(QStringLiteral("edFreqEnd"), QStringLiteral("5000"));
    // Update reads the controls, caps FreqMax at 1000 and writes the capped value back into the
    // edit.
    w.Click(QStringLiteral("btnUpdate"));
    EXPECT_EQ(w.Project().FreqMax, 1000.0f);
    EXPECT_EQ(w.Text("edFreqEnd"), "1000");
    EXPECT_TRUE(w.Modified);
}

TEST_F(ProjectWindow, ImpossibleGridIsReportedAndNotStored) {
    ScriptedProject& w = *window;
    // A cell count of zero in X makes the grid impossible.
    w.SetText(QStringLiteral("edXp"), QStringLiteral("0"));
    EXPECT_FALSE(w.ControlsToProject());
    EXPECT_EQ(w.messages.size(), 1);
    // Nothing of the grid is stored: Xsize keeps the default 10 that
    // ReadsEditsWithUnitsAndDefaults also reads from an empty edit.
    EXPECT_EQ(w.Project().Xsize, 10); // the project's grid as it was
}

TEST_F(ProjectWindow, AutoPlacesDriverAndMicrophone) {
    ScriptedProject& w = *window;
    struct Case {
        const char* x;
        int xd, yd, zd, micX;
    };
    // With Y and Z at 50 the driver's Y and Z are 25, half of each. In both cases the driver's X
    // is two thirds of the X size, rounded down for 50 (33.3 gives 33).
    for (const Case& c : {Case{"50", 33, 25, 25, 10}, Case{"300", 200, 25, 25, 100}}) {
        w.SetText(QStringLiteral("edXp"), QString::fromLatin1(c.x));
        w.SetText(QStringLiteral("edYp"), QStringLiteral("50"));
        w.SetText(QStringLiteral("edZp"), QStringLiteral("50"));
        // The typed sizes decide the placement, so the button reads the grid from the controls
        // before it places anything.
        w.Click(QStringLiteral("sButton1"));
        const TTarvoProject& p = w.Project();
        EXPECT_EQ(p.Driver.x1, c.xd);
        EXPECT_EQ(p.Driver.x2, c.yd);
        EXPECT_EQ(p.Driver.x3, c.zd);
        EXPECT_EQ(p.MicX, c.micX);
        // The microphone takes the driver's Y and Z; only its X differs.
        EXPECT_EQ(p.MicY, c.yd);
        EXPECT_EQ(p.MicZ, c.zd);
        EXPECT_EQ(w.Text("edXd"), QString::number(c.xd));
    }
}

TEST_F(ProjectWindow, OptimizeFitsTheGridAroundTheEnclosure) {
    ScriptedProject& w = *window;
    // Saved so that the project has a data folder to hold the bitmap.
    w.saveName = Path("opt.avo");
    w.SaveProject();
    TTarvoProject& p = w.Project();
    // One white 100 × 61 bitmap is used for two layers, at positions 15 and 25.
    QImage layer(100, 61, QImage::Format_RGB888);
    layer.fill(Qt::white);
    const fs::path bitmap = p.DataFolder() / "plate.bmp";
    ASSERT_TRUE(layer.save(QString::fromStdString(bitmap.string())));
    p.Enclosure.AddLayer(bitmap, 15);
    p.Enclosure.AddLayer(bitmap, 25);
    // The button resizes the grid to fit the layers and writes the new sizes back into the spin
    // boxes.
    w.Click(QStringLiteral("sButton3"));
    EXPECT_EQ(p.Xsize, 260);
    EXPECT_EQ(p.Ysize, 100);
    EXPECT_EQ(p.Zsize, 122); // 121 made even
    EXPECT_EQ(w.Text("edXp"), "260");
    EXPECT_EQ(w.Text("edYp"), "100");
    EXPECT_EQ(w.Text("edZp"), "122");
    EXPECT_EQ(p.MicX, 30);
}

TEST_F(ProjectWindow, CalculateCompletesTheDriverAndShowsQts) {
    ScriptedProject& w = *window;
    const std::pair<const char*, const char*> typed[] = {
        {"edRe", "4.5"},  {"edSd", "490"},  {"edFs", "23"}, {"edVas", "235"},
        {"edQes", "0.5"}, {"edQms", "5.1"}, {"edLe", "0"},  {"edMms", "7"}};
    // Qts follows from the usual Thiele-Small rule, Qes·Qms/(Qes + Qms) = 0.5·5.1/5.6 ≈ 0.455,
    // shown with two decimals as "0.46".
    for (const auto& [edit, text] : typed) w.SetText(QString::fromLatin1(edit), text);
    w.Click(QStringLiteral("btnUpdateDriver"));
    EXPECT_EQ(w.Text("edQts"), "0.46");
    EXPECT_NE(w.Text("edMms"), "7.000"); // derived from the Thiele-Small values
    EXPECT_GT(w.Project().Driver.BL, 0.0f);

    // A failed check leaves the typed values.
    w.SetText(QStringLiteral("edRe"), QStringLiteral("0"));
    // With Re at 0 the check fails, so Mms stays as typed and is shown back as "7.000", not
    // replaced by a derived value.
    w.SetText(QStringLiteral("edMms"), QStringLiteral("7"));
    w.Click(QStringLiteral("btnUpdateDriver"));
    EXPECT_EQ(w.Text("edMms"), "7.000");
}

// Select copies the chosen driver and shows what follows from it at once:
// R stays no longer that of the previous driver until Calculate.
TEST_F(ProjectWindow, DatabaseSelectFillsTheDriverTabAndDerivesAtOnce) {
    ScriptedProject& w = *window;
    // Sd 1 and R 12.489 belong to a different driver, so a stale R would be visible after Select.
    w.SetText(QStringLiteral("edSd"), QStringLiteral("1"));
    w.SetText(QStringLiteral("edR"), QStringLiteral("12.489"));
    w.driver = {{"edRe", "5.6"},   {"edSd", "133"},  {"edFs", "38"},  {"edVas", "30"},
                {"edQes", "0.45"}, {"edQms", "4"},   {"edLe", "0.5"}, {"edMms", "20.5"},
                {"edCms", "0.8"},  {"edRms", "1.2"}, {"edBL", "7.5"}, {"edQts", "0.40"}};
    // A declined dialog copies nothing: both edits keep exactly the text typed, without
    // reformatting.
    w.driverChosen = false;
    w.Click(QStringLiteral("btnDriverDatabase"));
    EXPECT_EQ(w.Text("edSd"), "1");
    EXPECT_EQ(w.Text("edR"), "12.489");
    w.driverChosen = true;
    // Cleared so that Modified at the end can only come from the Select.
    w.Modified = false;
    w.Click(QStringLiteral("btnDriverDatabase"));
    EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join('|').toStdString();
    EXPECT_EQ(w.Text("edSd"), "133.000");
    EXPECT_EQ(w.Text("edR"), "6.507"); // the radius of a 133 cm2 disc
    EXPECT_TRUE(w.Modified);
    const DriverParameters& d = w.Project().Driver;
    EXPECT_FLOAT_EQ(d.Sd, 0.0133f);
    EXPECT_FLOAT_EQ(d.Vas, 30.0f);
    // The radius of a 133 cm² disc is sqrt(133/π) ≈ 6.5065; it is stored so and shown as "6.507".
    EXPECT_NEAR(d.Radius, 6.5065, 1e-3);
    // Fs = 1 / (2 pi sqrt(Mms Cms)) holds for what is shown and stored.
    EXPECT_NEAR(1.0 / (2 * 3.14159265 * std::sqrt(double(d.Mms) * double(d.Cms))), 38.0, 0.05);
}

// Values are shown with three decimals; a Save with nothing edited writes
// them back as they were, and an edited one as typed.
TEST_F(ProjectWindow, ASaveWithNothingEditedKeepsEveryValue) {
    const std::string file = Path(QStringLiteral("exact.avo")).toStdString();
    {
        // Written directly through TTarvoProject, so the file holds values with more digits than
        // the three decimals the window shows, such as BL 9.62706.
        TTarvoProject p;
        p.SetFileName(file);
        p.Driver = {4.5f, 0.049f, 23.0f,    235.0f,   0.5f,     5.1f,     0.00012f, 46,
                    30,   25,     0.07126f, 0.00067f, 2.01918f, 9.62706f, 12.48887f};
        p.Job.time_start = 0.0005f;
        p.Job.time_stop = 0.0625f;
        p.Job.Eo = 2.8284f;
        p.Job.Rg = 0.12345f;
        p.SaveToFile();
    }
    // Each call loads the file into a new project, so before, after and edited are independent
    // snapshots.
    const auto saved = [&] {
        auto p = std::make_unique<TTarvoProject>();
        p->LoadFromFile(file);
        return p;
    };
    const auto before = saved();
    ScriptedProject& w = *window;
    ASSERT_TRUE(w.OpenProject(QString::fromStdString(file)));
    // BL 9.62706 is shown as "9.627". A save that read the edit's text back would store 9.627 and
    // fail the comparisons below.
    EXPECT_EQ(w.Text("edBL"), "9.627");
    w.SaveProject();
    ASSERT_TRUE(w.messages.isEmpty()) << w.messages.join('|').toStdString();
    const auto after = saved();
    struct Value {
        const char* name;
        float a, b;
    };
    const DriverParameters& x = before->Driver;
    const DriverParameters& y = after->Driver;
    // Exact equality, not nearness: every value must come back bit for bit after an open and a
    // save.
    for (const Value& v : {Value{"Re", x.Re, y.Re},
                           {"Sd", x.Sd, y.Sd},
                           {"Le", x.Le, y.Le},
                           {"Mms", x.Mms, y.Mms},
                           {"Cms", x.Cms, y.Cms},
                           {"Rms", x.Rms, y.Rms},
                           {"BL", x.BL, y.BL},
                           {"R", x.Radius, y.Radius},
                           {"start", before->Job.time_start, after->Job.time_start},
                           {"stop", before->Job.time_stop, after->Job.time_stop},
                           {"Eo", before->Job.Eo, after->Job.Eo},
                           {"Rg", before->Job.Rg, after->Job.Rg}})
        EXPECT_EQ(v.a, v.b) << v.name;

    // Only BL is edited. It is stored as typed, while Rms and Eo, left alone, keep their full
    // precision.
    w.SetText(QStringLiteral("edBL"), QStringLiteral("9.5"));
    w.SaveProject();
    const auto edited = saved();
    EXPECT_EQ(edited->Driver.BL, 9.5f);
    EXPECT_EQ(edited->Driver.Rms, 2.01918f);
    EXPECT_EQ(edited->Job.Eo, 2.8284f);
}

TEST_F(ProjectWindow, LoadSampleKeepsItsBaffleAsLayersSavedWithTheProject) {
    ScriptedProject& w = *window;
    // The sample sets the grid to 70 in X and keeps its baffle as three layers in memory.
    w.LoadSample();
    EXPECT_EQ(w.Text("edXp"), "70");
    EXPECT_EQ(w.Text("edQes"), "0.500");
    EXPECT_EQ(w.Project().Enclosure.LayerCount(), 3); // in memory: no data folder yet

    w.saveName = Path("sample.avo");
    w.SaveProject();
    // Saving writes the sample's layer bitmaps into the new data folder.
    EXPECT_TRUE(fs::exists(w.Project().DataFolder() / "driver.bmp"));
    ASSERT_TRUE(w.ControlsToProject()); // the walls are stamped again from the layers
    const TTarvoProject& p = w.Project();
    std::size_t walls = 0;
    // Counts the non-zero cells of the wall array after the layers were stamped.
    for (const uint8_t cell : p.Walls) walls += cell != 0;
    EXPECT_GE(walls, 841u);

    // Over results, the sample asks first: they were computed for this project.
    std::vector<float> pressure(70 * 60 * 50, 0), half(35 * 30 * 25, 0);
    // Zero-filled fields of 70·60·50 cells and half that per axis are enough to give the project a
    // result, so HasResults turns true.
    w.Project().AddResult(pressure.data(), half.data(), half.data(), 100, 8, 0);
    // An edit that would be lost; answering No to the question keeps it along with the results.
    w.SetText(QStringLiteral("edXp"), QStringLiteral("80"));
    w.answer = QMessageBox::No;
    w.LoadSample();
    EXPECT_EQ(w.Text("edXp"), "80");
    EXPECT_TRUE(w.Project().HasResults());
    w.answer = QMessageBox::Yes;
    w.LoadSample();
    EXPECT_EQ(w.Text("edXp"), "70");
    EXPECT_FALSE(w.Project().HasResults());
    // One question per LoadSample over results; the first LoadSample, on an empty project, asked
    // none.
    EXPECT_EQ(w.questions.size(), 2);
}

TEST_F(ProjectWindow, CalcRefusesAProjectNeverSaved) {
    ScriptedProject& w = *window;
    w.Click(QStringLiteral("btnCalc"));
    // Exactly this one message, and no run is started anywhere.
    EXPECT_EQ(w.messages, QStringList{QStringLiteral("Save Project First")});
    EXPECT_FALSE(w.Calculating());
    EXPECT_FALSE(RunInProgress());
}

TEST_F(ProjectWindow, CalcComputesThePlanToFinishedAndAgainOnNo) {
    ScriptedProject& w = *window;
    MakeTinyProject(w);
    // The tiny project's plan of 500 and 1000 Hz gives two results.
    w.Click(QStringLiteral("btnCalc"));
    ASSERT_TRUE(WaitFinished(w)) << w.StatusText().toStdString();
    EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join('|').toStdString();
    TTarvoProject& p = w.Project();
    ASSERT_EQ(p.Data.Count(), 2);
    EXPECT_FLOAT_EQ(p.Data.At(0)->Frequency, 500.0f);
    EXPECT_FLOAT_EQ(p.Data.At(1)->Frequency, 1000.0f);
    EXPECT_TRUE(w.Control<QPushButton>(QStringLiteral("btnCalc"))->isEnabled());
    // Calc stays enabled for another run, while the grid's spin boxes are disabled once results
    // exist.
    EXPECT_FALSE(w.Control<QSpinBox>(QStringLiteral("edXp"))->isEnabled()); // results exist
    // The next check reads the flat index (10·16 + 8)·16 + 12 = 2700 in the 20 × 16 × 16 grid,
    // expecting a wall cell there.
    EXPECT_TRUE(w.Modified);
    // The baffle's layers were stamped into the walls of the run.
    EXPECT_EQ(p.Walls[static_cast<std::size_t>((10 * 16 + 8) * 16 + 12)], 1);

    // "No" keeps the results and adds the new ones; Cancel runs nothing.
    w.answer = QMessageBox::Cancel;
    // Cancel to "Clear All Data ?" starts nothing.
    w.Click(QStringLiteral("btnCalc"));
    EXPECT_FALSE(w.Calculating());
    w.answer = QMessageBox::No;
    // A plan starting at 2000, above the FreqMax of 1000, still computes its first frequency once,
    // which gives the third result.
    w.SetText(QStringLiteral("edFreqStart"), QStringLiteral("2000"));
    w.Click(QStringLiteral("btnCalc"));
    ASSERT_TRUE(WaitFinished(w));
    // Each Calc over existing results asks the same question, the Cancel and the No alike.
    EXPECT_EQ(w.questions, (QStringList{"Clear All Data ?", "Clear All Data ?"}));
    EXPECT_EQ(p.Data.Count(), 3); // a first frequency above the last computes once

    // "No" over the same plan again: computed again, the results replace the
    // old ones and stay in rising order.
    w.SetText(QStringLiteral("edFreqStart"), QStringLiteral("500"));
    // Recomputes 500 and 1000 Hz. The new results replace the old ones, so the count stays 3 and
    // the order is 500, 1000, 2000.
    w.Click(QStringLiteral("btnCalc"));
    ASSERT_TRUE(WaitFinished(w));
    ASSERT_EQ(p.Data.Count(), 3);
    EXPECT_FLOAT_EQ(p.Data.At(0)->Frequency, 500.0f);
    EXPECT_FLOAT_EQ(p.Data.At(1)->Frequency, 1000.0f);
    EXPECT_FLOAT_EQ(p.Data.At(2)->Frequency, 2000.0f);

    // Saved with its results and opened again in another window.
    w.SaveProject();
    // Saving clears Modified. The second window then opens the file with three results, a title
    // equal to its path and no pending changes.
    EXPECT_FALSE(w.Modified);
    // The second window lives on the stack, so delete-on-close is switched off for it as for the
    // fixture's window.
    ScriptedProject other;
    other.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(other.OpenProject(Path("tiny.avo")));
    EXPECT_EQ(other.Project().Data.Count(), 3);
    EXPECT_EQ(other.windowTitle(), Path("tiny.avo"));
    EXPECT_FALSE(other.Modified);
}

// A run of the same file elsewhere (the command line) holds its lock: Calc
// and Save refuse at once naming the process and change nothing; once it
// has ended both work.
TEST_F(ProjectWindow, AProjectInUseElsewhereIsNeitherRunNorSaved) {
    ScriptedProject& w = *window;
    MakeTinyProject(w);
    w.SaveProject();
    // The saved file's bytes, used to show later that the refused Save wrote nothing.
    const QByteArray saved = [&] {
        QFile file(Path("tiny.avo"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    {
        // A ProjectLock on the same file, taken from this process, stands for the other run; it is
        // released at the closing brace.
        const aurivo::ProjectLock elsewhere(w.Project().FileName);
        // Because the lock is held here, both messages must name this process's own id.
        const QString holder =
            QStringLiteral("in use by process %1").arg(QCoreApplication::applicationPid());
        w.Click(QStringLiteral("btnCalc"));
        EXPECT_FALSE(w.Calculating());
        w.SetText(QStringLiteral("edEo"), QStringLiteral("5"));
        w.SaveProject();
        // One message comes from Calc and one from Save, each naming the holder.
        ASSERT_EQ(w.messages.size(), 2) << w.messages.join('|').toStdString();
        for (const QString& message : w.messages)
            EXPECT_TRUE(message.contains(holder)) << message.toStdString();
        QFile file(Path("tiny.avo"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The file is unchanged byte for byte, even though edEo was edited before the Save.
        EXPECT_EQ(file.readAll(), saved);
    }
    // With the lock released, Calc runs the two-frequency plan.
    w.Click(QStringLiteral("btnCalc"));
    ASSERT_TRUE(WaitFinished(w));
    EXPECT_EQ(w.Project().Data.Count(), 2);
}

// A grid too coarse for the plan's last frequency asks before it runs, and
// one merely coarse says where its results stop being reliable.
TEST_F(ProjectWindow, ACoarseGridIsNamedBeforeAndAfterTheRun) {
    ScriptedProject& w = *window;
    MakeTinyProject(w);
    w.Project().GridSize = 0.1f; // 3.4 cells per wavelength at 1000 Hz
    w.answer = QMessageBox::No;
    // No to "Run anyway?" starts nothing.
    w.Click(QStringLiteral("btnCalc"));
    EXPECT_FALSE(w.Calculating());
    ASSERT_EQ(w.questions, QStringList{QStringLiteral("Run anyway?")});
    // Halving the cell size doubles the cells per wavelength to 6.8. That runs without a question,
    // and the status names the figure after the run.
    w.Project().GridSize = 0.05f; // 6.8: runs, and says so
    w.Click(QStringLiteral("btnCalc"));
    ASSERT_TRUE(WaitFinished(w));
    EXPECT_TRUE(w.StatusText().contains(QStringLiteral("6.8 cells per wavelength at 1000.0 Hz")))
        << w.StatusText().toStdString();
}

// The Job tab's Broadband box: the plan in one simulation, results as usual,
// the switch saved with the project and shown again.
TEST_F(ProjectWindow, BroadbandComputesThePlanInOneRunAndIsSaved) {
    ScriptedProject& w = *window;
    MakeTinyProject(w);
    // Checked in the control only; Calc reads it into the project along with the rest.
    w.Control<QCheckBox>(QStringLiteral("cbBroadband"))->setChecked(true);
    w.Click(QStringLiteral("btnCalc"));
    ASSERT_TRUE(WaitFinished(w)) << w.StatusText().toStdString();
    EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join('|').toStdString();
    TTarvoProject& p = w.Project();
    EXPECT_TRUE(p.Broadband);
    ASSERT_EQ(p.Data.Count(), 2);
    EXPECT_FLOAT_EQ(p.Data.At(0)->Frequency, 500.0f);
    EXPECT_FLOAT_EQ(p.Data.At(1)->Frequency, 1000.0f);
    // The single run still fills in an impedance for each frequency of the plan.
    EXPECT_GT(p.Data.At(1)->ImpedanceMagnitude, 0.0f);
    w.SaveProject();
    ScriptedProject other;
    other.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(other.OpenProject(Path("tiny.avo")));
    // The switch is saved and shown again by the second window.
    EXPECT_TRUE(other.Control<QCheckBox>(QStringLiteral("cbBroadband"))->isChecked());
    EXPECT_EQ(other.Project().Data.Count(), 2);
}

// The Project tab's walls: one value for all faces or six, saved with the
// project and shown again; a value out of range is refused, the faces kept.
TEST_F(ProjectWindow, WallsAreReadFromTheProjectTabAndSaved) {
    ScriptedProject& w = *window;
    // A new project shows 0, one value for all faces.
    EXPECT_EQ(w.Text(QStringLiteral("edFaces")), QStringLiteral("0"));
    MakeTinyProject(w);
    w.SetText(QStringLiteral("edFaces"), QStringLiteral("1"));
    // A single value is copied to all six faces.
    ASSERT_TRUE(w.ControlsToProject());
    EXPECT_EQ(w.Project().Faces, (FaceWalls{1, 1, 1, 1, 1, 1}));
    // Six comma-separated values, one per face, with spaces allowed; they are shown back without
    // spaces.
    w.SetText(QStringLiteral("edFaces"), QStringLiteral("1, 1, 0.5, 0.5, 0, 0.25"));
    w.SaveProject();
    EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join('|').toStdString();
    ScriptedProject other;
    other.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(other.OpenProject(Path("tiny.avo")));
    EXPECT_EQ(other.Project().Faces, (FaceWalls{1, 1, 0.5f, 0.5f, 0, 0.25f}));
    EXPECT_EQ(other.Text(QStringLiteral("edFaces")), QStringLiteral("1,1,0.5,0.5,0,0.25"));

    // 1.5 is out of range: one message names the range, and the faces keep the values that were
    // opened.
    other.SetText(QStringLiteral("edFaces"), QStringLiteral("1.5"));
    EXPECT_FALSE(other.ControlsToProject());
    ASSERT_EQ(other.messages.size(), 1);
    EXPECT_TRUE(other.messages[0].contains(QStringLiteral("from 0 (absorbing) to 1 (rigid)")));
    EXPECT_EQ(other.Project().Faces, (FaceWalls{1, 1, 0.5f, 0.5f, 0, 0.25f}));
}

// The trace switch is on the Job tab before any run, says that a traced run
// pauses on purpose, and is the Trace tab's switch.
TEST_F(ProjectWindow, TheTraceSwitchIsOnTheJobTabBeforeARun) {
    ScriptedProject& w = *window;
    // Shown, so that isVisible reflects the tab that is current.
    w.show();
    auto* pages = w.findChild<QTabWidget*>(QStringLiteral("PageControl"));
    ASSERT_NE(pages, nullptr);
    // The test expects cbJobTrace to be visible with page 3 current.
    pages->setCurrentIndex(3);
    auto* onJob = w.findChild<QCheckBox*>(QStringLiteral("cbJobTrace"));
    auto* onTrace = w.findChild<QCheckBox*>(QStringLiteral("cbTrace"));
    ASSERT_NE(onJob, nullptr);
    EXPECT_TRUE(onJob->isVisible());
    EXPECT_TRUE(onJob->toolTip().contains(QStringLiteral("pauses on purpose")));
    // Clicking the Job tab's box checks the Trace tab's box too, and ControlsToProject stores a
    // non-zero Job.trace.
    onJob->click();
    EXPECT_TRUE(onTrace->isChecked());
    ASSERT_TRUE(w.ControlsToProject());
    EXPECT_NE(w.Project().Job.trace, 0);
    // With trace cleared in the project, ProjectToControls unchecks the Job tab's box as well.
    w.Project().Job.trace = 0;
    w.ProjectToControls();
    EXPECT_FALSE(onJob->isChecked());
}

// A driver larger than its baffle: the solver's enclosure error comes with
// what to change.
TEST_F(ProjectWindow, AnEnclosureErrorSaysWhatToChange) {
    ScriptedProject& w = *window;
    MakeTinyProject(w);
    w.SetText(QStringLiteral("edSd"), QStringLiteral("80")); // 11 cells across, the baffle 9
    w.Click(QStringLiteral("btnCalc"));
    // The run ends with the solver's error, and the first message carries both the solver's text
    // and the advice.
    ASSERT_TRUE(WaitFinished(w));
    ASSERT_FALSE(w.messages.isEmpty());
    EXPECT_TRUE(w.messages[0].contains(QStringLiteral("wall must be drawn inside driver radius")))
        << w.messages[0].toStdString();
    EXPECT_TRUE(w.messages[0].contains(QStringLiteral("reaches past the wall it sits on")))
        << w.messages[0].toStdString();
    EXPECT_TRUE(w.messages[0].contains(QStringLiteral("choose a smaller driver")));
}

TEST_F(ProjectWindow, AFailedRunNamesTheBadValueAndTheNextRunClearsIt) {
    ScriptedProject& w = *window;
    MakeTinyProject(w);
    // An empty Re is read as 0, which the solver refuses; the message starts with the call's name
    // and then gives the solver's text.
    w.SetText(QStringLiteral("edRe"), QString());
    w.Click(QStringLiteral("btnCalc"));
    ASSERT_TRUE(WaitFinished(w));
    ASSERT_FALSE(w.messages.isEmpty());
    EXPECT_TRUE(w.messages[0].startsWith(QStringLiteral("StartSimulation Call Error: ")))
        << w.messages[0].toStdString();
    // The solver names the value it cannot run with.
    EXPECT_TRUE(w.messages[0].contains(QStringLiteral("driver."))) << w.messages[0].toStdString();
    EXPECT_TRUE(w.StatusText().contains(QStringLiteral("driver.")));
    EXPECT_EQ(w.Project().Data.Count(), 0);

    w.SetText(QStringLiteral("edRe"), QStringLiteral("6"));
    w.Click(QStringLiteral("btnCalc"));
    // Checked right after the click, before the run ends: starting a run clears the old error from
    // the status.
    EXPECT_TRUE(w.StatusText().isEmpty()) << w.StatusText().toStdString();
    ASSERT_TRUE(WaitFinished(w));
    EXPECT_EQ(w.Project().Data.Count(), 2);
}

TEST_F(ProjectWindow, StopEndsTheRunAndFreesTheButtons) {
    ScriptedProject& w = *window;
    MakeTinyProject(w);
    // From 20 to 1000 Hz at item 6 (ratio 1 + 1/48) the plan has about ln 50 / ln 1.0208 ≈ 190
    // frequencies. With the longer time window the run is still going when Stop is clicked.
    w.SetText(QStringLiteral("edFreqStart"), QStringLiteral("20"));
    w.SetText(QStringLiteral("edTimeEnd"), QStringLiteral("0.05"));
    w.Click(QStringLiteral("rbFreqStep6"));
    w.Click(QStringLiteral("btnCalc"));
    // While the run goes on, Calc is disabled and Stop is enabled.
    ASSERT_TRUE(w.Calculating());
    EXPECT_FALSE(w.Control<QPushButton>(QStringLiteral("btnCalc"))->isEnabled());
    EXPECT_TRUE(w.Control<QPushButton>(QStringLiteral("btnStop"))->isEnabled());
    // Waits for at least one result so that the stop lands in the middle of the plan; a timeout
    // here is not an error.
    WaitFor([&] { return w.Project().Data.Count() >= 1; }, 20000);
    w.Click(QStringLiteral("btnStop"));
    ASSERT_TRUE(WaitFinished(w));
    EXPECT_FALSE(w.Control<QProgressBar>(QStringLiteral("pBar"))->isVisible());
    EXPECT_TRUE(w.Control<QPushButton>(QStringLiteral("btnCalc"))->isEnabled());
    const int done = w.Project().Data.Count();
    EXPECT_LT(done, 190); // far from the 1/48 octave plan
    EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join('|').toStdString();
    // Said as what it is: no "Finished", no time of a whole run.
    const TTarvoProject& p = w.Project();
    const auto plan = FrequencyPlan(p.FreqMin, p.FreqMax, p.FreqStep, 100000).size();
    EXPECT_EQ(w.StatusFrequency(),
              QStringLiteral("Stopped after %1 of %2 frequencies").arg(done).arg(plan));
    // A stopped run gives no "Took" line.
    EXPECT_FALSE(w.StatusText().startsWith(QStringLiteral("Took")));

    // Clear asks first; "No" keeps the results, "Yes" clears them and the status.
    w.answer = QMessageBox::No;
    // Clear asks first; No keeps all the results computed so far.
    w.Click(QStringLiteral("btnClearProject"));
    EXPECT_EQ(w.questions, QStringList{QStringLiteral("Clear All Data ?")});
    EXPECT_EQ(w.Project().Data.Count(), done);
    w.answer = QMessageBox::Yes;
    w.Click(QStringLiteral("btnClearProject"));
    EXPECT_EQ(w.questions.size(), 2);
    EXPECT_EQ(w.Project().Data.Count(), 0);
    // Yes clears both the results and the status text.
    EXPECT_EQ(w.StatusFrequency(), QString());
    EXPECT_EQ(w.StatusText(), QString());
}

TEST_F(ProjectWindow, SecondWindowIsRefusedWhileARunGoesOnAndFollowsItsEnd) {
    ScriptedProject& w = *window;
    MakeTinyProject(w);
    w.SetText(QStringLiteral("edTimeEnd"), QStringLiteral("0.05"));
    w.SetText(QStringLiteral("edFreqStart"), QStringLiteral("20"));
    w.Click(QStringLiteral("rbFreqStep6"));
    ScriptedProject other;
    other.setAttribute(Qt::WA_DeleteOnClose, false);
    // The second window has its own file, so its refusal comes from the one-run-at-a-time rule,
    // not from a lock on the file.
    MakeTinyProject(other, QStringLiteral("other.avo"));
    // Brings the second window's buttons up to date before the checks, while no run is going on.
    other.UpdateControls();
    auto* otherCalc = other.Control<QPushButton>(QStringLiteral("btnCalc"));
    ASSERT_TRUE(otherCalc->isEnabled());

    w.Click(QStringLiteral("btnCalc"));
    ASSERT_TRUE(w.Calculating());
    // A run started in w disables the other window's Calc without any call on that window.
    EXPECT_FALSE(otherCalc->isEnabled());
    // Calling Calc directly gets past the disabled button; it refuses with exactly one message and
    // starts nothing.
    other.Calc();
    EXPECT_EQ(other.messages, QStringList{"A calculation is running already"});
    EXPECT_FALSE(other.Calculating());

    w.StopCalc();
    ASSERT_TRUE(WaitFinished(w));
    // Once w's run has ended, the other window's Calc is enabled again.
    EXPECT_TRUE(otherCalc->isEnabled());
}

TEST_F(ProjectWindow, ClosingDuringARunStopsItAndDetaches) {
    // Left with delete-on-close on and owned only by Qt, so close() must end in its deletion; the
    // QPointer turns null when that happens.
    auto* w = new ScriptedProject();
    QPointer<ScriptedProject> guard(w);
    MakeTinyProject(*w, QStringLiteral("closing.avo"));
    w->SetText(QStringLiteral("edTimeEnd"), QStringLiteral("0.05"));
    w->SetText(QStringLiteral("edFreqStart"), QStringLiteral("20"));
    w->Click(QStringLiteral("rbFreqStep6"));
    w->Click(QStringLiteral("btnCalc"));
    ASSERT_TRUE(w->Calculating());
    ScriptedProject other;
    other.setAttribute(Qt::WA_DeleteOnClose, false);
    other.UpdateControls();
    ASSERT_FALSE(other.Control<QPushButton>(QStringLiteral("btnCalc"))->isEnabled());
    // No to "Save Project?" closes the window without saving.
    w->answer = QMessageBox::No;
    EXPECT_TRUE(w->close());
    // Runs the deletion that close() scheduled, so the window is gone while its run is still being
    // stopped.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    // The worker ends without a window to report to, and the others learn it.
    ASSERT_TRUE(WaitFor([] { return !RunInProgress(); }, 20000));
    // A short wait lets the queued notice of the run's end reach the other window.
    QTest::qWait(50);
    EXPECT_TRUE(other.Control<QPushButton>(QStringLiteral("btnCalc"))->isEnabled());
}

TEST_F(ProjectWindow, CloseAsksToSaveAndCancelKeepsTheWindow) {
    ScriptedProject& w = *window;
    w.NewProject();
    // An edit, so the project counts as changed and close() asks to save.
    w.SetText(QStringLiteral("edEo"), QStringLiteral("4")); // something to lose
    // Cancel keeps the window open, and close() returns false.
    w.answer = QMessageBox::Cancel;
    EXPECT_FALSE(w.close());
    w.answer = QMessageBox::No;
    bool announced = false;
    // projectClosing is expected once the close actually goes through, here after No.
    QObject::connect(&w, &TfrmProject::projectClosing, [&] { announced = true; });
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(announced);
    EXPECT_EQ(w.questions, (QStringList{"Save Project?", "Save Project?"}));
    // Nothing was saved: the temporary folder holds no files.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

using test_support::AnswerNextBox;
using test_support::SeenBox;

// The save hook's lambda captures nothing, so the chosen name reaches it through this global.
QString gSaveName;

TEST_F(ProjectWindow, TheSaveQuestionNamesTheProjectItAsksAbout) {
    gSaveName = Path(QStringLiteral("named.avo"));
    // A static hook that takes the place of the save dialog for a plain TfrmProject; it is reset
    // to nullptr below so later tests see the default.
    TfrmProject::ChooseSaveFileHook = [](QWidget*) { return gSaveName; };
    TfrmProject w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.NewProject();
    w.findChild<QLineEdit*>(QStringLiteral("edEo"))->setText(QStringLiteral("4"));
    // fresh records the text, title and detail of the next message box, which is answered with
    // Cancel.
    SeenBox fresh;
    AnswerNextBox(fresh, QMessageBox::Cancel);
    EXPECT_FALSE(w.close());
    EXPECT_EQ(fresh.text, QStringLiteral("Save Project?"));
    // A project without a file is called "New project" in both the title and the detail.
    EXPECT_EQ(fresh.title, QStringLiteral("Aurivo \u2014 New project"));
    EXPECT_EQ(fresh.detail, QStringLiteral("New project"));

    // Saves through the hook to named.avo; the hook is cleared right after.
    w.SaveProject();
    TfrmProject::ChooseSaveFileHook = nullptr;
    // Set by hand so that close() asks again.
    w.Modified = true;
    SeenBox saved;
    AnswerNextBox(saved, QMessageBox::Cancel);
    EXPECT_FALSE(w.close());
    EXPECT_EQ(saved.text, QStringLiteral("Save Project?"));
    EXPECT_EQ(saved.title, QStringLiteral("Aurivo \u2014 named.avo"));
    // The detail is the full path with native separators, while the title uses only the file name.
    EXPECT_EQ(saved.detail, QDir::toNativeSeparators(gSaveName));
    // Cleared so that no unsaved change is left when the test ends.
    w.Modified = false;
}

TEST_F(ProjectWindow, DataModeSwitchMovesTheResultsAtOnce) {
    ScriptedProject& w = *window;
    MakeTinyProject(w);
    w.Click(QStringLiteral("btnCalc"));
    ASSERT_TRUE(WaitFinished(w));
    w.Modified = false;
    // Switching the mode moves the existing results to storage mode 1 at once, each with its
    // result file on disk, and marks the project as changed.
    w.Click(QStringLiteral("rbDataMode1"));
    EXPECT_EQ(w.Project().DataMode, 1);
    EXPECT_TRUE(w.Modified);
    for (int n = 0; n < w.Project().Data.Count(); ++n) {
        EXPECT_EQ(w.Project().Data.At(n)->StorageMode, 1);
        EXPECT_TRUE(fs::exists(w.Project().Data.At(n)->ResultFileName()));
    }
}

TEST_F(ProjectWindow, DamagedOrMissingFileLeavesTheWindowAsItWas) {
    ScriptedProject& w = *window;
    MakeTinyProject(w);
    w.SaveProject();
    const QString title = w.windowTitle();
    QFile damaged(Path("damaged.avo"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // A truncated XML file: opening it must fail without a message and without touching the
    // window.
    damaged.write("<trv><project><Xsize>12</Xsi");
    damaged.close();
    EXPECT_FALSE(w.OpenProject(Path("damaged.avo")));
    EXPECT_FALSE(w.OpenProject(Path("missing.avo")));
    // An empty name, as from a cancelled dialog, also returns false.
    EXPECT_FALSE(w.OpenProject(QString()));
    EXPECT_EQ(w.windowTitle(), title);
    EXPECT_EQ(w.Project().FileName, fs::path(Path("tiny.avo").toStdString()));
    EXPECT_TRUE(w.messages.isEmpty());
    EXPECT_TRUE(w.Control<QPushButton>(QStringLiteral("btnCalc"))->isEnabled());
    // The controls still hold the tiny project's grid, with X at 20.
    EXPECT_TRUE(w.ControlsToProject());
    EXPECT_EQ(w.Project().Xsize, 20);
}

// A result file replaced behind the project's back (another run, a killed
// save) is named when the project opens, is not shown as data, and stays
// listed when the project is saved again.
TEST_F(ProjectWindow, AResultFileOfAnotherRunIsNamedOnOpenAndKeptOnSave) {
    ScriptedProject& w = *window;
    MakeTinyProject(w);
    // In data mode 2 the results are kept as files, and the test relies on 500.000.3dz and
    // 1000.000.3dz in the data folder's "data" subfolder.
    w.Click(QStringLiteral("rbDataMode2"));
    w.Click(QStringLiteral("btnCalc"));
    ASSERT_TRUE(WaitFinished(w));
    w.SaveProject();
    const fs::path data = w.Project().DataFolder() / "data";
    // Overwriting the 1000 Hz file with the 500 Hz one turns it into the result of another run.
    fs::copy_file(data / "500.000.3dz", data / "1000.000.3dz",
                  fs::copy_options::overwrite_existing);

    ScriptedProject other;
    other.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(other.OpenProject(Path("tiny.avo")));
    // One message names the 1000 Hz result, and only the 500 Hz result is loaded as data.
    ASSERT_EQ(other.messages.size(), 1);
    EXPECT_TRUE(other.messages[0].contains(QStringLiteral("Result of 1000.000 Hz not loaded")))
        << other.messages[0].toStdString();
    EXPECT_EQ(other.Project().Data.Count(), 1);
    other.SaveProject();
    QFile saved(Path("tiny.avo"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved file still lists both frequencies: two <Freq> entries.
    EXPECT_EQ(saved.readAll().count("<Freq>"), 2);
}

TEST_F(ProjectWindow, FailedSaveIsShownAndKeepsTheChanges) {
    ScriptedProject& w = *window;
    w.NewProject();
    w.SetText(QStringLiteral("edEo"), QStringLiteral("4"));
    // A path under /proc, where the file cannot be created, so the save fails.
    w.saveName = QStringLiteral("/proc/aurivo-no-such-place/x.avo");
    w.SaveProject();
    // Exactly one message, and Modified stays true so the edit is not taken as saved.
    EXPECT_EQ(w.messages.size(), 1);
    EXPECT_TRUE(w.Modified);
}

} // namespace
} // namespace aurivo
