// Files that cannot be opened: the user is told which and why, and nothing of
// them reaches the recent list, the Window menu or the configuration.
#include "gui_session.h"
#include "main_window.h"
#include "project_window.h"

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QTest>
#include <gtest/gtest.h>

namespace aurivo {
namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(DamagedFiles, OpenWithAMessageAndLeaveTheListsClean) {
    GuiSession s;
    const QString sample = s.CopyExample(QStringLiteral("sample"), QStringLiteral("sample.avo"));
    QByteArray text = ReadAll(sample);
    ASSERT_FALSE(text.isEmpty());
    const QString damaged = s.Path(QStringLiteral("damaged.avo"));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.left(text.size() / 2)); // cut in the middle of an element
    }
    TfrmMain& main = s.Start({damaged});
    ASSERT_TRUE(GuiSession::WaitFor([&] { return !s.Messages().isEmpty(); }, 5000));
    const QString message = s.Messages().front();
    EXPECT_TRUE(message.contains(QStringLiteral("damaged.avo"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Cannot read the project")))
        << message.toStdString();
    EXPECT_TRUE(main.MdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(main.RecentPaths().isEmpty());
    EXPECT_TRUE(main.WindowEntries().isEmpty());
    const QString configPath = main.ConfigurationPath();
    s.Quit();

    const QString config = ReadAll(configPath);
    EXPECT_FALSE(config.isEmpty());
    EXPECT_FALSE(config.contains(QStringLiteral("damaged.avo"))) << config.toStdString();
    EXPECT_FALSE(config.contains(QStringLiteral("Aurivo Project"))) << config.toStdString();
}

// A layer bitmap gone from the data folder: the user is told at once, Calc
// refuses rather than compute an enclosure with a hole, and saving keeps the
// layer listed for when the bitmap is back.
TEST(DamagedFiles, AMissingLayerBitmapIsNamedAndNeverSavedAway) {
    GuiSession s;
    const QString sample = s.CopyExample(QStringLiteral("sample"), QStringLiteral("sample.avo"));
    ASSERT_TRUE(QFile::remove(s.Path(QStringLiteral("sample/sample/driver.bmp"))));
    const int layers = ReadAll(sample).count("<layer>");
    s.Start({sample});
    ASSERT_TRUE(GuiSession::WaitFor([&] { return !s.Messages().isEmpty(); }, 5000));
    EXPECT_TRUE(s.Messages().front().contains(QStringLiteral("layer 2 has no bitmap")))
        << s.Messages().front().toStdString();
    TfrmProject* w = s.Project();
    ASSERT_NE(w, nullptr);
    s.Shot(QStringLiteral("missing-layer-open"));

    s.Click(w, QStringLiteral("btnCalc"));
    ASSERT_TRUE(GuiSession::WaitFor([&] { return s.Messages().size() >= 2; }, 5000));
    EXPECT_TRUE(s.Messages().back().contains(QStringLiteral("The enclosure is incomplete")))
        << s.Messages().back().toStdString();

    QTest::keyClick(s.Main(), Qt::Key_S, Qt::ControlModifier);
    GuiSession::WaitFor([] { return false; }, 300);
    EXPECT_EQ(ReadAll(sample).count("<layer>"), layers);
    EXPECT_TRUE(ReadAll(sample).contains("<image>driver.bmp</image>"));
    s.Quit();
}

} // namespace
} // namespace aurivo
