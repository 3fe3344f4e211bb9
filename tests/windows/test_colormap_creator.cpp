// The colour-map creator dialog and the main window's "ColorMap Creator".
#include "app_paths.h"
#include "color_palette_dialog.h"
#include "main_window.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace aurivo {
namespace {

// Turns a marker widget's x into a strip position. The marker's left edge is taken relative to the
// strip's left edge, and 3 is added back because markers sit 3 pixels left of their position. The
// marker at 255 therefore reads 255.
int PositionOf(const TfrmColorPalette& d, size_t i) {
    return d.MarkerWidgets()[i]->x() - d.ColorsImage()->x() + 3;
}

TEST(ColorMapCreator, MouseRulesEditTheMarkersAndTheStrip) {
    TfrmColorPalette d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Color Palette"));
    ASSERT_EQ(d.Markers().size(), 2u);
    EXPECT_EQ(d.Markers()[0].position, 0);
    EXPECT_EQ(d.Markers()[1].position, 255);
    EXPECT_EQ(PositionOf(d, 1), 255);
    // bottom() is the strip's last pixel row, so the marker squares start two pixels below the
    // strip.
    EXPECT_EQ(d.MarkerWidgets()[1]->y(), d.ColorsImage()->geometry().bottom() + 1 + 2);

    // Left click on the strip adds a white marker in order; other buttons nothing.
    QTest::mouseClick(d.ColorsImage(), Qt::RightButton, {}, QPoint(50, 5));
    // A right click on the strip leaves the two default markers alone.
    EXPECT_EQ(d.Markers().size(), 2u);
    QTest::mouseClick(d.ColorsImage(), Qt::LeftButton, {}, QPoint(100, 5));
    ASSERT_EQ(d.Markers().size(), 3u);
    // The marker at 100 lands between 0 and 255 at index 1, so the list stays ordered by position.
    EXPECT_EQ(d.Markers()[1].position, 100);
    EXPECT_EQ(d.Markers()[1].color, QColor(Qt::white));
    EXPECT_EQ(PositionOf(d, 1), 100);
    EXPECT_EQ(d.StripImage().pixel(99, 10), qRgb(249, 249, 254)); // t = 2/101 toward white

    // Left click on a marker picks its colour; a cancelled pick keeps it.
    TfrmColorPalette::PickColor = [](QWidget*, QColor& c) {
        c = QColor(Qt::green);
        return true;
    };
    QTest::mouseClick(d.MarkerWidgets()[1], Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(d.Markers()[1].color, QColor(Qt::green));
    TfrmColorPalette::PickColor = [](QWidget*, QColor& c) {
        c = QColor(Qt::yellow);
        return false;
    };
    // Calls the mouse-up handler directly with the marker index. This takes the same path as the
    // click above, but here the pick is refused.
    d.MarkerMouseUp(1, Qt::LeftButton);
    EXPECT_EQ(d.Markers()[1].color, QColor(Qt::green));
    // Clears the static hook so that later tests do not inherit it.
    TfrmColorPalette::PickColor = nullptr;

    // Any other button removes it; the widget goes once events run.
    QTest::mouseClick(d.MarkerWidgets()[2], Qt::RightButton, {}, QPoint(3, 3));
    // Runs only the pending deferred deletions, so the removed marker widget is destroyed before
    // the widgets are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(d.Markers().size(), 2u);
    EXPECT_EQ(d.MarkerWidgets().size(), 2u);
    // The strip (a QLabel is a QFrame) and the two squares.
    EXPECT_EQ(d.panelMain()->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly).size(),
              3);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.map"));
    QString error;
    // Saves with the markers that remain: the one at 0 and the green one at 100.
    ASSERT_TRUE(d.SaveColorMap(path, error));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count('\n'), 101); // up to the green marker at 100
}

// Replaces the two dialogs behind the main window's command. Run returns the preset result and Ask
// returns the preset file name, and Ask also records every folder it was offered. The inline
// static members keep this state across calls.
struct CreatorRun {
    static inline int result = QDialog::Rejected;
    static inline QString answer;
    static inline QStringList asked;
    static int Run(TfrmColorPalette&) { return result; }
    static QString Ask(QWidget*, const QString& folder) {
        asked.append(folder);
        return answer;
    }
};

// Collects every text passed to the ShowMessage hook, so the test can see errors without a message
// box.
QStringList gMessages;

TEST(ColorMapCreator, MainWindowCommandSavesOnlyWhenBothDialogsAreConfirmed) {
    TfrmMain::RunColorPalette = CreatorRun::Run;
    TfrmMain::AskColorMapFile = CreatorRun::Ask;
    TfrmMain::ShowMessage = [](QWidget*, const QString& text) { gMessages.append(text); };
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("new.map"));
    TfrmMain w;

    // A rejected palette dialog must end the command before any file name is asked for.
    CreatorRun::result = QDialog::Rejected;
    CreatorRun::answer = target;
    w.ColorMapCreator();
    EXPECT_TRUE(CreatorRun::asked.isEmpty());

    CreatorRun::result = QDialog::Accepted;
    // An empty answer means the file dialog was cancelled, so nothing is written.
    CreatorRun::answer.clear();
    w.ColorMapCreator();
    EXPECT_FALSE(QFile::exists(target));
    ASSERT_EQ(CreatorRun::asked.size(), 1);
    // The file dialog opens in the Colors subfolder of the user data folder.
    EXPECT_EQ(CreatorRun::asked[0], UserDataFolder() + QStringLiteral("/Colors"));

    CreatorRun::answer = target;
    w.ColorMapCreator();
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Lines end in CR LF. The first two lines are those of the default two-marker map.
    EXPECT_TRUE(file.readAll().startsWith("0 0 0 255\r\n0 0 255 255\r\n"));
    // A successful save shows no message.
    EXPECT_TRUE(gMessages.isEmpty());

    // Saving into a folder that does not exist fails and is reported through exactly one message.
    CreatorRun::answer = dir.filePath(QStringLiteral("missing/x.map"));
    w.ColorMapCreator();
    EXPECT_EQ(gMessages.size(), 1);

    // Resets all three static hooks so that other tests see the real dialogs.
    TfrmMain::RunColorPalette = nullptr;
    TfrmMain::AskColorMapFile = nullptr;
    TfrmMain::ShowMessage = nullptr;
}

} // namespace
} // namespace aurivo
