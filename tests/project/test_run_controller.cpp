// The run controller with the real solver library: runs on the worker, events
// on the main thread, failures and stops.
#include "tarvo_class.h"
#include "tarvo_intf.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace aurivo {
namespace {

// A 20 x 16 x 16 room with a one-cell-radius driver on a small baffle.
void SetUpSmallRun(TTarvoClass& c, float time_stop = 0.001f) {
    c.SetDimensions(20, 16, 16);
    c.GridSize = 0.01f;
    c.Symmetry = false;
    c.Driver =
        DriverParameters{4.5f, 0.0005f, 23.0f, 235.0f, 0.5f, 5.1f, 0.0f, 10, 8, 8, 0, 0, 0, 0, 0};
    c.ApplyDriver();
    for (int j = 6; j <= 10; ++j)
        for (int k = 6; k <= 10; ++k) c.Walls[static_cast<std::size_t>((10 * 16 + j) * 16 + k)] = 1;
    c.Task = ::Task{};
    c.Task.time_start = 0.0f;
    c.Task.time_stop = time_stop;
    c.Task.Eo = 2.83f;
    c.Task.progress_step = 10;
    c.Task.down_sample_SPL = 0xFF;
    c.Task.down_sample_phase = 0xFF;
    c.SetFrequency(200.0f);
}

// Runs the event loop until the controller reports the end of the run.
bool WaitForFinish(TTarvoClass& c, bool& finished) {
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    c.OnFinished = [&] {
        finished = true;
        loop.quit();
    };
    timeout.start(60000);
    if (!finished) loop.exec();
    // Errors are posted separately and may come after the end notice.
    QCoreApplication::processEvents();
    return finished;
}

class RunController : public ::testing::Test {
protected:
    void SetUp() override {
        controller = GetTarvoClass();
        ASSERT_NE(controller, nullptr);
        ASSERT_NE(controller->Solver, nullptr) << TarvoLibError().toStdString();
        controller->OnError = [this](const QString& text) { errors.push_back(text); };
        controller->OnState = nullptr;
        controller->OnFrequencyComputed = nullptr;
    }
    void TearDown() override {
        controller->OnError = nullptr;
        controller->OnFinished = nullptr;
        controller->OnFrequencyComputed = nullptr;
        controller->OnState = nullptr;
    }
    TTarvoClass* controller = nullptr;
    std::vector<QString> errors;
};

TEST_F(RunController, RunsAPlanOfThreeFrequenciesOnTheWorker) {
    SetUpSmallRun(*controller);
    std::vector<float> frequencies;
    std::vector<float> impedances;
    bool on_main_thread = true;
    float pressure_energy = 0;
    controller->OnFrequencyComputed = [&] {
        on_main_thread &= QThread::currentThread() == QCoreApplication::instance()->thread();
        frequencies.push_back(controller->GetFrequency());
        impedances.push_back(controller->ImpedanceMagnitude);
        for (float p : controller->Pressure) pressure_energy += p * p;
        if (frequencies.size() == 3)
            controller->Stop();
        else
            controller->SetFrequency(controller->GetFrequency() * 2.0f);
    };
    int progress_reports = 0;
    controller->OnState = [&](int32_t kind, int32_t, const QString&, int32_t&) {
        if (kind == TARVO_MSG_PROGRESS) ++progress_reports;
    };
    bool finished = false;
    controller->Start();
    EXPECT_TRUE(SolverRunning.load() || controller->Running());
    ASSERT_TRUE(WaitForFinish(*controller, finished));
    EXPECT_EQ(frequencies, (std::vector<float>{200.0f, 400.0f, 800.0f}));
    EXPECT_TRUE(on_main_thread);
    EXPECT_GT(pressure_energy, 0.0f);
    for (float z : impedances) EXPECT_TRUE(std::isfinite(z) && z > 4.0f) << z;
    EXPECT_GT(progress_reports, 0);
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(SolverRunning.load());
    EXPECT_FALSE(controller->Running());
}

// With the trace on the solver reports several times a step. A handler that
// lets pending events run (as a window's may) must not get the next report
// inside the current one, and must not take back a stop asked for meanwhile.
TEST_F(RunController, StateReportsComeOneAtATimeInOrderAndAStopIsNeverTakenBack) {
    SetUpSmallRun(*controller, 0.004f);
    controller->Task.trace = 0xFF;
    controller->Task.progress_step = 1;
    int depth = 0, deepest = 0, computed = 0;
    std::vector<int> progress;
    controller->OnState = [&](int32_t kind, int32_t value, const QString&, int32_t&) {
        deepest = std::max(deepest, ++depth);
        if (kind == TARVO_MSG_PROGRESS) progress.push_back(value);
        QCoreApplication::processEvents();
        --depth;
    };
    controller->OnFrequencyComputed = [&] {
        ++computed;
        controller->Stop();
    };
    bool finished = false;
    controller->Start();
    ASSERT_TRUE(WaitForFinish(*controller, finished));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(computed, 1);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_TRUE(errors.empty());
}

// Reports wait for the main thread in a bounded queue: the oldest traces go
// first, warnings and errors always arrive, and the order is kept.
TEST_F(RunController, WaitingReportsAreBoundedAndKeepWhatMatters) {
    const std::shared_ptr<TarvoRunState> state = CurrentRunState();
    ASSERT_TRUE(state);
    ReportSolverState(state, TARVO_MSG_STRANGE, 0, "Strange driver.Le=11");
    for (int n = 0; n < 3 * static_cast<int>(kMaxWaitingReports); ++n)
        ReportSolverState(state, TARVO_MSG_TRACE, 0, std::to_string(n).c_str());
    ReportSolverState(state, TARVO_MSG_ERROR, 0, "Error: last");
    {
        const std::lock_guard<std::mutex> guard(state->reportLock);
        EXPECT_LE(state->reports.size(), kMaxWaitingReports);
    }
    std::vector<QString> texts;
    controller->OnState = [&](int32_t, int32_t, const QString& text, int32_t&) {
        texts.push_back(text);
    };
    QElapsedTimer clock;
    clock.start();
    while ((texts.empty() || texts.back() != QStringLiteral("Error: last")) &&
           clock.elapsed() < 10000)
        QCoreApplication::processEvents();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], QStringLiteral("Strange driver.Le=11"));
    EXPECT_EQ(controller->StateText(), QStringLiteral("Error: last"));
    EXPECT_TRUE(texts[1].endsWith(QStringLiteral("trace messages skipped)")))
        << texts[1].toStdString();
    EXPECT_EQ(texts[texts.size() - 2], QString::number(3 * kMaxWaitingReports - 1));
    EXPECT_EQ(texts.back(), QStringLiteral("Error: last"));
}

TEST_F(RunController, StopBeforeTheFirstFrequencyComputesNothing) {
    // A large grid: the worker is still in Init when the stop arrives.
    controller->SetDimensions(200, 200, 100);
    controller->Task.time_stop = 0.001f;
    int computed = 0;
    controller->OnFrequencyComputed = [&] { ++computed; };
    bool finished = false;
    controller->Start();
    controller->Stop();
    ASSERT_TRUE(WaitForFinish(*controller, finished));
    EXPECT_EQ(computed, 0);
    EXPECT_TRUE(errors.empty());
}

// The faces reach the solver with every run: rigid faces change the field,
// and the next run without them gives the bits of a free field again (the
// solver object keeps what it was last given).
TEST_F(RunController, FaceWallsReachTheSolverOnEveryRun) {
    const auto run = [&](const std::array<float, 6>& faces) {
        SetUpSmallRun(*controller);
        controller->FaceWalls = faces;
        std::vector<float> pressure;
        controller->OnFrequencyComputed = [&] {
            pressure = controller->Pressure;
            controller->Stop();
        };
        bool finished = false;
        controller->Start();
        EXPECT_TRUE(WaitForFinish(*controller, finished));
        return pressure;
    };
    const std::vector<float> free = run({}), rigid = run({1, 1, 1, 1, 1, 1}), again = run({});
    EXPECT_TRUE(errors.empty());
    ASSERT_FALSE(free.empty());
    EXPECT_NE(rigid, free);
    EXPECT_EQ(std::memcmp(again.data(), free.data(), free.size() * sizeof(float)), 0);
    controller->FaceWalls = {};
}

TEST_F(RunController, FailedCallsEndTheRunWithTheirMessage) {
    // The call that failed, then the solver's own words on the value to mend.
    struct Case {
        const char* expected;
        bool odd_grid;
    };
    for (const Case& cs :
         {Case{"Init Call Error: Error: Grid dimensions must be divisible on 2:  X1=21", true},
          Case{"StartSimulation Call Error: Error, no input voltage: job.Eo=0", false}}) {
        SCOPED_TRACE(cs.expected);
        errors.clear();
        SetUpSmallRun(*controller);
        if (cs.odd_grid)
            controller->SetDimensions(21, 16, 16);
        else
            controller->Task.Eo = 0.0f; // "no input voltage" fails the run's checks
        int computed = 0;
        controller->OnFrequencyComputed = [&] { ++computed; };
        bool finished = false;
        controller->Start();
        ASSERT_TRUE(WaitForFinish(*controller, finished));
        EXPECT_EQ(computed, 0);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].toStdString().rfind(cs.expected, 0), 0u) << errors[0].toStdString();
    }
}

TEST_F(RunController, AnExceptionOfTheHandlerEndsTheRunWithTheSolverText) {
    SetUpSmallRun(*controller);
    controller->OnFrequencyComputed = [] { throw std::runtime_error("disk full"); };
    bool finished = false;
    controller->Start();
    ASSERT_TRUE(WaitForFinish(*controller, finished));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].toStdString(), "disk full \"No errors\"");
}

TEST_F(RunController, BuffersFollowTheDimensions) {
    controller->SetDimensions(70, 60, 50);
    EXPECT_EQ(controller->Walls.size(), 210000u);
    EXPECT_EQ(controller->Pressure.size(), 210000u);
    EXPECT_EQ(controller->SPL.size(), 26250u);
    EXPECT_EQ(controller->Phase.size(), 26250u);
}

// "OK" in Cyrillic letters, as the solver's Init trace says it.
TEST(SolverBinding, DecodesTheSolverTextsAsWindows1251) {
    EXPECT_EQ(SolverText("Init: \xCE\xCA"), QStringLiteral("Init: \u041e\u041a"));
    EXPECT_EQ(SolverText("plain"), QStringLiteral("plain"));
    EXPECT_TRUE(SolverText(nullptr).isEmpty());
}

TEST(SolverBinding, NamesMessageKinds) {
    const std::pair<int32_t, const char*> names[] = {
        {0, "PROGRESS"}, {1, "TRACE"}, {2, "STRANGE"}, {3, "CUDA"},
        {1000, "ERROR"}, {4, "???"},   {-1, "???"}};
    for (const auto& [kind, name] : names) EXPECT_EQ(MessageKindName(kind).toStdString(), name);
}

TEST(SolverBinding, LoadsOnceAndKeepsTheEntryPoints) {
    GetTarvoClass();
    ASSERT_TRUE(LoadTarvoLib());
    const VordaCreateFn create = VordaCreateProc();
    EXPECT_TRUE(LoadTarvoLib());
    EXPECT_EQ(VordaCreateProc(), create);
    EXPECT_NE(VordaDeleteProc(), nullptr);
    EXPECT_NE(VordaVersionProc(), nullptr);
}

TEST(SolverBinding, ALibraryWithoutAnEntryPointIsABrokenInstallation) {
    DestroyTarvoClass();
    FreeTarvoLib();
    try {
        LoadTarvoLibFrom(QStringLiteral(AURIVO_FAKE_TARVO_PATH));
        FAIL() << "a library without VordaDelete was accepted";
    } catch (const TarvoLibBroken& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Assertion failure", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("VordaDelete"), std::string::npos);
    }
    EXPECT_FALSE(TarvoLibLoaded());
    EXPECT_FALSE(LoadTarvoLibFrom(QStringLiteral("/nonexistent/libtarvo.so")));
    EXPECT_FALSE(TarvoLibError().isEmpty());
    // The real one still loads afterwards, for the tests that follow.
    EXPECT_NE(GetTarvoClass()->Solver, nullptr);
}

TEST(SolverBinding, DestroyingTheControllerDuringARunReturnsPromptly) {
    TTarvoClass* c = GetTarvoClass();
    ASSERT_NE(c->Solver, nullptr);
    SetUpSmallRun(*c, 10.0f); // far longer than the test
    c->OnFrequencyComputed = [c] { c->SetFrequency(c->GetFrequency() + 1.0f); };
    c->Start();
    QThread::msleep(50);
    QElapsedTimer clock;
    clock.start();
    DestroyTarvoClass();
    EXPECT_LT(clock.elapsed(), 2500);
    // The worker ends on its own; let its last notices drain.
    for (int n = 0; n < 100 && SolverRunning.load(); ++n) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    EXPECT_FALSE(SolverRunning.load());
    EXPECT_NE(GetTarvoClass()->Solver, nullptr);
}

} // namespace
} // namespace aurivo
