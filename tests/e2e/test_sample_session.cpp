// The shipped sample as a new user meets it: opened as shipped (its trace on),
// computed, computed again with "No" and with "Yes" to "Clear All Data ?",
// stopped half way, saved, opened again and cleared; saved as opened; and a
// new project left untouched.
#include "clipped_controls.h"
#include "graph_result.h"
#include "gui_session.h"
#include "main_window.h"
#include "project_window.h"
#include "result_windows.h"
#include "tarvo_project.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTextStream>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

namespace aurivo {
namespace {

std::vector<float> Frequencies(TfrmProject& w) {
    std::vector<float> list;
    for (int n = 0; n < w.Project().Data.Count(); ++n)
        list.push_back(w.Project().Data.At(n)->Frequency);
    return list;
}

template <typename T> bool RisingAndUnique(const std::vector<T>& list) {
    for (std::size_t n = 1; n < list.size(); ++n)
        if (!(list[n - 1] < list[n])) return false;
    return true;
}

std::size_t PlanLength(const TTarvoProject& p) {
    return FrequencyPlan(p.FreqMin, p.FreqMax, p.FreqStep, 100000).size();
}

// The first column of an FRD or ZMA file; comment lines start with '*'.
std::vector<double> FileFrequencies(const QString& path) {
    std::vector<double> list;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return list;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('*'))) continue;
        list.push_back(line.split(QRegExp(QStringLiteral("\\s+"))).front().toDouble());
    }
    return list;
}

std::string Text(const std::vector<float>& list) {
    std::string text;
    for (float f : list) text += std::to_string(f) + " ";
    return text;
}

TEST(SampleSession, ComputesEveryFrequencyOnceInOrderAndAgainOnNoAndYes) {
    GuiSession s;
    const QString file = s.CopyExample(QStringLiteral("sample"), QStringLiteral("sample.avo"));
    ASSERT_FALSE(file.isEmpty());
    s.Start({file});
    TfrmProject* w = s.Project();
    ASSERT_NE(w, nullptr);
    // As shipped: the trace is on, and the result windows open with it.
    ASSERT_TRUE(w->findChild<QCheckBox*>(QStringLiteral("cbTrace"))->isChecked());
    ASSERT_TRUE(w->Results().IsOpen());
    s.Shot(QStringLiteral("sample-opened"));

    s.Click(w, QStringLiteral("btnCalc"));
    ASSERT_TRUE(s.WaitFinished(w)) << w->StatusFrequency().toStdString();
    s.Shot(QStringLiteral("sample-finished"));
    EXPECT_TRUE(s.Messages().isEmpty()) << s.Messages().join('|').toStdString();
    const std::vector<float> first = Frequencies(*w);
    EXPECT_EQ(first.size(), PlanLength(w->Project())) << Text(first);
    EXPECT_EQ(first.size(), 26u);
    EXPECT_TRUE(RisingAndUnique(first)) << Text(first);
    // The trace log keeps its bound however many reports a run sends.
    const auto* log = w->findChild<QPlainTextEdit*>(QStringLiteral("memLog"));
    EXPECT_GT(log->document()->blockCount(), 100);
    EXPECT_LE(log->document()->blockCount(), 1101);

    const QString frd = s.Path(QStringLiteral("first.frd"));
    ASSERT_TRUE(w->Results().Graph()->ExportFrd(frd));
    const std::vector<double> exported = FileFrequencies(frd);
    EXPECT_EQ(exported.size(), first.size());
    EXPECT_TRUE(RisingAndUnique(exported));

    // "No" over the start of the same plan: the results stay, and each
    // frequency computed again replaces its old result in its place.
    s.Type(w, QStringLiteral("edFreqEnd"), QStringLiteral("24"));
    s.Answer(QMessageBox::No);
    s.Click(w, QStringLiteral("btnCalc"));
    ASSERT_TRUE(s.WaitFinished(w));
    EXPECT_EQ(s.Messages(), QStringList{QStringLiteral("Clear All Data ?")});
    const std::vector<float> kept = Frequencies(*w);
    EXPECT_TRUE(RisingAndUnique(kept)) << Text(kept);
    EXPECT_EQ(kept, first) << Text(kept);
    ASSERT_TRUE(w->Results().Graph()->ExportFrd(frd));
    EXPECT_TRUE(RisingAndUnique(FileFrequencies(frd)));

    // "Yes": only the new plan's results.
    s.Type(w, QStringLiteral("edFreqStart"), QStringLiteral("26"));
    s.Type(w, QStringLiteral("edFreqEnd"), QStringLiteral("40"));
    s.Answer(QMessageBox::Yes);
    s.Click(w, QStringLiteral("btnCalc"));
    ASSERT_TRUE(s.WaitFinished(w));
    const std::vector<float> fresh = Frequencies(*w);
    EXPECT_EQ(fresh.size(), 5u) << Text(fresh); // 26, 29.7, 33.8, 38.6, 44.1
    EXPECT_TRUE(RisingAndUnique(fresh)) << Text(fresh);
    EXPECT_EQ(fresh.front(), 26.0f);
}

TEST(SampleSession, StopKeepsWhatIsDoneAndSaveAndOpenRestoreIt) {
    GuiSession s;
    const QString file = s.CopyExample(QStringLiteral("sample"), QStringLiteral("sample.avo"));
    s.Start({file});
    TfrmProject* w = s.Project();
    ASSERT_NE(w, nullptr);
    s.Click(w, QStringLiteral("btnCalc"));
    ASSERT_TRUE(GuiSession::WaitFor([&] { return w->Project().Data.Count() >= 3; }, 300000));
    // The status bar tells how far the run is, whole.
    ASSERT_TRUE(GuiSession::WaitFor(
        [&] { return w->StatusFrequency().contains(QStringLiteral(" s left")); }, 30000))
        << w->StatusFrequency().toStdString();
    EXPECT_TRUE(w->StatusFrequency().startsWith(QStringLiteral("Frequency ")));
    EXPECT_TRUE(w->StatusFrequency().contains(QStringLiteral(" of 26 \u2014 ")));
    EXPECT_TRUE(test_support::ClippedControls(w).isEmpty())
        << test_support::ClippedControls(w).join(QLatin1String("; ")).toStdString();
    s.Click(w, QStringLiteral("btnStop"));
    ASSERT_TRUE(s.WaitFinished(w));
    const std::vector<float> done = Frequencies(*w);
    EXPECT_GE(done.size(), 3u);
    EXPECT_LT(done.size(), 26u);
    EXPECT_TRUE(RisingAndUnique(done)) << Text(done);
    EXPECT_TRUE(s.Messages().isEmpty()) << s.Messages().join('|').toStdString();
    // Said as a stop, not as a finished run with its time.
    EXPECT_EQ(w->StatusFrequency(),
              QStringLiteral("Stopped after %1 of 26 frequencies").arg(done.size()));
    EXPECT_FALSE(w->StatusText().contains(QStringLiteral("Took")));

    QTest::keyClick(s.Main(), Qt::Key_S, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(w->Modified);
    s.Quit();
    EXPECT_TRUE(s.Messages().isEmpty()) << s.Messages().join('|').toStdString(); // nothing unsaved

    // The command line reads what the program saved.
    const QString cliFrd = s.Path(QStringLiteral("cli.frd"));
    QProcess cli;
    cli.start(QStringLiteral(AURIVO_CLI),
              {QStringLiteral("export"), file, QStringLiteral("--frd"), cliFrd});
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const std::vector<double> exported = FileFrequencies(cliFrd);
    EXPECT_EQ(exported.size(), done.size());
    EXPECT_TRUE(RisingAndUnique(exported));

    // Opened again: the results and the result windows come back.
    s.Start({file});
    TfrmProject* again = s.Project();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Frequencies(*again), done);
    EXPECT_TRUE(again->Results().IsOpen());
    EXPECT_EQ(s.Main()->RecentPaths().value(0), file);
    s.Shot(QStringLiteral("sample-reopened"));

    // Clear asks first: "No" keeps the results, "Yes" clears them.
    s.Answer(QMessageBox::No);
    s.Click(again, QStringLiteral("btnClearProject"));
    EXPECT_EQ(s.Messages(), QStringList{QStringLiteral("Clear All Data ?")});
    EXPECT_EQ(Frequencies(*again), done);
    s.Answer(QMessageBox::Yes);
    s.Click(again, QStringLiteral("btnClearProject"));
    EXPECT_TRUE(Frequencies(*again).empty());
    EXPECT_EQ(again->StatusFrequency(), QString());
    EXPECT_EQ(again->StatusText(), QString());
    s.Answer(QMessageBox::No);
    s.Quit();
}

// Every value of the sample as its file holds it, by section and key.
std::vector<std::string> SavedValues(const QString& file) {
    std::vector<std::string> values;
    pugi::xml_document doc;
    if (!doc.load_file(file.toStdString().c_str())) return values;
    for (const char* section : {"project", "driver", "job"})
        for (pugi::xml_node key : doc.child("trv").child(section).children())
            values.push_back(std::string(section) + "/" + key.name() + "=" + key.text().get());
    return values;
}

// The Driver tab shows three decimals (BL 9.627 for 9.62706): a Save with
// nothing edited still writes every value back as it was.
TEST(SampleSession, APlainSaveChangesNoValue) {
    GuiSession s;
    const QString file = s.CopyExample(QStringLiteral("sample"), QStringLiteral("sample.avo"));
    const std::vector<std::string> before = SavedValues(file);
    ASSERT_GT(before.size(), 30u);
    s.Start({file});
    TfrmProject* w = s.Project();
    ASSERT_NE(w, nullptr);
    QTest::keyClick(s.Main(), Qt::Key_S, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(w->Modified);
    s.Quit();
    EXPECT_TRUE(s.Messages().isEmpty()) << s.Messages().join('|').toStdString();
    EXPECT_EQ(SavedValues(file), before);
}

TEST(SampleSession, AnUntouchedNewProjectClosesWithoutAQuestion) {
    GuiSession s;
    s.Start({});
    s.Menu(QStringLiteral("New Project"));
    ASSERT_NE(s.Project(), nullptr);
    s.Quit();
    EXPECT_TRUE(s.Messages().isEmpty()) << s.Messages().join('|').toStdString();
}

} // namespace
} // namespace aurivo
