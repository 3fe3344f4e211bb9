// Many Calcs in one process, as a long session in the program has them: the
// same project run again and again through the run controller and the real
// solver library, its results replaced each time and saved every few runs.
// Whatever a run, a result or a save forgets to free shows up as resident
// memory that keeps growing from run to run.
#include "tarvo_class.h"
#include "tarvo_intf.h"
#include "tarvo_project.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace aurivo {
namespace {

constexpr int kRuns = 200;
constexpr int kWarmUpRuns = 20; // allocator pools, thread stacks, Qt's caches settle by then
constexpr int kSaveEvery = 5;

// Resident memory of this process in kB, from /proc/self/status; -1 if unknown.
long ResidentKilobytes() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
    std::fclose(status);
    return kb;
}

// A 20 x 20 x 20 room with a small baffle, two frequencies over 1 ms of
// simulated time: a few tens of milliseconds a run.
void SetUpProject(TTarvoProject& p, const std::filesystem::path& file) {
    p.SetFileName(file);
    p.SetDimensions(20, 20, 20);
    p.LoadSample();
    p.Driver.Sd = 0.0005f; // a driver of one cell's radius fits the small room
    p.Driver.x1 = 10;
    p.Driver.x2 = 10;
    p.Driver.x3 = 10;
    std::fill(p.Walls.begin(), p.Walls.end(), uint8_t{0});
    for (int j = 7; j <= 13; ++j)
        for (int k = 7; k <= 13; ++k) p.Walls[static_cast<std::size_t>((10 * 20 + j) * 20 + k)] = 1;
    p.MicX = 4;
    p.MicY = 10;
    p.MicZ = 10;
    p.Job.time_start = 0.0f;
    p.Job.time_stop = 0.001f;
    p.Job.trace = 0;
    p.FreqMin = 200.0f;
    p.FreqMax = 300.0f;
    p.FreqStep = 2.0f;
    p.DataMode = 2; // Memory: every result's fields stay in the process until cleared
}

// One Calc as the project window does it: the results cleared ("Yes" to
// "Clear All Data ?"), the run driven by the controller's events, each
// computed frequency added to the project. Returns the frequencies computed.
int Calc(TTarvoProject& p, TTarvoClass& c, std::vector<QString>& errors) {
    if (p.HasResults()) p.ClearResults();
    p.PrepareRun(c);
    int computed = 0;
    QEventLoop loop;
    c.OnError = [&](const QString& text) { errors.push_back(text); };
    c.OnFrequencyComputed = [&] {
        const float f = c.GetFrequency();
        p.AddResult(c.Pressure.data(), c.SPL.data(), c.Phase.data(), f, c.ImpedanceMagnitude,
                    c.ImpedancePhase);
        ++computed;
        float next = 0;
        if (p.NextFrequency(f, next))
            c.SetFrequency(next);
        else
            c.Stop();
    };
    c.OnFinished = [&] { loop.quit(); };
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
        errors.push_back(QStringLiteral("the run did not end within 60 s"));
        c.Stop();
    });
    timeout.start(60000);
    c.Start();
    if (c.Running()) loop.exec();
    QCoreApplication::processEvents(); // errors posted after the end notice
    c.OnError = nullptr;
    c.OnFrequencyComputed = nullptr;
    c.OnFinished = nullptr;
    return computed;
}

void Save(TTarvoProject& p) {
    p.Data.Deselect();
    p.StoreResults();
    p.SaveToFile();
}

TEST(RunControllerSoak, TwoHundredRunsInOneProcessDoNotGrowResidentMemory) {
    TTarvoClass* c = GetTarvoClass();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->Solver, nullptr) << TarvoLibError().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TTarvoProject p;
    std::string failure;
    p.Hooks.error = [&failure](const std::string& text) { failure = text; };
    SetUpProject(p, std::filesystem::path(dir.filePath(QStringLiteral("soak.avo")).toStdString()));
    ASSERT_EQ(p.PlanProblem(), "");

    long warm = -1;
    for (int run = 1; run <= kRuns; ++run) {
        std::vector<QString> errors;
        const int computed = Calc(p, *c, errors);
        ASSERT_TRUE(errors.empty()) << "run " << run << ": " << errors[0].toStdString();
        ASSERT_EQ(computed, 2) << "run " << run;
        ASSERT_EQ(p.Data.Count(), 2) << "run " << run;
        if (run % kSaveEvery == 0) {
            ASSERT_NO_THROW(Save(p)) << "run " << run;
            ASSERT_EQ(failure, "") << "run " << run;
        }
        if (run == kWarmUpRuns) warm = ResidentKilobytes();
    }
    const long end = ResidentKilobytes();
    ASSERT_GT(warm, 0) << "no VmRSS in /proc/self/status";

    // The last save is whole: both results come back from the files.
    TTarvoProject reread;
    reread.LoadFromFile(p.FileName);
    reread.LoadResults();
    EXPECT_EQ(reread.Data.Count(), 2);

    // 5 % of what the process holds, plus 2 MB: the whole process holds
    // under 20 MB, and malloc's arenas and the solver's thread stacks move by
    // a few hundred kB either way without any leak. A result's fields are
    // 12 kB, so the two results of a run leaked every run add over 4 MB in
    // 180 runs, and a leaked run buffer (32 kB a field) far more.
    const long allowed = warm + warm / 20 + 2048;
    std::printf("VmRSS after run %d: %ld kB, after run %d: %ld kB, growth %+ld kB (%+.2f %%), "
                "allowed up to %ld kB\n",
                kWarmUpRuns, warm, kRuns, end, end - warm,
                100.0 * static_cast<double>(end - warm) / static_cast<double>(warm), allowed);
    EXPECT_LE(end, allowed) << "resident memory grew from " << warm << " kB to " << end << " kB";
}

} // namespace
} // namespace aurivo

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
