// The graph result window: replot from a project's results, the busy rule,
// detaching, exports and the stored window state.
#include "graph_result.h"

#include "tarvo_project.h"

#include <QFile>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <algorithm>
#include <array>
#include <complex>
#include <memory>
#include <sstream>

using aurivo::TfrmGraphResult;
using aurivo::TTarvoProject;
using aurivo::TTarvoSingleFreq;
using Target = TfrmGraphResult::ExportTarget;

namespace {

// A result without fields: the microphone values are the stored ones.
void AddScalarResult(TTarvoProject& project, float freq, float spl, float phase, float zMag,
                     float zPhase) {
    auto result = std::make_unique<TTarvoSingleFreq>(aurivo::kDataModeNone, "", 2);
    result->Frequency = freq;
    result->MicSPL = spl;
    result->MicPhase = phase;
    result->ImpedanceMagnitude = zMag;
    result->ImpedancePhase = zPhase;
    // The Data list takes ownership, and the order of appending is the order of the rows the
    // window plots.
    project.Data.Append(std::move(result));
}

// Results with fields on a 4 x 4 x 4 grid: SPL and phase differ per half cell,
// so the microphone's cell decides what the chart shows.
void AddFieldResults(TTarvoProject& project, uint8_t mode, const QString& folder) {
    project.DataMode = mode;
    // Places the project inside the caller's temporary folder, which outlives the test's use of
    // it.
    project.SetFileName((folder + "/p.avo").toStdString());
    project.Xsize = project.Ysize = project.Zsize = 4;
    project.MicX = project.MicY = project.MicZ = 0;
    for (float freq : {100.0f, 200.0f}) {
        // Each frequency stores 64 pressures, one per cell of the 4 x 4 x 4 grid, and 8 SPL and
        // phase values, one per half cell.
        std::vector<float> pressure(64, 0.1f), spl(8), phase(8);
        for (int k = 0; k < 8; ++k) {
            // SPL is 60 + k + freq/100, so at 200 Hz half cell 0 reads 62 and half cell 7 reads
            // 69. The phase of half cell k is -10k degrees, -70 for half cell 7.
            spl[std::size_t(k)] = 60.0f + float(k) + freq / 100.0f;
            phase[std::size_t(k)] = -10.0f * float(k);
        }
        // The tests read the 8.0 back as the impedance magnitude of every row, whatever the
        // microphone's cell.
        project.AddResult(pressure.data(), spl.data(), phase.data(), freq, 8.0f, 5.0f);
    }
}

// A file that cannot be opened yields an empty array, so an export that wrote nothing fails a
// comparison instead of aborting the test.
QByteArray ReadAll(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Members are destroyed in reverse order, window first, so the window never outlives the project
// it points to. The constructor loads three results at 100, 200 and 400 Hz with a range of 50 to
// 800 Hz. It attaches the project before any test body runs.
struct GraphFixture : ::testing::Test {
    GraphFixture() {
        AddScalarResult(project, 100.0f, 85.2f, -12.5f, 6.4f, 3.0f);
        AddScalarResult(project, 200.0f, 88.0f, -40.0f, 7.5f, -8.25f);
        AddScalarResult(project, 400.0f, 90.5f, -95.0f, 12.0f, 30.0f);
        project.FreqMin = 50.0f;
        project.FreqMax = 800.0f;
        window.SetProject(&project);
    }
    QTemporaryDir dir;
    TTarvoProject project;
    TfrmGraphResult window;
};

// ResultsChanged for the attached project replots: three rows per chart and one progress report
// per row, 0, 50 and 100 percent. Both charts span the project's 50 to 800 Hz, not the 100 to 400
// Hz of the data.
TEST_F(GraphFixture, RefreshShowsEveryResultAndTheProjectsRange) {
    std::vector<int> percents;
    project.Hooks.progress = [&](int p) { percents.push_back(p); };
    window.ResultsChanged(&project);

    ASSERT_EQ(window.MicRows().size(), 3u);
    // The stored SPL is a float, so the row holds double(85.2f), which differs from the literal
    // 85.2.
    EXPECT_EQ(window.MicRows()[0], (TfrmGraphResult::Row{100.0, double(85.2f), -12.5}));
    EXPECT_EQ(window.ImpRows()[2], (TfrmGraphResult::Row{400.0, 12.0, 30.0}));
    EXPECT_EQ(percents, (std::vector<int>{0, 50, 100}));
    for (QCustomPlot* plot : {window.PlotMic(), window.PlotImp()}) {
        EXPECT_DOUBLE_EQ(plot->xAxis->range().lower, 50.0);
        EXPECT_DOUBLE_EQ(plot->xAxis->range().upper, 800.0);
        EXPECT_EQ(plot->graph(0)->dataCount(), 3);
        EXPECT_EQ(plot->graph(1)->dataCount(), 3);
    }
    // The microphone chart draws its phase curve against the right-hand axis.
    EXPECT_EQ(window.PlotMic()->graph(1)->valueAxis(), window.PlotMic()->yAxis2);
    EXPECT_DOUBLE_EQ(window.PlotImp()->graph(1)->data()->at(1)->value, -8.25);
    EXPECT_EQ(project.Data.CurrentIndex, 2); // the last result stays selected
    EXPECT_FALSE(window.IsBusy());
}

// The optional curves: off at first; switched on, the group delay of the
// microphone's phase (-12.5, -40, -95 degrees at 100, 200, 400 Hz) and the
// excursion of each impedance row, each on its own axis.
TEST_F(GraphFixture, OptionalGroupDelayAndExcursionCurves) {
    // Bl 7, Re 5 and the drive Eo 2.83 feed the excursion values checked below.
    project.Driver.BL = 7;
    project.Driver.Re = 5;
    project.Job.Eo = 2.83f;
    window.ResultsChanged(&project);
    QCPGraph* delay = window.GroupDelayCurve();
    QCPGraph* excursion = window.ExcursionCurve();
    EXPECT_FALSE(delay->visible());
    EXPECT_FALSE(excursion->valueAxis()->visible());
    // Measured with both extras hidden, so the test can see the margin widen for the extra axis
    // and shrink back once it is hidden.
    const int micMargin = window.PlotMic()->axisRect()->margins().right();
    window.ShowGroupDelay(true);
    window.ShowExcursion(true);
    EXPECT_TRUE(delay->visible() && delay->valueAxis()->visible());
    EXPECT_GT(window.PlotMic()->axisRect()->margins().right(), micMargin);
    // The group delay gets its own axis rather than sharing the phase's.
    EXPECT_NE(delay->valueAxis(), window.PlotMic()->yAxis2);
    ASSERT_EQ(delay->dataCount(), 3);
    ASSERT_EQ(excursion->dataCount(), 3);
    const double kRadian = 3.141592653589793 / 180;
    // Group delay is the phase drop across neighbouring rows. At 100 Hz it is the step to 200 Hz,
    // 27.5 degrees over 100 Hz. At 200 Hz it spans 100 to 400 Hz, 82.5 degrees over 300 Hz. Both
    // come to about 0.764 after the factor of 1000.
    EXPECT_NEAR(delay->data()->at(0)->value, 1000 * 27.5 * kRadian / (2 * 3.141592653589793 * 100),
                1e-6);
    EXPECT_NEAR(delay->data()->at(1)->value, 1000 * 82.5 * kRadian / (2 * 3.141592653589793 * 300),
                1e-6);
    // |Z| 6.4 at 3 degrees, 100 Hz: u = E (Z - Re) / (Z Bl), x = |u| / w.
    const std::complex<double> z = std::polar(6.4, 3 * kRadian);
    // 1.41f·2.83f ≈ 3.99 is the drive's peak, and |Z - 5| ≈ 1.43 against |Z| = 6.4. That gives a
    // velocity near 3.99·0.224/7 ≈ 0.128, and dividing by 2π·100 ≈ 628 leaves about 0.203 once
    // scaled by 1000.
    const double x =
        std::abs(double(1.41f * 2.83f) * (z - 5.0) / (z * 7.0)) / (2 * 3.141592653589793 * 100);
    EXPECT_NEAR(excursion->data()->at(0)->value, 1000 * x, 1e-6);
    window.ShowGroupDelay(false);
    EXPECT_FALSE(delay->visible());
    // Hiding the delay returns the right margin to its earlier width.
    EXPECT_EQ(window.PlotMic()->axisRect()->margins().right(), micMargin);
}

// Each entry reaches the charts as it is read, and a replot starts from
// empty charts, not from the last replot's points.
TEST_F(GraphFixture, ChartsFillRowByRowDuringTheReplot) {
    // The first refresh leaves three points on each curve, which the following replot must clear
    // before adding its own.
    window.RefreshResults();
    std::vector<int> seen;
    // The hook runs before each row is read, so it sees the rows already added. All four curves
    // and MicRows must agree at every call.
    project.Hooks.progress = [&](int) {
        const int rows = window.PlotMic()->graph(0)->dataCount();
        for (QCustomPlot* plot : {window.PlotMic(), window.PlotImp()})
            for (int g = 0; g < 2; ++g) EXPECT_EQ(plot->graph(g)->dataCount(), rows);
        EXPECT_EQ(int(window.MicRows().size()), rows);
        seen.push_back(rows);
    };
    window.Replot();
    // The counts 0, 1, 2 rather than a start at 3 show the replot began from empty charts.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(window.PlotImp()->graph(0)->dataCount(), 3);
}

TEST(GraphResult, ProjectWithoutResultsOrWithOneResult) {
    TTarvoProject project;
    project.FreqMin = 20.0f;
    project.FreqMax = 500.0f;
    TfrmGraphResult window;
    window.SetProject(&project);
    // Without results the window shows no rows yet still sets the frequency axis from the
    // project's range.
    window.ProjectChanged(&project);
    EXPECT_TRUE(window.MicRows().empty());
    EXPECT_EQ(window.PlotImp()->graph(0)->dataCount(), 0);
    EXPECT_DOUBLE_EQ(window.PlotMic()->xAxis->range().lower, 20.0);
    EXPECT_DOUBLE_EQ(window.PlotMic()->xAxis->range().upper, 500.0);

    // One result: the percent has no n-1 to divide by; it reports done.
    std::vector<int> percents;
    project.Hooks.progress = [&](int p) { percents.push_back(p); };
    AddScalarResult(project, 100.0f, 80.0f, 0.0f, 6.0f, 0.0f);
    window.ResultsChanged(&project);
    EXPECT_EQ(percents, std::vector<int>{100});

    // A range a log axis cannot show leaves the axis as it was.
    project.FreqMin = 0.0f;
    // A FreqMin of 0 would put the lower end at zero on a log axis, so the range keeps its lower
    // bound of 20.
    window.Replot();
    EXPECT_DOUBLE_EQ(window.PlotMic()->xAxis->range().lower, 20.0);
}

// Each message names a project other than the attached one, or none. The window must neither read
// the other project's results nor select one in it, so CurrentIndex stays -1.
TEST_F(GraphFixture, MessagesForAnotherProjectOrNoneChangeNothing) {
    TTarvoProject other;
    AddScalarResult(other, 1000.0f, 1, 1, 1, 1);
    window.ResultsChanged(&other);
    window.ProjectChanged(&other);
    window.MicrophoneMoved(&other);
    window.ResultsChanged(nullptr);
    EXPECT_TRUE(window.FrequencyList().empty());
    EXPECT_TRUE(window.MicRows().empty());
    EXPECT_EQ(other.Data.CurrentIndex, -1);
}

// With the microphone at the origin, the 200 Hz row reads half cell 0: 60 + 0 + 2 = 62 dB. After
// the move to half cell 7, file and memory modes reread the fields, giving 69 dB and a 100 Hz
// phase of -70. Mode none keeps 62 dB and phase 0. The impedance of 8.0 does not depend on the
// microphone in any mode.
TEST(GraphResult, MicrophoneMoveFollowsTheFieldsUnlessStorageIsNone) {
    struct Case {
        uint8_t mode;
        bool follows;
    };
    for (const Case c : {Case{aurivo::kDataModeNone, false}, Case{aurivo::kDataModeFile, true},
                         Case{aurivo::kDataModeMemory, true}}) {
        SCOPED_TRACE(int(c.mode));
        QTemporaryDir dir;
        TTarvoProject project;
        AddFieldResults(project, c.mode, dir.path());
        TfrmGraphResult window;
        window.SetProject(&project);
        window.ResultsChanged(&project);
        ASSERT_EQ(window.MicRows().size(), 2u);
        EXPECT_DOUBLE_EQ(window.MicRows()[1][1], 62.0);

        project.MicX = project.MicY = project.MicZ = 2; // half cell 7
        window.MicrophoneMoved(&project);
        EXPECT_DOUBLE_EQ(window.MicRows()[1][1], c.follows ? 69.0 : 62.0);
        EXPECT_DOUBLE_EQ(window.MicRows()[0][2], c.follows ? -70.0 : 0.0);
        EXPECT_DOUBLE_EQ(window.ImpRows()[0][1], 8.0);
    }
}

TEST_F(GraphFixture, ReplotArrivingDuringAReplotIsDropped) {
    int progressCalls = 0;
    project.Hooks.progress = [&](int) { ++progressCalls; };
    window.RefreshResults();
    progressCalls = 0;
    // Runs while the replot lets pending messages through.
    QMetaObject::invokeMethod(&window, "Replot", Qt::QueuedConnection);
    window.Replot();
    // These three reports belong to the one direct replot. The queued call ran during it and was
    // dropped because the window was busy, so nothing ran afterwards.
    EXPECT_EQ(progressCalls, 3);
    EXPECT_FALSE(window.IsBusy());
    QCoreApplication::processEvents(); // nothing left to run
    EXPECT_EQ(progressCalls, 3);
}

// The hook throws at 50 percent, the second of three rows.
TEST_F(GraphFixture, FailureInsideAReplotRestoresTheWindow) {
    project.Hooks.progress = [](int p) {
        if (p == 50) throw aurivo::Error("disk gone");
    };
    // Called directly, the error reaches the caller, but the busy flag and the wait cursor are
    // reset on the way out.
    EXPECT_THROW(window.RefreshResults(), aurivo::Error);
    EXPECT_FALSE(window.IsBusy());
    EXPECT_NE(window.cursor().shape(), Qt::WaitCursor);
    // From a message the failure ends in the status bar, not the event loop.
    EXPECT_NO_THROW(window.ResultsChanged(&project));
    EXPECT_EQ(window.StatusText(), "disk gone");
    // With the hook cleared the same message replots all three rows, so the failure left nothing
    // stuck.
    project.Hooks.progress = nullptr;
    window.ResultsChanged(&project);
    EXPECT_EQ(window.MicRows().size(), 3u);
}

// Thirty rows give the replot many chances to process events. The timer fires at the replot's
// first event processing, before any row is read. It either deletes the window or detaches it,
// then frees the project.
TEST(GraphResult, DetachOrDestroyWhileReplottingStopsTouchingTheProject) {
    for (bool destroyWindow : {false, true}) {
        SCOPED_TRACE(destroyWindow);
        auto project = std::make_unique<TTarvoProject>();
        for (int i = 0; i < 30; ++i) AddScalarResult(*project, float(100 + i), 80, 0, 6, 0);
        auto* window = new TfrmGraphResult();
        window->SetProject(project.get());
        int progressCalls = 0;
        project->Hooks.progress = [&](int) { ++progressCalls; };
        // The lambda captures window by reference and nulls it after deleting, so the test body
        // knows whether it still has to delete the window.
        QTimer::singleShot(0, [&] {
            // What the project window does when it closes.
            if (destroyWindow) {
                delete window;
                window = nullptr;
            } else {
                window->SetProject(nullptr);
            }
            project.reset();
        });
        // The first pending messages run before the first result.
        QPointer<TfrmGraphResult> guard(window);
        // The QPointer turns null when the window is deleted, which is how the test tells the two
        // cases apart.
        guard->RefreshResults();
        // No progress report means no row of the freed project was read.
        EXPECT_EQ(progressCalls, 0);
        EXPECT_EQ(guard.isNull(), destroyWindow);
        if (window) {
            EXPECT_FALSE(window->IsBusy());
            EXPECT_EQ(window->Project(), nullptr);
            window->Replot(); // detached: nothing happens
            delete window;
        }
    }
}

// Before any press the target is the impedance chart. The stub prompt records each request and
// returns an empty name, which the window treats as a cancel. A right press on the microphone
// chart and a left press on the impedance chart each make that chart the target. So the three
// exports ask for Impedance as text, Microphone as bitmap and, with the impedance targeted again,
// a ZMA file.
TEST_F(GraphFixture, ExportTargetFollowsTheLastPressedChart) {
    window.resize(600, 500);
    window.show();
    EXPECT_EQ(window.Target(), Target::Impedance);

    std::vector<TfrmGraphResult::SaveRequest> requests;
    window.SetSavePrompt([&](const TfrmGraphResult::SaveRequest& r) {
        requests.push_back(r);
        return QString(); // cancelled
    });
    project.SetFileName((dir.path() + "/proj.avo").toStdString());
    window.AsTextClick();
    QTest::mousePress(window.PlotMic(), Qt::RightButton, {}, QPoint(50, 50));
    EXPECT_EQ(window.Target(), Target::Microphone);
    window.AsBitmapClick();
    QTest::mousePress(window.PlotImp(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(window.Target(), Target::Impedance);
    window.AsFrdZmaClick();

    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].fileName, "Impedance");
    // The suggested folder is the project's data folder.
    EXPECT_EQ(requests[0].folder, QString::fromStdString(project.DataFolder().string()));
    EXPECT_EQ(requests[0].defaultSuffix, "txt");
    EXPECT_EQ(requests[0].filter, "txt (*.txt);;All files (*.*)");
    EXPECT_EQ(requests[1].fileName, "Microphone");
    EXPECT_EQ(requests[1].defaultSuffix, "bmp");
    EXPECT_EQ(requests[2].defaultSuffix, "zma");
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()); // cancel wrote nothing
}

// Rows carry the frequency with two decimals and both values with four, separated by " \t " and
// ended by "\r\n".
TEST_F(GraphFixture, TextFrdAndZmaExportsHoldTheExactLines) {
    window.RefreshResults();
    // The file name is only what the prompt returns: microphone rows can go into a file called
    // Impedance.txt.
    const QString text = dir.filePath("Impedance.txt");
    window.SetSavePrompt([&](const TfrmGraphResult::SaveRequest&) { return text; });
    window.SetTarget(Target::Microphone);
    window.AsTextClick();
    EXPECT_EQ(ReadAll(text), "100.00 \t 85.2000 \t -12.5000\r\n"
                             "200.00 \t 88.0000 \t -40.0000\r\n"
                             "400.00 \t 90.5000 \t -95.0000\r\n");
    window.SetTarget(Target::Impedance);
    // Writing the impedance to the same name replaces the microphone lines rather than adding to
    // them.
    ASSERT_TRUE(window.ExportText(text));
    EXPECT_EQ(ReadAll(text), "100.00 \t 6.4000 \t 3.0000\r\n"
                             "200.00 \t 7.5000 \t -8.2500\r\n"
                             "400.00 \t 12.0000 \t 30.0000\r\n");

    // FRD is the microphone's table and ZMA the impedance's, whatever the
    // target, behind comment lines that start with "*".
    struct Case {
        bool frd;
        const char* firstData;
    };
    for (const Case c :
         {Case{true, "100.00 \t 85.2000 \t -12.5000"}, Case{false, "100.00 \t 6.4000 \t 3.0000"}}) {
        const QString name = dir.filePath(c.frd ? "m.frd" : "i.zma");
        ASSERT_TRUE(c.frd ? window.ExportFrd(name) : window.ExportZma(name));
        // Splitting on '\n' leaves '\r' on each line and an empty piece after the last "\r\n",
        // hence the header, three rows and one empty entry.
        const QList<QByteArray> lines = ReadAll(name).split('\n');
        int header = 0;
        while (header < lines.size() && lines[header].startsWith('*')) ++header;
        ASSERT_GE(header, 1);
        ASSERT_EQ(lines.size(), header + 4); // three rows, then the empty rest
        EXPECT_EQ(lines[header], QByteArray(c.firstData) + "\r");
        for (const QByteArray& line : lines.mid(0, header + 3)) EXPECT_TRUE(line.endsWith('\r'));
    }

    // An unwritable name reports and writes nothing.
    EXPECT_FALSE(window.ExportText(dir.filePath("missing/x.txt")));
    EXPECT_TRUE(window.StatusText().startsWith("Cannot write"));
}

TEST_F(GraphFixture, BitmapCarriesTheWatermarkAndVectorPicturesAreWritten) {
    window.resize(600, 500);
    window.show();
    window.RefreshResults();
    window.SetTarget(Target::Microphone);
    QCustomPlot* plot = window.PlotMic();

    const QString bmp = dir.filePath("Microphone.bmp");
    ASSERT_TRUE(window.ExportBitmap(bmp));
    EXPECT_TRUE(ReadAll(bmp).startsWith("BM"));
    const QImage saved(bmp, "BMP");
    // The bitmap has the chart's own pixel size.
    ASSERT_EQ(saved.size(), plot->size());

    // Only the bottom right corner differs from the bare chart.
    const QImage bare = plot->toPixmap(plot->width(), plot->height(), 1.0).toImage();
    const QImage marked = saved.convertToFormat(bare.format());
    int changedInCorner = 0, changedElsewhere = 0;
    for (int y = 0; y < bare.height(); ++y)
        for (int x = 0; x < bare.width(); ++x)
            if (bare.pixel(x, y) != marked.pixel(x, y))
                ++(x > bare.width() / 2 && y > bare.height() - 25 ? changedInCorner
                                                                  : changedElsewhere);
    EXPECT_GT(changedInCorner, 20);
    EXPECT_EQ(changedElsewhere, 0);

    const QString svg = dir.filePath("Microphone.svg");
    const QString pdf = dir.filePath("Microphone.pdf");
    // The same call writes SVG or PDF, told apart only by the file name.
    ASSERT_TRUE(window.ExportVector(svg));
    ASSERT_TRUE(window.ExportVector(pdf));
    EXPECT_TRUE(ReadAll(svg).contains("<svg"));
    EXPECT_TRUE(ReadAll(pdf).startsWith("%PDF"));
}

// The splitter's top pane gets half the splitter's height less 8 pixels. The microphone chart has
// phase on the right from -180 to 180 and margins 56, 6, 56 and 42.
TEST(GraphResult, LayoutSplitsTheChartsAndNamesTheAxes) {
    TfrmGraphResult window;
    window.resize(510, 463);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Graph Result");
    EXPECT_EQ(window.minimumSize(), QSize(460, 320));
    auto* splitter = window.findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->sizes().at(0), splitter->height() / 2 - 8);
    EXPECT_EQ(window.PlotMic()->xAxis->label(), "Frequency (Hz)");
    EXPECT_EQ(window.PlotMic()->yAxis->label(), "SPL (dB)");
    EXPECT_EQ(window.PlotImp()->yAxis->label(), QString::fromUtf8("|Z| (\u03A9)"));
    EXPECT_EQ(window.PlotImp()->yAxis2->label(), QString::fromUtf8("Phase (\u00B0)"));
    EXPECT_EQ(window.PlotImp()->xAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_EQ(window.PlotMic()->yAxis2->range(), QCPRange(-180, 180));
    EXPECT_EQ(window.PlotMic()->axisRect()->margins(), QMargins(56, 6, 56, 42));
}

// Every point of every curve lies inside the plot area, clear of its edges,
// also a last frequency above the project's end.
TEST_F(GraphFixture, AutoscaleFramesEveryPointOnAllFourAxes) {
    project.FreqMax = 350.0f;
    window.resize(510, 463);
    window.show();
    window.RefreshResults();
    for (QCustomPlot* plot : {window.PlotMic(), window.PlotImp()}) {
        EXPECT_DOUBLE_EQ(plot->xAxis->range().lower, 50.0); // the project's start stays
        const QRect area = plot->axisRect()->rect();
        for (int g = 0; g < 2; ++g) {
            QCPGraph* graph = plot->graph(g);
            for (auto point = graph->data()->begin(); point != graph->data()->end(); ++point) {
                const double x = plot->xAxis->coordToPixel(point->key);
                const double y = graph->valueAxis()->coordToPixel(point->value);
                EXPECT_GT(x, area.left() + 3);
                EXPECT_LT(x, area.right() - 3) << point->key;
                EXPECT_GT(y, area.top() + 3);
                EXPECT_LT(y, area.bottom() - 3) << point->value;
            }
        }
    }
}

// The labels of the frequency axis at the window's real sizes: 1-2-5 values
// (or decades) that never touch each other.
TEST_F(GraphFixture, FrequencyLabelsNeverOverlapAtRealWindowSizes) {
    struct Case {
        float low, high;
        int width;
    };
    for (const Case c : {Case{50, 800, 460}, Case{50, 800, 1400}, Case{20, 20000, 460},
                         Case{20, 20000, 510}, Case{10, 100000, 460}, Case{10, 100000, 900},
                         Case{5, 200000, 460}}) { // the last as after zooming out
        SCOPED_TRACE(QString("%1..%2 Hz, %3 px").arg(c.low).arg(c.high).arg(c.width).toStdString());
        project.FreqMin = c.low;
        project.FreqMax = c.high;
        window.resize(c.width, 463);
        window.show();
        window.RefreshResults();
        QCPAxis* axis = window.PlotImp()->xAxis;
        const QFontMetrics metrics(axis->tickLabelFont());
        double previousRight = -1e9;
        int shown = 0;
        for (int i = 0; i < axis->tickVector().size(); ++i) {
            const QString label = axis->tickVectorLabels().at(i);
            if (label.isEmpty()) continue;
            ++shown;
            EXPECT_TRUE(QString("125").contains(label.at(0))) << label.toStdString();
            const double centre = axis->coordToPixel(axis->tickVector().at(i));
            const double half = metrics.horizontalAdvance(label) / 2.0;
            EXPECT_GT(centre - half, previousRight + 2) << label.toStdString();
            previousRight = centre + half;
        }
        EXPECT_GE(shown, 3);
    }
}

// The widest tick label of an axis and its title, side by side: what the
// axis needs beside the plot area, without ticks and paddings.
int LabelsAndTitleDepth(QCPAxis* axis) {
    const QFontMetrics labels(axis->tickLabelFont());
    int widest = 0;
    for (const QString& label : axis->tickVectorLabels())
        widest =
            std::max(widest, axis->orientation() == Qt::Vertical ? labels.horizontalAdvance(label)
                                                                 : labels.height());
    return widest + QFontMetrics(axis->labelFont()).height();
}

// At the smallest size, as it opens and maximised on both screens, with and
// without the optional curves: each right-hand axis has a band of its own,
// the frequency axis keeps its title, and the legend covers neither the
// curves nor the title.
TEST_F(GraphFixture, AxesTitlesAndLegendEachHaveTheirOwnPlace) {
    project.Driver.BL = 7;
    project.Driver.Re = 5;
    project.Job.Eo = 2.83f;
    struct Case {
        int width, height;
        bool extras;
    };
    // The extras rely on the Bl, Re and Eo set above for their excursion curve.
    for (const Case c : {Case{510, 463, false}, Case{460, 320, true}, Case{510, 463, true},
                         Case{1280, 740, true}, Case{1920, 1000, true}}) {
        SCOPED_TRACE(QString("%1 x %2%3")
                         .arg(c.width)
                         .arg(c.height)
                         .arg(c.extras ? " extras" : "")
                         .toStdString());
        window.resize(c.width, c.height);
        window.show();
        window.ShowGroupDelay(c.extras);
        window.ShowExcursion(c.extras);
        window.RefreshResults();
        QTest::qWait(20); // the charts' own replot after the resize
        const std::pair<QCustomPlot*, QStringList> charts[] = {
            {window.PlotMic(), {"SPL", "Phase", "Group delay"}},
            {window.PlotImp(), {"|Z|", "Phase", "Excursion"}}};
        for (const auto& [plot, allNames] : charts) {
            // Without the extras only the first two legend names are expected.
            const QStringList names = c.extras ? allNames : QStringList(allNames.mid(0, 2));
            QCPLegend* legend = plot->legend;
            QStringList shown;
            for (int i = 0; i < legend->itemCount(); ++i)
                shown << static_cast<QCPPlottableLegendItem*>(legend->item(i))->plottable()->name();
            EXPECT_EQ(shown, names);

            QList<QCPAxis*> right;
            for (QCPAxis* axis : plot->axisRect()->axes(QCPAxis::atRight))
                if (axis->visible()) right << axis;
            // Without extras only the phase axis shows on the right; with them a second axis joins
            // it.
            ASSERT_EQ(right.size(), c.extras ? 2 : 1);
            int end = 0;
            for (QCPAxis* axis : right) {
                // Each visible right-hand axis must start at or past where the previous one's
                // labels and title end. The last must end inside the right margin.
                EXPECT_GE(axis->offset(), end) << axis->label().toStdString();
                end = axis->offset() + LabelsAndTitleDepth(axis);
            }
            EXPECT_LE(end, plot->axisRect()->margins().right());

            const QRect area = plot->axisRect()->rect();
            const QRect viewport = plot->viewport();
            QCPAxis* x = plot->xAxis;
            EXPECT_EQ(x->label(), "Frequency (Hz)");
            // Below the plot area there must be room for the tick labels and the title before the
            // viewport ends.
            EXPECT_LE(area.bottom() + LabelsAndTitleDepth(x), viewport.bottom());
            const int titleWidth = QFontMetrics(x->labelFont()).horizontalAdvance(x->label());
            // The title's box is centred under the plot area and reaches down to the viewport's
            // bottom edge.
            const QRect title(area.center().x() - titleWidth / 2, area.bottom(), titleWidth,
                              viewport.bottom() - area.bottom());
            const QRect legendBox = legend->outerRect();
            EXPECT_FALSE(legendBox.intersects(area));
            EXPECT_FALSE(legendBox.intersects(title));
            EXPECT_TRUE(viewport.contains(legendBox));
        }
    }
}

// Stored phases lie in (-180, 180]; a response crossing that edge (a
// broadband run's 20 to 22.8 Hz) is drawn on without a jump, its unsettled
// ring on the drawn point, while the exports keep the stored values.
TEST(GraphResult, PhaseCrossingTheEdgeOfItsRangeIsDrawnUnwrapped) {
    TTarvoProject project;
    AddScalarResult(project, 20.0f, 76.7f, -178.1f, 38.0f, 30.0f);
    AddScalarResult(project, 22.8f, 79.0f, 172.7f, 43.0f, -10.0f);
    AddScalarResult(project, 26.0f, 81.0f, 163.5f, 22.0f, -50.0f);
    AddScalarResult(project, 29.7f, 83.0f, 150.0f, 14.0f, -55.0f);
    // The 26 Hz row is unsettled, so its ring must sit on the drawn -196.5, not on the stored
    // 163.5.
    project.Data.At(2)->SettleChange = 0.3f;
    project.FreqMin = 20.0f;
    project.FreqMax = 30.0f;
    TfrmGraphResult window;
    window.SetProject(&project);
    window.RefreshResults();

    const std::vector<double> drawn{double(-178.1f), double(172.7f) - 360, double(163.5f) - 360,
                                    150.0 - 360};
    ASSERT_EQ(window.MicRows().size(), drawn.size());
    QCPGraph* phase = window.PlotMic()->graph(1);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_DOUBLE_EQ(window.MicRows()[i][2], drawn[i]) << i;
        EXPECT_DOUBLE_EQ(phase->data()->at(int(i))->value, drawn[i]) << i;
    }
    EXPECT_EQ(window.ImpRows()[3][2], -55.0); // within half a turn of its neighbours
    EXPECT_EQ(project.Data.At(1)->MicPhase, 172.7f);
    // TargetRows, which the exports use, keep the stored 172.7.
    EXPECT_DOUBLE_EQ(window.TargetRows(Target::Microphone)[1][2], double(172.7f));
    bool ringOnThePhase = false;
    for (int g = 0; g < window.PlotMic()->graphCount(); ++g) {
        QCPGraph* marks = window.PlotMic()->graph(g);
        if (marks->name() == "Not settled" && marks->valueAxis() == phase->valueAxis()) {
            ASSERT_EQ(marks->dataCount(), 1);
            EXPECT_DOUBLE_EQ(marks->data()->at(0)->value, drawn[2]);
            ringOnThePhase = true;
        }
    }
    EXPECT_TRUE(ringOnThePhase);
}

// A wheel zoom, a pan or a rectangle leaves the chart elsewhere; a
// double-click or "Reset Zoom" of the pressed chart frames all points again.
TEST_F(GraphFixture, ZoomIsUndoneByDoubleClickOrTheResetEntry) {
    window.resize(510, 463);
    window.show();
    window.RefreshResults();
    QAction* reset = nullptr;
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == "Reset Zoom") reset = action;
    ASSERT_NE(reset, nullptr);

    for (bool byMenu : {false, true}) {
        for (QCustomPlot* plot : {window.PlotMic(), window.PlotImp()}) {
            SCOPED_TRACE(byMenu);
            const std::array<QCPRange, 3> fitted{plot->xAxis->range(), plot->yAxis->range(),
                                                 plot->yAxis2->range()};
            // A wheel delta of 240 at the plot's centre zooms in, shrinking the frequency range
            // and the right-hand range.
            const QPoint centre = plot->axisRect()->center();
            QWheelEvent wheel(centre, plot->mapToGlobal(centre), QPoint(), QPoint(0, 240),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(plot, &wheel);
            EXPECT_LT(plot->xAxis->range().size(), fitted[0].size());
            EXPECT_LT(plot->yAxis2->range().size(), fitted[2].size());

            QTest::mousePress(plot, Qt::RightButton, {}, centre); // picks the chart
            if (byMenu)
                reset->trigger();
            else
                QTest::mouseDClick(plot, Qt::LeftButton, {}, centre);
            // The reset gives back exactly the ranges fitted before the zoom, on all three axes.
            EXPECT_EQ(plot->xAxis->range(), fitted[0]);
            EXPECT_EQ(plot->yAxis->range(), fitted[1]);
            EXPECT_EQ(plot->yAxis2->range(), fitted[2]);
        }
    }
}

TEST_F(GraphFixture, ReadoutShowsTheNearestPointAndHidesOutsideAndInExports) {
    window.resize(510, 463);
    window.show();
    window.RefreshResults();
    const auto moveTo = [](QCustomPlot* plot, const QPoint& at) {
        QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(plot, &move);
    };
    const auto near = [](QCustomPlot* plot, double hz) {
        // Four pixels right of a frequency's position, at mid height, is nearer that row than any
        // other.
        return QPoint(int(plot->xAxis->coordToPixel(hz)) + 4, plot->axisRect()->center().y());
    };
    QCustomPlot* mic = window.PlotMic();
    QCustomPlot* imp = window.PlotImp();
    EXPECT_EQ(window.ReadoutText(mic), "");
    moveTo(mic, near(mic, 200));
    // The microphone read-out gives frequency, level and phase with one decimal. The impedance
    // read-out gives the magnitude with two.
    EXPECT_EQ(window.ReadoutText(mic), QString::fromUtf8("200.0 Hz: 88.0 dB, -40.0\u00B0"));
    moveTo(imp, near(imp, 100));
    EXPECT_EQ(window.ReadoutText(imp), QString::fromUtf8("100.0 Hz: 6.40 \u03A9, 3.0\u00B0"));

    moveTo(mic, QPoint(5, 5)); // in the margin
    EXPECT_EQ(window.ReadoutText(mic), "");
    QEvent leave(QEvent::Leave);
    // Leaving the chart clears its read-out.
    QApplication::sendEvent(imp, &leave);
    EXPECT_EQ(window.ReadoutText(imp), "");

    moveTo(mic, near(mic, 400));
    EXPECT_FALSE(window.ReadoutText(mic).isEmpty());
    window.SetTarget(Target::Microphone);
    // Rendering the bitmap clears the read-out, so it is not drawn into the export.
    window.RenderBitmap();
    EXPECT_EQ(window.ReadoutText(mic), "");
}

// A result that had not settled is a ring over its point on every curve, and
// the read-out says so; the rings frame nothing of their own.
TEST_F(GraphFixture, UnsettledResultsAreRingsAndTheReadoutSaysSo) {
    project.Data.At(1)->SettleChange = 0.3f;   // 200 Hz
    project.Data.At(2)->SettleChange = 0.001f; // 400 Hz settled
    window.resize(510, 463);
    window.show();
    window.RefreshResults();
    // On each chart, one ring curve per data curve holds the single 200 Hz point as an open
    // circle, while the first data curve keeps filled discs. Ring curves without points are
    // skipped.
    for (QCustomPlot* plot : {window.PlotMic(), window.PlotImp()}) {
        int rings = 0;
        for (int g = 0; g < plot->graphCount(); ++g) {
            QCPGraph* graph = plot->graph(g);
            if (graph->name() != "Not settled" || graph->data()->isEmpty()) continue;
            ++rings;
            ASSERT_EQ(graph->data()->size(), 1);
            EXPECT_EQ(graph->data()->begin()->key, 200.0);
            EXPECT_EQ(graph->scatterStyle().shape(), QCPScatterStyle::ssCircle);
        }
        EXPECT_EQ(rings, 2); // on the level and on the phase
        EXPECT_EQ(plot->graph(0)->scatterStyle().shape(), QCPScatterStyle::ssDisc);
    }
    QCustomPlot* mic = window.PlotMic();
    // Moves over the microphone chart near a frequency and returns the read-out there.
    const auto readoutAt = [&](double hz) {
        QMouseEvent move(
            QEvent::MouseMove,
            QPoint(int(mic->xAxis->coordToPixel(hz)) + 4, mic->axisRect()->center().y()),
            Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(mic, &move);
        return window.ReadoutText(mic);
    };
    EXPECT_TRUE(readoutAt(200).contains("not settled")) << readoutAt(200).toStdString();
    EXPECT_FALSE(readoutAt(400).contains("not settled"));
}

// Writes each child element as name=text; in document order, so a comparison also checks order and
// the absence of extra elements.
std::string Saved(pugi::xml_node element) {
    std::ostringstream out;
    for (pugi::xml_node child : element.children())
        out << child.name() << "=" << child.text().get() << ";";
    return out.str();
}

TEST(GraphResult, WindowStateSaveAndLoadWithTheMaximisedQuirk) {
    pugi::xml_document doc;
    pugi::xml_node element = doc.append_child("graphForm");
    QMdiArea area;
    area.resize(1200, 900);
    area.show();
    auto* window = new TfrmGraphResult();
    QMdiSubWindow* frame = area.addSubWindow(window);
    frame->show();
    // In an MDI area the state belongs to the frame, not to the window inside it.
    EXPECT_EQ(window->StateWidget(), frame);

    frame->setGeometry(30, 40, 520, 470);
    window->SaveWindowState(element);
    EXPECT_EQ(Saved(element), "Top=40;Left=30;Width=520;Height=470;winState=0;");

    // Maximised: only the state; the earlier bounds stay for the next load.
    frame->showMaximized();
    window->SaveWindowState(element);
    EXPECT_EQ(Saved(element), "Top=40;Left=30;Width=520;Height=470;winState=2;");

    frame->showNormal();
    frame->setGeometry(0, 0, 600, 500);
    // Loading maximises the frame. Restoring it gives back the stored bounds, not the 0, 0, 600,
    // 500 set just before.
    window->LoadWindowState(element);
    EXPECT_TRUE(frame->isMaximized());
    frame->showNormal();
    EXPECT_EQ(frame->geometry(), QRect(30, 40, 520, 470));
}

// Without Left, with a non-numeric Width, or with no Width, the load changes nothing, winState 2
// included. With all four bounds valid they are applied, and a winState that is not a number or
// not 2 leaves the window normal. Left 2147483647 lands at 100000, and width 1 and height -5 rise
// to the 460 x 320 minimum.
TEST(GraphResult, WindowStateElementsWithMissingOrBadValuesAreIgnored) {
    struct Case {
        const char* xml;
        QRect bounds;
        bool maximised;
    };
    // Where the window sits before each load, so an ignored element leaves exactly this geometry.
    const QRect start(10, 10, 500, 400);
    // Oversized windows are capped at the primary screen's available virtual size.
    const QSize desktop = QGuiApplication::primaryScreen()->availableVirtualSize();
    const Case cases[] = {
        {"<g><winState>2</winState></g>", start, false}, // no Left: nothing
        {"<g><Left>5</Left><Top>6</Top><Width>abc</Width><Height>480</Height></g>", start, false},
        {"<g><Left>5</Left><Top>6</Top><Height>480</Height><winState>2</winState></g>", start,
         false},
        {"<g><Left>5</Left><Top>6</Top><Width>470</Width><Height>480</Height>"
         "<winState>x</winState></g>",
         QRect(5, 6, 470, 480), false},
        {"<g><Left>5</Left><Top>6</Top><Width>470</Width><Height>480</Height>"
         "<winState>9</winState></g>",
         QRect(5, 6, 470, 480), false},
        // Sizes below the minimum and absurd positions stay usable.
        {"<g><Left>2147483647</Left><Top>-7</Top><Width>1</Width><Height>-5</Height>"
         "<winState>0</winState></g>",
         QRect(100000, -7, 460, 320), false},
        // No larger than the desktop: the charts' buffers grow with the window.
        {"<g><Left>0</Left><Top>0</Top><Width>100000</Width><Height>2147483647</Height>"
         "<winState>0</winState></g>",
         QRect(QPoint(0, 0), desktop), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.xml));
        TfrmGraphResult window; // a window without MDI frame stores itself
        window.setGeometry(start);
        window.LoadWindowState(doc.first_child());
        EXPECT_EQ(window.geometry(), c.bounds);
        EXPECT_EQ(window.isMaximized(), c.maximised);
        // Loading only reads: had it created an empty Top element, the first case would show
        // "Top=;".
        EXPECT_EQ(Saved(doc.first_child()).find("Top=;"), std::string::npos); // not created
    }
}

} // namespace
