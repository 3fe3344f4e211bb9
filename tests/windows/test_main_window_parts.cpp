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
    // Four adds exactly fill the list, newest first.
    for (const char* p : {"/a.avo", "/b.avo", "/c.avo", "/d.avo"}) list.Add(QString::fromLatin1(p));
    EXPECT_EQ(list.Paths(), (QStringList{"/d.avo", "/c.avo", "/b.avo", "/a.avo"}));
    list.Add(QStringLiteral("/e.avo")); // a fifth drops the oldest
    EXPECT_EQ(list.Paths(), (QStringList{"/e.avo", "/d.avo", "/c.avo", "/b.avo"}));
    list.Add(QStringLiteral("/c.avo")); // a listed one moves to the top
    // /c.avo is taken from the middle and placed on top. The others keep their order and the size
    // stays four.
    EXPECT_EQ(list.Paths(), (QStringList{"/c.avo", "/e.avo", "/d.avo", "/b.avo"}));
}

TEST(MemoryLine, ShowsAvailableAndSwapInWholeMegabytes) {
    // MemTotal is not used. 2098176 kB / 1024 is exactly 2049 M, while 1048575 kB / 1024 is
    // 1023.999, shown as 1023: values are cut down, not rounded.
    const QString meminfo = QStringLiteral("MemTotal:  24000000 kB\nMemAvailable:   2098176 kB\n"
                                           "SwapFree:  1048575 kB\n");
    EXPECT_EQ(MemoryLine(meminfo),
              QStringLiteral("Available Memory: Physical 2049M - Virtual 1023M"));
    // Empty input shows zeros rather than an error.
    EXPECT_EQ(MemoryLine(QString()), QStringLiteral("Available Memory: Physical 0M - Virtual 0M"));
}

TEST(ConfigurationFile, RoundTripKeepsOrderAndUnknownElements) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Aurivo.config"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The starting file has an unknown element and no position block.
        f.write("<?xml version=\"1.0\"?><config><extra>kept</extra></config>");
    }
    Configuration first;
    QString error;
    first.Load(path, error); // no position yet: an error, nothing applied
    EXPECT_TRUE(error.startsWith(QStringLiteral("LoadXML Error: "))) << error.toStdString();
    const QStringList recent{"/p/one.avo", "/p/two.avo"};
    // Save keeps the existing <extra> element, as the checks at the end show.
    ASSERT_TRUE(first.Save(path, QRect(10, 20, 900, 700), QStringLiteral("Fusion"), recent, error));

    Configuration second;
    const Configuration::Settings s = second.Load(path, error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // Only the size of the geometry is compared, not its position.
    EXPECT_EQ(s.geometry.size(), QSize(900, 700));
    EXPECT_EQ(s.skin, QStringLiteral("Fusion"));
    EXPECT_EQ(s.recent, recent);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("<extra>kept</extra>"));
    // Recent paths are written as numbered ItemN elements, starting at Item0.
    EXPECT_TRUE(text.contains("<Item0>/p/one.avo</Item0>"));
}

TEST(ConfigurationFile, ASavedRecentListReadsBackAsSavedOverAnyOlderOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.config"));
    {
        // Longer than the new list, out of order, with a name of its own.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The old list holds four entries: Item2, Item0 and Item1 out of order, plus ItemOld, a
        // name with no number.
        f.write("<config><position><Left>1</Left><Top>2</Top><Width>800</Width>"
                "<Height>600</Height></position><theme><Name>Fusion</Name></theme><recent>"
                "<Item2>/c.avo</Item2><Item0>/a.avo</Item0><Item1>/b.avo</Item1>"
                "<ItemOld>/d.avo</ItemOld></recent></config>");
    }
    Configuration config;
    QString error;
    // Load returns all four entries, whatever their names.
    ASSERT_EQ(config.Load(path, error).recent.size(), 4);
    const QStringList recent{"/b.avo", "/a.avo"};
    ASSERT_TRUE(config.Save(path, QRect(1, 2, 800, 600), QStringLiteral("Fusion"), recent, error));
    Configuration again;
    // Only the two saved entries read back. Neither the old Item2 nor ItemOld may survive the
    // save.
    EXPECT_EQ(again.Load(path, error).recent, recent);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}

// The file is written as UTF-8 whatever its declaration said when it was read.
TEST(ConfigurationFile, AFileDeclaredInLatin1ReadsBackTheSameAfterASave) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.config"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Bytes e9 and fc are é and ü in ISO-8859-1. Read as UTF-8 they would be invalid.
        f.write("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><config><position><Left>1</Left>"
                "<Top>2</Top><Width>800</Width><Height>600</Height></position><theme>"
                "<Name>Caf\xe9</Name></theme><recent><Item0>/j\xfcrgen.avo</Item0></recent>"
                "</config>");
    }
    Configuration config;
    QString error;
    const Configuration::Settings read = config.Load(path, error);
    // The skin name is decoded by the declared encoding.
    EXPECT_EQ(read.skin, QStringLiteral("Caf\u00e9"));
    // Saving twice covers both a file converted from Latin-1 and one the first save had already
    // written as UTF-8.
    for (int save = 0; save < 2; ++save) {
        ASSERT_TRUE(config.Save(path, read.geometry, read.skin, read.recent, error));
        Configuration again;
        const Configuration::Settings back = again.Load(path, error);
        EXPECT_EQ(back.skin, read.skin);
        EXPECT_EQ(back.recent, QStringList{QStringLiteral("/j\u00fcrgen.avo")});
    }
}

TEST(ConfigurationFile, AMissingWidthKeepsTheDefaultsAndSaysWhy) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.config"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Width is missing from an otherwise complete file.
    f.write("<config><position><Left>1</Left><Top>2</Top><Height>700</Height></position>"
            "<theme><Name>Fusion</Name></theme><recent><Item0>/x.avo</Item0></recent></config>");
    f.close();
    Configuration config;
    QString error;
    const Configuration::Settings s = config.Load(path, error);
    EXPECT_TRUE(error.startsWith(QStringLiteral("LoadXML Error: ")));
    // The theme and recent parts are well-formed, yet none of the three is applied: one missing
    // field rejects the whole file.
    EXPECT_FALSE(s.hasGeometry);
    EXPECT_FALSE(s.hasSkin);
    EXPECT_FALSE(s.hasRecent);
    // A file that is not XML at all: the same, nothing applied.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The bytes here are not XML at all.
    f.write("\x01garbage");
    f.close();
    Configuration broken;
    broken.Load(path, error);
    EXPECT_TRUE(error.startsWith(QStringLiteral("LoadXML Error: ")));
}

TEST(Skins, ColumnsOfTwentyAndTheDefaultIsListed) {
    // Each column holds twenty skins: index 19 is still column 0, 20 starts column 1, and 44 falls
    // in column 2.
    EXPECT_EQ(SkinColumn(0), 0);
    EXPECT_EQ(SkinColumn(19), 0);
    EXPECT_EQ(SkinColumn(20), 1);
    EXPECT_EQ(SkinColumn(44), 2);
    EXPECT_TRUE(SkinNames().contains(kDefaultSkin));
    EXPECT_TRUE(ApplySkin(kDefaultSkin));
    // ApplySkin reports failure for a name it does not know.
    EXPECT_FALSE(ApplySkin(QStringLiteral("no such skin")));
}

TEST(AboutBox, ShowsTheProgramVersion) {
    EXPECT_EQ(VersionLabelText(), QStringLiteral("ver. 1.0.0.293"));
    TAboutBox box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
    // lbProduct is a public label, so its text can be read directly.
    EXPECT_EQ(box.lbProduct->text(), QStringLiteral("Aurivo"));
}

} // namespace
} // namespace aurivo
