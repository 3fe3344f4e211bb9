// The main window with real project windows: recent list, window list and its
// check marks, commands without a project, the configuration across restarts,
// the command line.
#include "app_icon.h"
#include "main_window.h"
#include "next_message_box.h"
#include "project_window.h"
#include "tarvo_project.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeySequence>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace aurivo {
namespace {

// gMessages collects every text sent to the message hook, so a test can count and match messages
// instead of waiting on a dialog. SetUp clears it for each test.
QStringList gMessages;
void RecordMessage(QWidget*, const QString& text) {
    gMessages.append(text);
}

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        gMessages.clear();
        // With TfrmMain::ShowMessage pointed at RecordMessage, no box blocks the test. TearDown
        // sets it back to null so a later test never writes into gMessages.
        TfrmMain::ShowMessage = RecordMessage;
    }
    void TearDown() override { TfrmMain::ShowMessage = nullptr; }

    // Saves a small project file and returns its path.
    QString MakeProject(const QString& name, bool results = false) {
        // The file goes into the fixture's QTemporaryDir, so every project and configuration file
        // made here is removed along with the fixture.
        const QString path = dir.filePath(name);
        TTarvoProject p;
        p.SetFileName(path.toStdString());
        p.VisualResult = results; // mostly none: these tests count project windows
        // The project is written before the path is returned, so OpenProjectFile finds a real file
        // to read.
        p.SaveToFile();
        return path;
    }
    // This counts every MDI subwindow, result windows included, not just project windows.
    static int Windows(TfrmMain& w) {
        return static_cast<int>(w.MdiArea()->subWindowList().size());
    }

    QTemporaryDir dir;
};

TEST_F(MainWindow, RecentListAndWindowListFollowTheOpenedProjects) {
    TfrmMain w;
    // The configuration goes into the temporary folder, so the test never reads or overwrites a
    // real configuration.
    w.SetConfigurationPath(dir.filePath(QStringLiteral("a.config")));
    QStringList paths;
    for (int n = 1; n <= 5; ++n) paths.append(MakeProject(QStringLiteral("p%1.avo").arg(n)));
    for (const QString& p : paths) ASSERT_TRUE(w.OpenProjectFile(p));
    // After five opens the recent list holds only the four newest, newest first: p5, p4, p3, p2.
    // p1 drops out, as in the RecentList test.
    EXPECT_EQ(w.RecentPaths(), (QStringList{paths[4], paths[3], paths[2], paths[1]}));
    // The window list keeps all five entries, in opening order rather than recency order.
    EXPECT_EQ(w.WindowEntries(), paths);
    EXPECT_EQ(Windows(w), 5);

    // Opening a project that is open already brings its window forward, no second one.
    ASSERT_TRUE(w.OpenProjectFile(paths[2]));
    // Reopening p3 leaves the count at five.
    EXPECT_EQ(Windows(w), 5);
    // The check mark moves to the window that was brought forward.
    EXPECT_EQ(w.CheckedWindowEntry(), paths[2]);

    // Save Project acts on the window opened last, whichever is active.
    EXPECT_EQ(w.CurrentProjectWindow()->windowTitle(), paths[4]);

    // Closing a project window removes its entry.
    QMdiSubWindow* first = w.MdiArea()->subWindowList().front();
    // QMdiArea lists subwindows in creation order by default, so the front one is p1's window.
    // processEvents lets the close be handled before the list is read.
    first->close();
    QApplication::processEvents();
    EXPECT_FALSE(w.WindowEntries().contains(paths[0]));
}

TEST_F(MainWindow, CommandsWithoutAProjectWindow) {
    TfrmMain w;
    // SaveCurrentProject and SaveCurrentProjectAs without a project add no message, so the single
    // message checked below comes from EnclosureCreator.
    w.SaveCurrentProject(); // nothing happens
    w.SaveCurrentProjectAs();
    w.EnclosureCreator();
    ASSERT_EQ(gMessages.size(), 1);
    EXPECT_EQ(gMessages[0], QStringLiteral("Load Project First"));
    w.NewProject();
    // With a new project that has never been saved, EnclosureCreator gives a different message.
    w.EnclosureCreator();
    EXPECT_EQ(gMessages.back(), QStringLiteral("Save Project First"));
}

TEST_F(MainWindow, RecentProjectsSurviveARestart) {
    const QString config = dir.filePath(QStringLiteral("restart.config"));
    const QString a = MakeProject(QStringLiteral("a.avo")),
                  b = MakeProject(QStringLiteral("b.avo"));
    {
        TfrmMain w;
        w.SetConfigurationPath(config);
        // The size is set before close so that the closing window stores 700 x 500 in the
        // configuration.
        w.resize(700, 500);
        ASSERT_TRUE(w.OpenProjectFile(a));
        ASSERT_TRUE(w.OpenProjectFile(b));
        // Closing writes the configuration. The block then ends, so the second window reads only
        // what the file holds.
        w.close();
    }
    TfrmMain again;
    again.SetConfigurationPath(config);
    // StartUp with no command-line paths only applies the stored configuration.
    again.StartUp({});
    // b was opened last, so it comes first.
    EXPECT_EQ(again.RecentPaths(), (QStringList{b, a}));
    EXPECT_EQ(again.size(), QSize(700, 500));
    again.close();

    // A size saved on a larger screen is cut to this one, title bar in reach.
    {
        TfrmMain w;
        w.SetConfigurationPath(config);
        // 4000 x 3000 is larger than the test screen is assumed to be, so StartUp has to shrink
        // the stored size.
        w.resize(4000, 3000);
        w.close();
    }
    TfrmMain small;
    small.SetConfigurationPath(config);
    small.StartUp({});
    // availableGeometry leaves out taskbars and docks, so the checks below keep the whole frame,
    // title bar included, where it can be reached.
    const QRect screen = small.screen()->availableGeometry();
    EXPECT_LE(small.width(), screen.width());
    EXPECT_LE(small.height(), screen.height());
    EXPECT_GE(small.pos().y(), screen.top());
    EXPECT_GE(small.pos().x(), screen.left());
}

TEST_F(MainWindow, AProjectOnTheCommandLineThatCannotBeOpenedLeavesNoWindow) {
    TfrmMain w;
    w.SetConfigurationPath(dir.filePath(QStringLiteral("c.config")));
    // The missing path comes from the command line. processEvents runs any deferred opening before
    // the window count is checked.
    w.StartUp({dir.filePath(QStringLiteral("missing.avo"))});
    QApplication::processEvents();
    EXPECT_EQ(Windows(w), 0);
    EXPECT_EQ(w.CurrentProjectWindow(), nullptr);

    const QString good = MakeProject(QStringLiteral("good.avo"));
    TfrmMain v;
    v.SetConfigurationPath(dir.filePath(QStringLiteral("d.config")));
    v.StartUp({good});
    // MakeProject saves with VisualResult false, so the good project opens exactly one window and
    // no result windows.
    EXPECT_EQ(Windows(v), 1);
    EXPECT_EQ(v.WindowEntries(), QStringList{good});
    EXPECT_FALSE(v.StatusText(0).isEmpty()); // the solver's version text
}

TEST_F(MainWindow, AFileThatCannotBeOpenedSaysWhyAndIsListedNowhere) {
    TfrmMain w;
    w.SetConfigurationPath(dir.filePath(QStringLiteral("e.config")));
    const QString damaged = dir.filePath(QStringLiteral("damaged.avo"));
    const QString foreign = dir.filePath(QStringLiteral("foreign.avo"));
    // damaged is XML cut off mid-element. foreign is well-formed XML whose root is not a project.
    for (const auto& [path, text] : {std::pair{damaged, QByteArray("<trv><project><Xsize>7")},
                                     std::pair{foreign, QByteArray("<other/>")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    const struct {
        QString path;
        const char* reason;
    } cases[] = {{dir.filePath(QStringLiteral("missing.avo")), "does not exist"},
                 {damaged, "Cannot read the project"},
                 {foreign, "is not a project file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        gMessages.clear();
        // Each failing open must give exactly one message naming both the path and its own reason.
        // gMessages is cleared first so each case is counted alone.
        EXPECT_FALSE(w.OpenProjectFile(c.path));
        QApplication::processEvents();
        ASSERT_EQ(gMessages.size(), 1);
        EXPECT_TRUE(gMessages[0].contains(c.path)) << gMessages[0].toStdString();
        EXPECT_TRUE(gMessages[0].contains(QLatin1String(c.reason))) << gMessages[0].toStdString();
    }
    // After all three failures nothing was opened, listed or made current.
    EXPECT_EQ(Windows(w), 0);
    EXPECT_TRUE(w.RecentPaths().isEmpty());
    EXPECT_TRUE(w.WindowEntries().isEmpty());
    EXPECT_EQ(w.CurrentProjectWindow(), nullptr);
}

TEST_F(MainWindow, ACancelledSaveOfANewProjectListsNothing) {
    TfrmMain w;
    w.SetConfigurationPath(dir.filePath(QStringLiteral("f.config")));
    w.NewProject();
    // An empty path from the hook stands for a cancelled file dialog. The hook is reset after both
    // saves so it cannot reach a later test.
    TfrmProject::ChooseSaveFileHook = [](QWidget*) { return QString(); }; // the user cancels
    w.SaveCurrentProjectAs();
    w.SaveCurrentProject();
    TfrmProject::ChooseSaveFileHook = nullptr;
    // Neither save recorded a path, so the unsaved project appears in neither list.
    EXPECT_TRUE(w.RecentPaths().isEmpty());
    EXPECT_TRUE(w.WindowEntries().isEmpty());
}

// Closing asks "Save Project?" exactly when something would be lost.
TEST_F(MainWindow, OnlyATouchedNewProjectCountsAsChanged) {
    TfrmMain w;
    w.SetConfigurationPath(dir.filePath(QStringLiteral("new.config")));
    TfrmProject* window = w.NewProject();
    // Pending events run first, so anything the window does once it is shown has happened before
    // the flag is checked.
    QApplication::processEvents();
    EXPECT_FALSE(window->Modified);
    // Typing into the edEo field is enough to mark the project changed.
    window->findChild<QLineEdit*>(QStringLiteral("edEo"))->setText(QStringLiteral("4"));
    EXPECT_TRUE(window->Modified);
    // Clearing the flag keeps the window's destruction at the end of the test from asking "Save
    // Project?".
    window->Modified = false;
}

TEST_F(MainWindow, AnExitCancelledAtSaveProjectKeepsEveryWindow) {
    TfrmMain w;
    w.SetConfigurationPath(dir.filePath(QStringLiteral("exit.config")));
    ASSERT_TRUE(w.OpenProjectFile(MakeProject(QStringLiteral("shown.avo"), true)));
    const int open = Windows(w);
    // Three windows: MakeProject was told to save with VisualResult true, which adds two result
    // windows.
    ASSERT_EQ(open, 3); // the project and its two result windows
    w.CurrentProjectWindow()->Modified = true;
    test_support::SeenBox question;
    // SeenBox records the text of the next message box, and AnswerNextBox answers that box with
    // Cancel.
    test_support::AnswerNextBox(question, QMessageBox::Cancel);
    // close returns false because the exit was refused at the question.
    EXPECT_FALSE(w.close());
    EXPECT_EQ(question.text, QStringLiteral("Save Project?"));
    EXPECT_EQ(Windows(w), open);
    // The flag is cleared so the closing at the end of the test does not ask again.
    w.CurrentProjectWindow()->Modified = false;
}

TEST_F(MainWindow, FileCommandsHaveTheirUsualKeys) {
    TfrmMain w;
    // The first menu-bar action is taken to be the File menu.
    QMenu* file = w.menuBar()->actions().constFirst()->menu();
    ASSERT_NE(file, nullptr);
    const std::pair<const char*, const char*> keys[] = {{"New Project", "Ctrl+N"},
                                                        {"Open Project...", "Ctrl+O"},
                                                        {"Save Project", "Ctrl+S"},
                                                        {"Save Project As...", "Ctrl+Shift+S"},
                                                        {"Exit", "Ctrl+Q"}};
    for (const auto& [text, key] : keys) {
        SCOPED_TRACE(text);
        const QList<QAction*> actions = file->actions();
        const auto found = std::find_if(actions.begin(), actions.end(), [&](QAction* a) {
            // The & mnemonic markers are removed before comparing, so "&Open Project..." matches
            // "Open Project...".
            return a->text().remove(QLatin1Char('&')) == QLatin1String(text);
        });
        ASSERT_NE(found, actions.end());
        // QKeySequence::toString defaults to the portable form, e.g. "Ctrl+Shift+S", on every
        // platform.
        EXPECT_EQ((*found)->shortcut().toString().toStdString(), key);
    }
    // The keys reach the commands from anywhere in the window.
    w.show();
    w.activateWindow();
    // Shortcuts fire only in the active window, so the key click waits for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Ctrl+N sent to the main window itself, not to a menu, creates one new project window.
    QTest::keyClick(&w, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Windows(w), 1);
    w.CurrentProjectWindow()->Modified = false;
}

TEST_F(MainWindow, ProjectWindowsShowTheProgramsIcon) {
    // The icon is compared as a 16 x 16 image, pixel for pixel, because QIcon objects cannot be
    // compared directly.
    const QImage icon = ApplicationIcon().pixmap(16, 16).toImage();
    ASSERT_FALSE(icon.isNull()); // the resource is in the program and readable
    TfrmMain w;
    TfrmProject* project = w.NewProject();
    // The project widget's parent is the MDI subwindow frame, and the icon is set on that frame.
    auto* frame = qobject_cast<QMdiSubWindow*>(project->parentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowIcon().pixmap(16, 16).toImage(), icon);
    project->Modified = false;
}

} // namespace
} // namespace aurivo
