// The visual result window on a (virtual) display: messages of its project,
// microphone boxes and drags, window state, drawing and the snapshot.
#include "color_bar.h"
#include "tarvo_project.h"
#include "visual_result.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace aurivo {
namespace {

// A 20 x 14 x 10 room with two results in memory, the second current.
std::unique_ptr<TTarvoProject> ProjectWithResults() {
    // Returned through a unique_ptr so that a test can free the project with reset() while a
    // window may still hold its raw pointer, as the detach test does.
    auto p = std::make_unique<TTarvoProject>();
    // The size fields and SetDimensions are both given 20 x 14 x 10, so the grid and the room the
    // window reads agree.
    p->Xsize = 20;
    p->Ysize = 14;
    p->Zsize = 10;
    p->DataMode = kDataModeMemory;
    p->SetDimensions(20, 14, 10);
    // The pressure field covers the full grid, 20 * 14 * 10 = 2800 values. SPL and phase use half
    // the cells on each axis, 10 * 7 * 5 = 350 values. The phase stays zero-filled.
    std::vector<float> pressure(20 * 14 * 10), spl(10 * 7 * 5), phase(spl.size());
    // n % 13 - 6 runs from -6 (n = 0) to 6 (n = 12), so the wave field has both signs and
    // non-trivial extremes.
    for (std::size_t n = 0; n < pressure.size(); ++n) pressure[n] = float(n % 13) - 6;
    // The SPL values run from 60 to 89, repeating every 30 cells.
    for (std::size_t n = 0; n < spl.size(); ++n) spl[n] = 60 + float(n % 30);
    p->AddResult(pressure.data(), spl.data(), phase.data(), 100.0f, 8, 0);
    // The second result reuses the same arrays, so both results draw the same field. The overlay
    // test relies on this, because there only the frequency text can differ.
    p->AddResult(pressure.data(), spl.data(), phase.data(), 114.1f, 8, 0);
    return p;
}

TEST(VisualResult, FollowsItsOwnProjectOnlyAndForgetsItWhenDetached) {
    auto project = ProjectWithResults();
    auto other = ProjectWithResults();
    TfrmVisualResult w;
    w.SetProject(project.get());
    // A results message from a project the window does not follow is ignored, so the list stays
    // empty.
    w.ResultsChanged(other.get());
    EXPECT_EQ(w.lbFreq->count(), 0);
    // Both messages from the window's own project fill the list. The second result ends up current
    // and its frequency text goes into status panel 0.
    w.ProjectChanged(project.get());
    w.ResultsChanged(project.get());
    ASSERT_EQ(w.lbFreq->count(), 2);
    EXPECT_EQ(w.lbFreq->item(1)->text(), QStringLiteral("114.1 HZ"));
    EXPECT_EQ(w.lbFreq->currentRow(), 1);
    EXPECT_EQ(w.stbPanels[0]->text(), QStringLiteral("114.1 HZ"));
    EXPECT_EQ(w.stbPanels[2]->text().left(10), QStringLiteral("Waves min:"));
    EXPECT_EQ(w.Scene().Hx(), 10);

    // A raw copy of the pointer is kept, so that after detaching and freeing the project, stale
    // messages can be sent with its address. The window must ignore them.
    TTarvoProject* freed = project.get();
    w.SetProject(nullptr);
    project.reset();
    w.ResultsChanged(freed);
    w.ProjectChanged(freed);
    EXPECT_EQ(w.lbFreq->count(), 0);
    // Once detached, the window keeps no results, and the XY layer's first sample is back to
    // height 0.
    EXPECT_EQ(w.Layer(LayerKind::XY).samples.front().height, 0);
}

TEST(VisualResult, MicrophoneBoxesAndCtrlDragsWriteTheProject) {
    auto project = ProjectWithResults();
    TfrmVisualResult w;
    w.SetProject(project.get());
    w.ProjectChanged(project.get());
    QSignalSpy moved(&w, &TfrmVisualResult::microphoneMoved);

    // 500 lies far beyond the 20 cells along X. After the update it is expected to come back as
    // 19, the last cell, in both the project and the spin box.
    w.seMicX->setValue(500);
    w.seMicY->setValue(3);
    w.seMicZ->setValue(4);
    // Setting the spin boxes alone writes nothing. The click writes all three values at once and
    // emits microphoneMoved once.
    w.btnUpdateMic->click();
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(project->MicX, 19);
    EXPECT_EQ(w.seMicX->value(), 19);
    EXPECT_EQ(project->MicY, 3);
    EXPECT_EQ(project->MicZ, 4);

    // Eight pixels left with Ctrl: two cells along the room's Y.
    w.ViewMouseDown({100, 100});
    // Ctrl with a left drag 8 pixels to the left moves MicY from 3 to 5, so one cell per 4 pixels,
    // and a leftward drag raises Y. Each drag step emits microphoneMoved.
    w.ViewMouseMove({92, 100}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(project->MicY, 5);
    EXPECT_EQ(w.seMicY->value(), 5);
    EXPECT_EQ(moved.count(), 2);
    // With Shift too: along the room's X, here towards the driver.
    w.ViewMouseMove({96, 100}, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
    // Moving from x 92 to x 96, 4 pixels right, with Ctrl and Shift moves one cell along X, from
    // 19 to 18. This is the third emission.
    EXPECT_EQ(project->MicX, 18);

    // A plain left drag turns the camera and leaves the microphone alone.
    const double d = w.Scene().Distance();
    // The count stays at the 3 reached by the Shift drag. Turning the camera leaves its distance
    // to the focus unchanged.
    w.ViewMouseMove({50, 60}, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(moved.count(), 3);
    EXPECT_NEAR(w.Scene().Distance(), d, 1e-6);
    // One wheel notch of 120 divides the camera distance by 1.1.
    w.ViewWheel(120);
    EXPECT_NEAR(w.Scene().Distance(), d / 1.1, 1e-6);
}

// The keys of the list select a result exactly as a click does.
TEST(VisualResult, KeysInTheFrequencyListSelectTheResult) {
    auto project = ProjectWithResults();
    TfrmVisualResult w;
    w.SetProject(project.get());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The list fills only after both messages, so the key steps below have two rows to move
    // between.
    w.ProjectChanged(project.get());
    w.ResultsChanged(project.get());
    w.lbFreq->setFocus();
    // Each key is paired with the row it should select from the row left by the previous step.
    // With two rows, PageUp and PageDown reach the ends just as Home and End do.
    const struct {
        Qt::Key key;
        int row;
    } steps[] = {{Qt::Key_Up, 0},  {Qt::Key_Down, 1},   {Qt::Key_Home, 0},
                 {Qt::Key_End, 1}, {Qt::Key_PageUp, 0}, {Qt::Key_PageDown, 1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key);
        QTest::keyClick(w.lbFreq, step.key);
        // The key must change the project's current result, not only the list's selection, and the
        // status text must follow.
        EXPECT_EQ(project->Data.CurrentIndex, step.row);
        EXPECT_EQ(w.stbPanels[0]->text(), w.lbFreq->item(step.row)->text());
    }
    // The click is aimed at the centre of row 0's rectangle, in the viewport's coordinates.
    const QRect first = w.lbFreq->visualItemRect(w.lbFreq->item(0));
    QTest::mouseClick(w.lbFreq->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(project->Data.CurrentIndex, 0);
    EXPECT_EQ(w.stbPanels[0]->text(), QStringLiteral("100.0 HZ"));
}

// A right drag over the view moves the layers; only a right click without a
// drag opens the popup menu. (X11 asks for the menu on the press.)
TEST(VisualResult, ARightDragMovesTheLayersAndARightClickOpensTheMenu) {
    auto project = ProjectWithResults();
    TfrmVisualResult w;
    w.SetProject(project.get());
    w.resize(700, 500);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.HasRenderer());
    w.ProjectChanged(project.get());
    auto* menu = w.findChild<QMenu*>(QStringLiteral("PopupMenu"));
    auto* view = w.findChild<QWidget*>(QStringLiteral("GLSView"));
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(view, nullptr);
    // Events go to the window handle, so they pass through the platform window path like real
    // input. The point is the view's centre mapped into the form's coordinates.
    QWindow* window = w.windowHandle();
    const QPoint at = view->mapTo(&w, view->rect().center());
    const double before = w.Scene().Offset(LayerKind::XY);

    // The press alone must not open the menu, even though X11 asks for it on the press.
    QTest::mousePress(window, Qt::RightButton, {}, at);
    EXPECT_FALSE(menu->isVisible());
    // Two moves of 8 pixels up, 16 in all. At a quarter cell per pixel this gives 16 * 0.25 = 4,
    // the offset change checked below.
    QTest::mouseMove(window, at - QPoint(0, 8));
    QTest::mouseMove(window, at - QPoint(0, 16));
    QTest::mouseRelease(window, Qt::RightButton, {}, at - QPoint(0, 16));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_NEAR(w.Scene().Offset(LayerKind::XY), before + 4, 1e-9); // a quarter cell a pixel

    // A press and release with no move between them counts as a click and opens the menu. It is
    // hidden again so it does not outlive the test.
    QTest::mouseClick(window, Qt::RightButton, {}, at);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
}

// In the narrowest window the status bar still shows the widest extremes.
TEST(VisualResult, TheStatusBarShowsItsTextsWhole) {
    auto project = ProjectWithResults();
    // A third result with SPL -123.45 everywhere, phase alternating between +179.99 and -179.99,
    // and frequency 1234.5. Together these give wide, signed extremes and a longer frequency text.
    std::vector<float> pressure(20 * 14 * 10), spl(10 * 7 * 5, -123.45f), phase(spl.size());
    for (std::size_t n = 0; n < phase.size(); ++n) phase[n] = n % 2 ? 179.99f : -179.99f;
    project->AddResult(pressure.data(), spl.data(), phase.data(), 1234.5f, 8, 0);
    TfrmVisualResult w;
    w.SetProject(project.get());
    w.resize(w.minimumSize());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.ProjectChanged(project.get());
    w.ResultsChanged(project.get());
    // Buttons 1 and 2 of srDataType switch the shown field. The extremes text is checked under
    // each of them.
    for (int field : {1, 2}) {
        w.srDataType->button(field)->click();
        QApplication::processEvents();
        for (QLabel* panel : {w.stbPanels[0], w.stbPanels[2]}) {
            SCOPED_TRACE(panel->text().toStdString());
            // Each panel must be at least as wide as its size hint, and its right edge must lie
            // inside the status bar.
            EXPECT_GE(panel->width(), panel->sizeHint().width());
            EXPECT_LE(panel->geometry().right(), w.stb->width());
        }
    }
}

TEST(VisualResult, WindowStateInItsMdiFrame) {
    QMdiArea area;
    area.resize(1000, 800);
    // The form is created with new because addSubWindow parents it to a QMdiSubWindow, which the
    // area then deletes.
    auto* w = new TfrmVisualResult;
    QMdiSubWindow* sub = area.addSubWindow(w);
    area.show();
    // The geometry is set on the sub-window frame. Left and Width in the saved state come from
    // that frame, not from the form itself.
    sub->setGeometry(30, 40, 600, 420);
    w->cb3Dwave->setChecked(false);
    w->tbScale->setValue(6);

    pugi::xml_document doc;
    pugi::xml_node e = doc.append_child("visualForm");
    // Values are written as text: numbers as decimal, booleans as "False", and winState "0" for a
    // normal window.
    w->SaveWindowState(e);
    EXPECT_STREQ(e.child("Left").text().as_string(), "30");
    EXPECT_STREQ(e.child("Width").text().as_string(), "600");
    EXPECT_STREQ(e.child("winState").text().as_string(), "0");
    EXPECT_STREQ(e.child("w3D").text().as_string(), "False");

    // When the window is maximized, no position is written and winState becomes "2".
    sub->showMaximized();
    pugi::xml_document maxDoc;
    pugi::xml_node m = maxDoc.append_child("visualForm");
    w->SaveWindowState(m);
    EXPECT_FALSE(m.child("Left"));
    EXPECT_STREQ(m.child("winState").text().as_string(), "2");

    // Every saved value is changed first, so that loading e can be seen to restore each one.
    sub->showNormal();
    sub->setGeometry(0, 0, 500, 400);
    w->cb3Dwave->setChecked(true);
    w->tbScale->setValue(1);
    w->LoadWindowState(e);
    EXPECT_EQ(sub->geometry(), QRect(30, 40, 600, 420));
    EXPECT_FALSE(w->cb3Dwave->isChecked());
    EXPECT_EQ(w->tbScale->value(), 6);
    // A scale slider at 6 gives a scale factor of 0.6, a tenth of the slider value.
    EXPECT_NEAR(w->Scene().ScaleFactor(), 0.6, 1e-12);
}

TEST(VisualResult, DrawsOnADisplayAndTakesASnapshot) {
    auto project = ProjectWithResults();
    TfrmVisualResult w;
    w.SetProject(project.get());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.HasRenderer());
    w.ProjectChanged(project.get());
    w.ResultsChanged(project.get());
    w.cbColored->setChecked(true);
    w.cbShowGridXY->setChecked(true);
    // The cloud is built after the coloured mode and the XY grid are turned on, and it must yield
    // points.
    w.ShowCloud();
    EXPECT_FALSE(w.CloudPoints().empty());
    const QImage shot = w.TakeSnapshot();
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(shot.width(), 100);
}

// The "Show Axes" boxes start off and show an object's axes only while the
// object itself is shown; the enclosure object is there even without walls.
TEST(VisualResult, AxesBoxesShowTheAxesOfShownObjects) {
    auto project = ProjectWithResults();
    TfrmVisualResult w;
    w.SetProject(project.get());
    // Each case pairs an axes box with the object's own visibility box. Several cases share one
    // axes box.
    struct Case {
        QCheckBox* axes;
        QCheckBox* visible; // null: always there
        AxesObject object;
    } cases[] = {
        {w.sCheckBox10, w.cbXYvisible, AxesObject::LayerXY},
        {w.sCheckBox10, w.cbXZvisible, AxesObject::LayerXZ},
        {w.sCheckBox10, w.cbYZvisible, AxesObject::LayerYZ},
        {w.sCheckBox4, w.cbMicVisible, AxesObject::Microphone},
        {w.sCheckBox6, w.cbDriverVisible, AxesObject::Driver},
        {w.sCheckBox8, nullptr, AxesObject::Enclosure},
    };
    // First pass: every axes box starts unchecked, carries the same label, and shows no axes.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.object));
        EXPECT_FALSE(c.axes->isChecked());
        EXPECT_EQ(c.axes->text(), QStringLiteral("Show Axes"));
        EXPECT_FALSE(w.AxesShown(c.object));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.object));
        // Checking the axes box shows axes only while the object's visibility box is checked as
        // well. The enclosure has no such box, so its axes stay shown.
        c.axes->setChecked(true);
        if (c.visible) {
            c.visible->setChecked(true);
            EXPECT_TRUE(w.AxesShown(c.object));
            c.visible->setChecked(false);
        }
        EXPECT_EQ(w.AxesShown(c.object), c.visible == nullptr);
    }
    // One box serves all three layers.
    w.cbXYvisible->setChecked(true);
    // XY and YZ are both visible, yet clearing the shared layer box hides the axes of both.
    w.cbYZvisible->setChecked(true);
    w.sCheckBox10->setChecked(false);
    EXPECT_FALSE(w.AxesShown(AxesObject::LayerXY));
    EXPECT_FALSE(w.AxesShown(AxesObject::LayerYZ));

    // Drawn on a display with every axis shown.
    for (QCheckBox* b : {w.sCheckBox10, w.sCheckBox4, w.sCheckBox6, w.sCheckBox8, w.cbMicVisible,
                         w.cbDriverVisible, w.cbEnclosureVisible})
        b->setChecked(true);
    // The form is shown only after every box is set, so the first drawing on the display already
    // includes all axes.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.ProjectChanged(project.get());
    w.ResultsChanged(project.get());
    EXPECT_FALSE(w.TakeSnapshot().isNull());
}

// The frequency drawn over the view stands out from its light background.
TEST(VisualResult, TheOverlayTextIsReadableOnTheView) {
    auto project = ProjectWithResults(); // two results with the same field
    TfrmVisualResult w;
    w.SetProject(project.get());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.HasRenderer());
    w.ProjectChanged(project.get());
    w.ResultsChanged(project.get());
    // The first snapshot is taken at 114.1 Hz, the current result. Selecting row 0 then switches
    // to 100.0 Hz for the second snapshot.
    const QImage second = w.TakeSnapshot();
    w.lbFreq->setCurrentRow(0);
    const QImage first = w.TakeSnapshot();
    ASSERT_EQ(first.size(), second.size());
    // Only the frequency text differs; its darkest pixel must be dark.
    int darkest = 255, differing = 0;
    // Counts the pixels that differ between the two frames, and keeps the lowest grey level of
    // those pixels in either frame.
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            if (first.pixel(x, y) != second.pixel(x, y)) {
                ++differing;
                darkest = std::min({darkest, qGray(first.pixel(x, y)), qGray(second.pixel(x, y))});
            }
    // More than 10 changed pixels show that the text was drawn. A grey level below 100 out of 255
    // shows it is dark against the light background.
    EXPECT_GT(differing, 10);
    EXPECT_LT(darkest, 100);
}

// A material library file holding only "Room", of that diffuse red.
void WriteRoomOnlyLibrary(const QString& path, float red) {
    // The library holds one material named "Room", with only the red of its front diffuse colour
    // set from the argument.
    TMaterialLibrary library;
    TMaterial room;
    room.name = QStringLiteral("Room");
    room.front.diffuse = {red, 0, 0, 1};
    library.Materials().push_back(room);
    QString error;
    ASSERT_TRUE(library.SaveToFile(path, error)) << error.toStdString();
}

void WriteText(const QString& path, const QByteArray& text) {
    // The file is closed when f goes out of scope, so it is complete once the helper returns.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(VisualResult, MaterialsComeFromTheProjectFolderThenTheDataFoldersThenTheDefaults) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    // The data folder's library sets Room's red to 0.25. This value identifies which library was
    // loaded.
    WriteRoomOnlyLibrary(QDir(data).filePath(QStringLiteral("material.m3d")), 0.25f);
    auto project = ProjectWithResults();

    // No file anywhere: the built-in five, and the bars set their alphas.
    TfrmVisualResult plain;
    // No data folders are set on this form, so it falls back to the built-in materials.
    plain.SetProject(project.get());
    ASSERT_NE(plain.Materials().Find(QStringLiteral("Driver")), nullptr);
    // Driver transparency 5 gives alpha 0.5 on both of the driver's faces. Box transparency 3
    // gives alpha 0.3 on the enclosure's front only, and its back stays at 1.0.
    plain.tbDriverTrans->setValue(5);
    plain.tbBoxTrans->setValue(3);
    EXPECT_FLOAT_EQ(plain.Materials().Find(QStringLiteral("Driver"))->front.diffuse.a, 0.5f);
    EXPECT_FLOAT_EQ(plain.Materials().Find(QStringLiteral("Driver"))->back.diffuse.a, 0.5f);
    EXPECT_FLOAT_EQ(plain.Materials().Find(QStringLiteral("Enclosure"))->front.diffuse.a, 0.3f);
    EXPECT_FLOAT_EQ(plain.Materials().Find(QStringLiteral("Enclosure"))->back.diffuse.a, 1.0f);

    // A data folder's library replaces all materials; bars then do nothing.
    TfrmVisualResult w;
    // The first folder does not exist and is passed over. The library comes from the second one.
    w.SetDataFolders({dir.filePath(QStringLiteral("missing")), data});
    w.SetProject(project.get());
    ASSERT_NE(w.Materials().Find(QStringLiteral("Room")), nullptr);
    EXPECT_FLOAT_EQ(w.Materials().Find(QStringLiteral("Room"))->front.diffuse.r, 0.25f);
    EXPECT_EQ(w.Materials().Find(QStringLiteral("Driver")), nullptr);
    // The bars find no Driver or Enclosure to change, and they add none, so the library still
    // holds one material.
    w.tbDriverTrans->setValue(2);
    w.tbBoxTrans->setValue(2);
    EXPECT_EQ(w.Materials().Materials().size(), 1u);

    // The project's own folder comes first; a damaged file there is passed over.
    project->SetFileName((dir.path() + QStringLiteral("/p.avo")).toStdString());
    // The project's data folder follows from its file name, which is now inside dir.
    const QString own = QDir(PathToQString(project->DataFolder())).filePath("material.m3d");
    // This file cannot be read as a library, so the search falls through to the data folder's
    // library and red stays at 0.25.
    WriteText(own, "not a library");
    w.SetProject(project.get());
    EXPECT_FLOAT_EQ(w.Materials().Find(QStringLiteral("Room"))->front.diffuse.r, 0.25f);
    WriteRoomOnlyLibrary(own, 0.75f);
    // SetProject loads the materials again, and the project folder's valid library now wins with
    // 0.75.
    w.SetProject(project.get());
    EXPECT_FLOAT_EQ(w.Materials().Find(QStringLiteral("Room"))->front.diffuse.r, 0.75f);
}

TEST(VisualResult, ColourMapsListTheColorsFoldersAndRecolourBarAndLayers) {
    QTemporaryDir dir;
    const QString colors = dir.filePath(QStringLiteral("Colors"));
    ASSERT_TRUE(QDir().mkpath(colors));
    QByteArray green;
    // 256 lines, each "0 255 0 255", make a pure green map.
    for (int i = 0; i < 256; ++i) green += "0 255 0 255\n";
    WriteText(QDir(colors).filePath(QStringLiteral("green.map")), green);
    // broken.map is listed even though it cannot be read. notes.txt is left out because it is not
    // a .map file.
    WriteText(QDir(colors).filePath(QStringLiteral("broken.map")), "12 x\n");
    WriteText(QDir(colors).filePath(QStringLiteral("notes.txt")), "not a map");

    auto project = ProjectWithResults();
    TfrmVisualResult w;
    w.SetDataFolders({dir.path()});
    w.SetProject(project.get());
    w.ProjectChanged(project.get());
    w.ResultsChanged(project.get());
    w.cbColored->setChecked(true);
    // "Default" comes first, then the two maps in name order.
    ASSERT_EQ(w.cbColormaps->count(), 3);
    EXPECT_EQ(w.cbColormaps->itemText(0), QStringLiteral("Default"));
    EXPECT_EQ(w.cbColormaps->itemText(1), QStringLiteral("broken.map"));
    EXPECT_EQ(w.cbColormaps->itemText(2), QStringLiteral("green.map"));
    EXPECT_EQ(w.cbColormaps->currentIndex(), 0);
    // MapPaths holds only the files, in the same order as combo entries 1 and 2.
    ASSERT_EQ(w.MapPaths().size(), 2);
    EXPECT_TRUE(w.MapPaths()[1].endsWith(QStringLiteral("/Colors/green.map")));
    // The colour bar picture is 39 pixels wide and 255 pixels tall.
    EXPECT_EQ(w.imgColormap->Picture().size(), QSize(39, 255));
    // The default bar top and table entry 200 are kept here, to check at the end that "Default"
    // restores them.
    const QRgb defaultTop = w.imgColormap->Picture().pixel(0, 0);
    const Rgba defaultEntry = ColorTable()[200];

    // A map recolours the table, the bar and the (already sampled) layers.
    (void)w.Layer(LayerKind::XY);
    // Choosing green recolours the bar at both ends and every sample of the XY layer that was
    // already sampled.
    w.cbColormaps->setCurrentIndex(2);
    EXPECT_EQ(w.imgColormap->Picture().pixel(20, 0), qRgb(0, 255, 0));
    EXPECT_EQ(w.imgColormap->Picture().pixel(20, 254), qRgb(0, 255, 0));
    for (const LayerSample& sample : w.Layer(LayerKind::XY).samples)
        ASSERT_EQ(sample.colour, (Rgba{0, 255, 0, 230})) << "alpha 0.9 at transparency 9";
    // Transparency 2 gives alpha 0.2 * 255 = 51, just as 9 gave 0.9 * 255 = 229.5, which rounds to
    // 230.
    w.tbColorTrans->setValue(2);
    EXPECT_EQ(w.Layer(LayerKind::XY).samples.front().colour, (Rgba{0, 255, 0, 51}));

    // A broken map says so without blocking; bar and layers stay as they were.
    w.cbColormaps->setCurrentIndex(1);
    // The error box is found as a child named ColorMapError, while the test goes on. The bar keeps
    // the green of the last good map.
    EXPECT_NE(w.findChild<QMessageBox*>(QStringLiteral("ColorMapError")), nullptr);
    EXPECT_EQ(w.imgColormap->Picture().pixel(20, 254), qRgb(0, 255, 0));

    // Back to "Default" at the start transparency, as the other tests expect.
    w.tbColorTrans->setValue(9);
    // ColorTable is shared by every form, so returning to "Default" must restore its entries as
    // well as the bar.
    w.cbColormaps->setCurrentIndex(0);
    EXPECT_EQ(w.imgColormap->Picture().pixel(0, 0), defaultTop);
    EXPECT_EQ(ColorTable()[200], defaultEntry);
}

TEST(VisualResult, TheFirstRoomIsFramedCloseAndLaterChangesKeepTheCamera) {
    auto project = ProjectWithResults();
    TfrmVisualResult w;
    w.SetProject(project.get());
    // The camera distance before any room has been framed.
    const double far = w.Scene().Distance();
    w.ProjectChanged(project.get());
    // A 20 x 14 x 10 room has a bounding radius of about 12.
    EXPECT_LT(w.Scene().Distance(), far / 5);
    // The first room is framed at less than a fifth of the starting distance, yet farther away
    // than its bounding radius.
    EXPECT_GT(w.Scene().Distance(), 12);
    // A wheel step changes the distance. The room change below must keep this zoomed distance
    // rather than frame the room again.
    w.ViewWheel(-120);
    const double zoomed = w.Scene().Distance();
    project->Xsize = 40;
    w.ProjectChanged(project.get());
    // Doubling Xsize to 40 leaves the distance as it was, so framing happens only for the first
    // room.
    EXPECT_NEAR(w.Scene().Distance(), zoomed, 1e-9);
}

} // namespace
} // namespace aurivo
