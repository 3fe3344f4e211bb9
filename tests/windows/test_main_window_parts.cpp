// The main window's parts that need no window: recent list, memory line,
// configuration file, skin columns, version text.
#include "about_box.h"
#include "configuration.h"
#include "recent_list.h"
#include "skins.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace aurivo {
namespace {

TEST(RecentList, KeepsFourMostRecentFirstWithoutDuplicates) {
    RecentList list;
    for (const char* p : {"/a.avo", "/b.avo", "/c.avo", "/d.avo"}) list.Add(QString::fromLatin1(p));
    EXPECT_EQ(list.Paths(), (QStringList{"/d.avo", "/c.avo", "/b.avo", "/a.avo"}));
    list.Add(QStringLiteral("/e.avo")); // a fifth drops the oldest
    EXPECT_EQ(list.Paths(), (QStringList{"/e.avo", "/d.avo", "/c.avo", "/b.avo"}));
    list.Add(QStringLiteral("/c.avo")); // a listed one moves to the top
    EXPECT_EQ(list.Paths(), (QStringList{"/c.avo", "/e.avo", "/d.avo", "/b.avo"}));
}

TEST(MemoryLine, ShowsAvailableAndSwapInWholeMegabytes) {
    const QString meminfo = QStringLiteral("MemTotal:  24000000 kB\nMemAvailable:   2098176 kB\n"
                                           "SwapFree:  1048575 kB\n");
    EXPECT_EQ(MemoryLine(meminfo),
              QStringLiteral("Available Memory: Physical 2049M - Virtual 1023M"));
    EXPECT_EQ(MemoryLine(QString()), QStringLiteral("Available Memory: Physical 0M - Virtual 0M"));
}

TEST(ConfigurationFile, RoundTripKeepsOrderAndUnknownElements) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Aurivo.config"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\"?><config><extra>kept</extra></config>");
    }
    Configuration first;
    QString error;
    first.Load(path, error); // no position yet: an error, nothing applied
    EXPECT_TRUE(error.startsWith(QStringLiteral("LoadXML Error: "))) << error.toStdString();
    const QStringList recent{"/p/one.avo", "/p/two.avo"};
    ASSERT_TRUE(first.Save(path, QRect(10, 20, 900, 700), QStringLiteral("Fusion"), recent, error));

    Configuration second;
    const Configuration::Settings s = second.Load(path, error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(s.geometry.size(), QSize(900, 700));
    EXPECT_EQ(s.skin, QStringLiteral("Fusion"));
    EXPECT_EQ(s.recent, recent);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("<extra>kept</extra>"));
    EXPECT_TRUE(text.contains("<Item0>/p/one.avo</Item0>"));
}

TEST(ConfigurationFile, AMissingWidthKeepsTheDefaultsAndSaysWhy) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.config"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<config><position><Left>1</Left><Top>2</Top><Height>700</Height></position>"
            "<theme><Name>Fusion</Name></theme><recent><Item0>/x.avo</Item0></recent></config>");
    f.close();
    Configuration config;
    QString error;
    const Configuration::Settings s = config.Load(path, error);
    EXPECT_TRUE(error.startsWith(QStringLiteral("LoadXML Error: ")));
    EXPECT_FALSE(s.hasGeometry);
    EXPECT_FALSE(s.hasSkin);
    EXPECT_FALSE(s.hasRecent);
    // A file that is not XML at all: the same, nothing applied.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("\x01garbage");
    f.close();
    Configuration broken;
    broken.Load(path, error);
    EXPECT_TRUE(error.startsWith(QStringLiteral("LoadXML Error: ")));
}

TEST(Skins, ColumnsOfTwentyAndTheDefaultIsListed) {
    EXPECT_EQ(SkinColumn(0), 0);
    EXPECT_EQ(SkinColumn(19), 0);
    EXPECT_EQ(SkinColumn(20), 1);
    EXPECT_EQ(SkinColumn(44), 2);
    EXPECT_TRUE(SkinNames().contains(kDefaultSkin));
    EXPECT_TRUE(ApplySkin(kDefaultSkin));
    EXPECT_FALSE(ApplySkin(QStringLiteral("no such skin")));
}

TEST(AboutBox, ShowsTheProgramVersion) {
    EXPECT_EQ(VersionLabelText(), QStringLiteral("ver. 1.0.0.293"));
    TAboutBox box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(box.lbProduct->text(), QStringLiteral("Aurivo"));
}

} // namespace
} // namespace aurivo
