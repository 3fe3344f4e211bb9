// Files that cannot be opened: the user is told which and why, and nothing of
// them reaches the recent list, the Window menu or the configuration.
#include "gui_session.h"
#include "main_window.h"

#include <QDir>
#include <QFile>
#include <QMdiArea>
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

} // namespace
} // namespace aurivo
