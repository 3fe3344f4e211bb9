// The enclosure creator dialog and its command in the main window. The dialog
// holds a VTK view, so these tests need the virtual display.
#include "box_edit.h"
#include "enclosure.h"
#include "main_window.h"
#include "project_types.h"
#include "project_window.h"
#include "tarvo_project.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVTKOpenGLNativeWidget.h>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include <vtkActor.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>

namespace aurivo {
namespace {

using Layers = std::vector<std::pair<std::string, std::string>>;

Layers LayerList(const TEnclosure& e) {
    Layers list;
    for (int i = 0; i < e.LayerCount(); ++i)
        list.emplace_back(e.LayerFileName(i), e.LayerCountText(i));
    return list;
}

// Positions of pure red pixels.
std::vector<QPoint> RedPixels(const QImage& image) {
    std::vector<QPoint> red;
    for (int r = 0; r < image.height(); ++r)
        for (int c = 0; c < image.width(); ++c)
            if ((image.pixel(c, r) & 0xFFFFFF) == 0xFF0000) red.emplace_back(c, r);
    return red;
}

// A 3D Studio file with one triangle: chunks of a 16-bit id and a 32-bit
// length that counts the 6-byte header.
QByteArray Chunk(uint16_t id, const QByteArray& body) {
    QByteArray c;
    const uint32_t length = static_cast<uint32_t>(body.size() + 6);
    c.append(static_cast<char>(id & 0xFF)).append(static_cast<char>(id >> 8));
    for (int b = 0; b < 4; ++b) c.append(static_cast<char>((length >> (8 * b)) & 0xFF));
    return c + body;
}
template <typename T> QByteArray Bytes(T value) {
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}
QByteArray Triangle3ds() {
    QByteArray points = Bytes<uint16_t>(3);
    for (float v : {0.f, 0.f, 0.f, 10.f, 0.f, 0.f, 0.f, 10.f, 0.f}) points += Bytes(v);
    QByteArray faces = Bytes<uint16_t>(1);
    for (uint16_t v : {uint16_t{0}, uint16_t{1}, uint16_t{2}, uint16_t{0}}) faces += Bytes(v);
    const QByteArray mesh = Chunk(0x4100, Chunk(0x4110, points) + Chunk(0x4120, faces));
    return Chunk(0x4D4D, Chunk(0x3D3D, Chunk(0x4000, QByteArray("tri", 4) + mesh)));
}

// An ASCII STL of the box lo..hi (outward faces), and of its cavity when
// `wall` cells thick walls of `cell` are asked for.
QByteArray BoxStl(const double lo[3], const double hi[3], double wall = 0) {
    QByteArray out = "solid box\n";
    const auto box = [&](const double* a, const double* b, bool inward) {
        const auto c = [&](int i) {
            return QByteArray::number(i & 1 ? b[0] : a[0]) + ' ' +
                   QByteArray::number(i & 2 ? b[1] : a[1]) + ' ' +
                   QByteArray::number(i & 4 ? b[2] : a[2]);
        };
        const int quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                 {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
        for (const auto& q : quads)
            for (const auto& t : {std::array<int, 3>{q[0], q[1], q[2]}, {q[0], q[2], q[3]}}) {
                out += "facet normal 0 0 0\nouter loop\n";
                for (int k = 0; k < 3; ++k) out += "vertex " + c(t[inward ? 2 - k : k]) + '\n';
                out += "endloop\nendfacet\n";
            }
    };
    box(lo, hi, false);
    if (wall > 0) {
        const double a[3] = {lo[0] + wall, lo[1] + wall, lo[2] + wall};
        const double b[3] = {hi[0] - wall, hi[1] - wall, hi[2] - wall};
        box(a, b, true);
    }
    return out + "endsolid box\n";
}

QStringList gMessages;
void Record(QWidget*, const QString& text) {
    gMessages.append(text);
}

class BoxEdit : public ::testing::Test {
protected:
    void SetUp() override {
        gMessages.clear();
        TfrmBoxEdit::ShowMessage = Record;
        TfrmMain::ShowMessage = Record;
        project.SetFileName(dir.filePath(QStringLiteral("p.avo")).toStdString());
        // Room for the design enclosures.
        project.Xsize = project.Ysize = project.Zsize = 100;
    }
    void TearDown() override {
        TfrmBoxEdit::ShowMessage = nullptr;
        TfrmMain::ShowMessage = nullptr;
        TfrmMain::RunBoxEdit = nullptr;
    }
    QImage Saved(const char* name) const {
        return QImage(PathToQString(project.DataFolder() / name))
            .convertToFormat(QImage::Format_RGB32);
    }
    QString WriteFile(const QString& name, const QByteArray& text) const {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }

    QTemporaryDir dir;
    TTarvoProject project;
};

TEST_F(BoxEdit, OpensOnTheBaffleTabWithTheDesignValues) {
    TfrmBoxEdit d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("New Enclosure"));
    ASSERT_EQ(d.PageControl->count(), 3);
    EXPECT_EQ(d.PageControl->tabText(0), QStringLiteral("Baffle"));
    EXPECT_EQ(d.PageControl->tabText(1), QStringLiteral("Box"));
    EXPECT_EQ(d.PageControl->tabText(2), QStringLiteral("Model"));
    EXPECT_EQ(d.PageControl->currentIndex(), 0);
    struct Row {
        QSpinBox* edit;
        int value, step;
    };
    for (const Row& r : {Row{d.edBfH, 80, 10}, Row{d.edBfW, 41, 10}, Row{d.edBfX, 20, 1},
                         Row{d.edBfY, 60, 1}, Row{d.edBh, 80, 10}, Row{d.edBw, 41, 10},
                         Row{d.edBd, 50, 10}, Row{d.edBx, 20, 1}, Row{d.edBy, 60, 1}}) {
        SCOPED_TRACE(r.edit->objectName().toStdString());
        EXPECT_EQ(r.edit->value(), r.value);
        EXPECT_EQ(r.edit->singleStep(), r.step);
    }
    EXPECT_EQ(d.edBd->maximum(), 512);
    EXPECT_EQ(d.sButton1->text(), QStringLiteral("Import"));
    EXPECT_EQ(d.OKBtn->text(), QStringLiteral("OK"));
    EXPECT_TRUE(d.OKBtn->isDefault());
    EXPECT_EQ(d.CancelBtn->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(d.GLSView->size(), QSize(226, 212));
    // The groups and labels the user reads beside the edits.
    QStringList groups;
    for (const QGroupBox* g : d.findChildren<QGroupBox*>()) groups.append(g->title());
    groups.sort();
    EXPECT_EQ(groups,
              (QStringList{QStringLiteral(" Baffle outside"), QStringLiteral(" Box outside"),
                           QStringLiteral(" Driver "), QStringLiteral(" Driver "),
                           QStringLiteral(" Driver (model units) "), QStringLiteral(" Model ")}));
}

TEST_F(BoxEdit, GeneratesTheTabShownWithTheDesignValues) {
    TfrmBoxEdit d;
    d.GenerateLayers(project);
    EXPECT_EQ(LayerList(project.Enclosure),
              (Layers{{"box.bmp", "20"}, {"driver.bmp", "1"}, {"box.bmp", "20"}}));
    // The bitmaps reach the data folder with the project's Save, not before.
    EXPECT_TRUE(Saved("box.bmp").isNull());
    EXPECT_TRUE(Saved("driver.bmp").isNull());
    project.SaveToFile();
    EXPECT_FALSE(project.Enclosure.HasUnsavedBitmaps());
    EXPECT_EQ(Saved("box.bmp").size(), QSize(2, 80));
    EXPECT_TRUE(RedPixels(Saved("box.bmp")).empty());
    EXPECT_EQ(RedPixels(Saved("driver.bmp")), std::vector<QPoint>{QPoint(0, 20)});

    d.PageControl->setCurrentIndex(1);
    d.GenerateLayers(project); // replaces the baffle's layers
    EXPECT_EQ(LayerList(project.Enclosure), (Layers{{"wall.bmp", "1"},
                                                    {"box.bmp", "19"},
                                                    {"driver.bmp", "1"},
                                                    {"box.bmp", "19"},
                                                    {"wall.bmp", "1"}}));
    EXPECT_EQ(Saved("box.bmp").size(), QSize(2, 80)); // the saved baffle's, until Save
    project.SaveToFile();
    for (const char* name : {"wall.bmp", "box.bmp", "driver.bmp"})
        EXPECT_EQ(Saved(name).size(), QSize(50, 80)) << name;
    EXPECT_TRUE(RedPixels(Saved("box.bmp")).empty());
    EXPECT_EQ(RedPixels(Saved("driver.bmp")), std::vector<QPoint>{QPoint(0, 20)});
    EXPECT_EQ(RedPixels(project.Enclosure.LayerImage(2)), std::vector<QPoint>{QPoint(0, 20)});
}

// Values that would append layers with counts below 1 or a driver layer without
// its marker: OK keeps the dialog open with a message, and generation refuses
// them before the project's layers change. The limits themselves are accepted.
TEST_F(BoxEdit, RefusesValuesThatGiveEmptyLayersOrNoMarker) {
    struct Case {
        int tab;
        QSpinBox* TfrmBoxEdit::*edit;
        int value;
        bool accepted;
    };
    const Case cases[] = {
        {0, &TfrmBoxEdit::edBfX, 0, false},  {0, &TfrmBoxEdit::edBfX, 1, true},
        {0, &TfrmBoxEdit::edBfX, 39, true},  {0, &TfrmBoxEdit::edBfX, 40, false},
        {0, &TfrmBoxEdit::edBfW, 2, false},  {0, &TfrmBoxEdit::edBfY, 0, false},
        {0, &TfrmBoxEdit::edBfY, 1, true},   {0, &TfrmBoxEdit::edBfY, 80, true},
        {0, &TfrmBoxEdit::edBfY, 81, false}, {1, &TfrmBoxEdit::edBx, 1, false},
        {1, &TfrmBoxEdit::edBx, 2, true},    {1, &TfrmBoxEdit::edBx, 38, true},
        {1, &TfrmBoxEdit::edBx, 39, false},  {1, &TfrmBoxEdit::edBw, 4, false},
        {1, &TfrmBoxEdit::edBy, 0, false},   {1, &TfrmBoxEdit::edBy, 81, false},
    };
    TfrmBoxEdit design;
    design.GenerateLayers(project);
    const Layers before = LayerList(project.Enclosure);
    for (const Case& c : cases) {
        TfrmBoxEdit d;
        d.PageControl->setCurrentIndex(c.tab);
        (d.*c.edit)->setValue(c.value);
        SCOPED_TRACE((d.*c.edit)->objectName().toStdString() + " = " + std::to_string(c.value));
        gMessages.clear();
        d.show();
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        EXPECT_EQ(d.isVisible(), !c.accepted);
        EXPECT_EQ(d.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(gMessages.size(), c.accepted ? 0 : 1);
        if (c.accepted) continue;
        EXPECT_THROW(d.GenerateLayers(project), Error);
        EXPECT_EQ(LayerList(project.Enclosure), before);
    }
}

// A bitmap that cannot be written fails the Save before the project file is
// written: the file on disk still lists the layers it had, and the new ones
// stay in memory for the next try.
TEST_F(BoxEdit, AFailedSaveKeepsTheSavedProjectWhole) {
    TfrmBoxEdit d;
    d.GenerateLayers(project);
    project.SaveToFile();
    const QString file = PathToQString(project.FileName);
    const auto fileText = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray saved = fileText();
    // A folder where the driver's bitmap should go.
    const auto blocker = project.DataFolder() / "driver.bmp";
    std::filesystem::remove(blocker);
    std::filesystem::create_directory(blocker);
    d.PageControl->setCurrentIndex(1);
    d.GenerateLayers(project);
    EXPECT_THROW(project.SaveToFile(), Error);
    EXPECT_EQ(fileText(), saved);
    EXPECT_TRUE(project.Enclosure.HasUnsavedBitmaps());

    std::filesystem::remove(blocker);
    project.SaveToFile();
    EXPECT_EQ(Saved("driver.bmp").size(), QSize(50, 80));
    EXPECT_EQ(Saved("wall.bmp").size(), QSize(50, 80));
}

// A baffle or box larger than the project's grid is refused with both sizes,
// in the dialog and in the generation; one that fits is taken.
TEST_F(BoxEdit, RefusesAnEnclosureLargerThanTheGridWithItsSizes) {
    project.Xsize = 70;
    project.Ysize = 60;
    project.Zsize = 50;
    TfrmBoxEdit d;
    d.SetGrid(project.GridSize, 70, 60, 50);
    const QString baffle = d.InputProblem();
    EXPECT_TRUE(baffle.contains(QStringLiteral("The baffle is 2 x 41 x 80 cells (X, Y, Z)")))
        << baffle.toStdString();
    EXPECT_TRUE(baffle.contains(QStringLiteral("grid of 70 x 60 x 50 cells")))
        << baffle.toStdString();
    // Said in the dialog before OK, with the baffle still shown.
    EXPECT_EQ(d.lbProblem->text(), baffle);
    EXPECT_FALSE(d.Preview().Groups().empty());
    EXPECT_THROW(d.GenerateLayers(project), Error);
    EXPECT_EQ(project.Enclosure.LayerCount(), 0);
    d.PageControl->setCurrentIndex(1);
    d.edBh->setValue(40);
    d.edBy->setValue(30);
    d.edBd->setValue(71);
    EXPECT_TRUE(d.InputProblem().contains(QStringLiteral("The box is 71 x 41 x 40 cells")))
        << d.InputProblem().toStdString();
    d.edBd->setValue(70);
    EXPECT_EQ(d.InputProblem(), QString());
    d.UpdatePreview();
    EXPECT_EQ(d.lbProblem->text(), QString());
    d.GenerateLayers(project);
    EXPECT_EQ(project.Enclosure.LayerCount(), 5);
}

TEST_F(BoxEdit, ImportsModelsThroughTheChosenFile) {
    class Chooser : public TfrmBoxEdit {
    public:
        QString file, filter;
        QString ChooseModelFile(const QString& f) override {
            filter = f;
            return file;
        }
    } d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));

    // A tetrahedron as OBJ, through the Import button.
    d.file = WriteFile(QStringLiteral("tet.obj"), "v 0 0 0\nv 10 0 0\nv 0 10 0\nv 0 0 10\n"
                                                  "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n");
    QTest::mouseClick(d.sButton1, Qt::LeftButton);
    for (const char* pattern : {"*.obj", "*.stl", "*.ply", "*.3ds"})
        EXPECT_TRUE(d.filter.contains(QLatin1String(pattern))) << pattern;
    EXPECT_EQ(d.ImportedModel()->GetNumberOfPoints(), 4);
    EXPECT_EQ(d.ImportedModel()->GetNumberOfCells(), 4);

    // One facet as ASCII STL.
    EXPECT_TRUE(d.ImportModel(WriteFile(QStringLiteral("tri.stl"),
                                        "solid t\nfacet normal 0 0 1\nouter loop\n"
                                        "vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                                        "endloop\nendfacet\nendsolid t\n")));
    EXPECT_EQ(d.ImportedModel()->GetNumberOfCells(), 1);
    // The 3D Studio importer's meshes, without its camera.
    EXPECT_TRUE(d.ImportModel(WriteFile(QStringLiteral("tri.3ds"), Triangle3ds())));
    EXPECT_EQ(d.ImportedModel()->GetNumberOfPoints(), 3);
    EXPECT_EQ(d.Camera().Position(), (Vec3{300, 300, 300}));
    EXPECT_TRUE(gMessages.isEmpty());

    // Cancelling the file dialog, a missing file or one without geometry keep
    // the model shown; the last two say so.
    d.file.clear();
    QTest::mouseClick(d.sButton1, Qt::LeftButton);
    EXPECT_FALSE(d.ImportModel(dir.filePath(QStringLiteral("missing.obj"))));
    EXPECT_FALSE(d.ImportModel(WriteFile(QStringLiteral("empty.ply"), "not a model\n")));
    EXPECT_EQ(gMessages.size(), 2);
    EXPECT_EQ(d.ImportedModel()->GetNumberOfCells(), 1);
}

TEST_F(BoxEdit, TheViewOrbitsWithTheLeftButtonAndZoomsWithTheWheel) {
    TfrmBoxEdit d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    const double distance = d.Camera().Distance();
    EXPECT_NEAR(distance, std::sqrt(3.0) * 300, 1e-9);
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, Qt::NoButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(d.GLSView, &e);
    };
    send(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    send(QEvent::MouseMove, {140, 100}, Qt::LeftButton);
    const Vec3 moved = d.Camera().Position();
    EXPECT_NEAR(moved[1], 300, 1e-9); // a pure turn keeps the height
    EXPECT_GT(std::abs(moved[0] - 300), 1);
    send(QEvent::MouseMove, {180, 100}, Qt::NoButton);
    EXPECT_EQ(d.Camera().Position(), moved);

    QWheelEvent wheel(QPointF(50, 50), d.GLSView->mapToGlobal(QPoint(50, 50)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(d.GLSView, &wheel);
    EXPECT_NEAR(d.Camera().Distance(), distance / 1.1, 1e-9);
}

// Extent of the preview's boxes along each world axis: layers, height, depth.
Vec3 Extent(const EnclosureScene& scene) {
    Vec3 lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
    for (const BoxGroup& g : scene.Groups())
        for (std::size_t b = 0; b < g.centres.size(); ++b)
            for (std::size_t a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], g.centres[b][a] - g.sizes[b][a] / 2);
                hi[a] = std::max(hi[a], g.centres[b][a] + g.sizes[b][a] / 2);
            }
    return {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
}

int DrawnPixels(const QImage& frame) {
    int n = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) n += qGray(frame.pixel(x, y)) < 235;
    return n;
}

TEST_F(BoxEdit, TheViewShowsTheEnclosureTheValuesWouldGenerate) {
    TfrmBoxEdit d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // The design baffle: 41 layers of one wall column, 80 high.
    EXPECT_EQ(Extent(d.Preview()), (Vec3{41, 80, 1}));
    EXPECT_GT(DrawnPixels(d.GLSView->grabFramebuffer()), 200);
    // The marker in the middle layer, 60 cells above the bottom: 20 above the middle.
    EXPECT_NEAR(d.Preview().MarkerPosition()[0], 0, 1e-9);
    EXPECT_NEAR(d.Preview().MarkerPosition()[1], 20, 1e-9);

    // It follows the edits and the tab.
    d.edBfH->setValue(60);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Extent(d.Preview())[1] == 60; }));
    d.PageControl->setCurrentIndex(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Extent(d.Preview()) == (Vec3{41, 80, 50}); }));
    // Values that make no enclosure show none.
    d.edBx->setValue(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.Preview().BoxCount() == 0; }));
    d.edBx->setValue(20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.Preview().BoxCount() > 0; }));
    EXPECT_GT(DrawnPixels(d.GLSView->grabFramebuffer()), 200);
}

// The Model tab voxelises the imported model: a box's wall volume gives the
// Box tab's layers for the same sizes, and what cannot be voxelised is said
// while the dialog is still open.
TEST_F(BoxEdit, TheModelTabTurnsTheImportedModelIntoLayers) {
    project.Xsize = project.Ysize = project.Zsize = 100;
    TfrmBoxEdit box;
    box.PageControl->setCurrentIndex(1);
    TTarvoProject reference;
    reference.SetFileName(dir.filePath(QStringLiteral("ref.avo")).toStdString());
    reference.Xsize = reference.Ysize = reference.Zsize = 100;
    box.GenerateLayers(reference); // the design box: H 80, W 41, D 50, X 20, Y 60

    TfrmBoxEdit d;
    d.SetGrid(0.01f, 100, 100, 100);
    d.PageControl->setCurrentIndex(2);
    EXPECT_TRUE(d.InputProblem().contains(QStringLiteral("Import the model first")));
    const double lo[3] = {0, 0, 0}, hi[3] = {0.41, 0.50, 0.80};
    ASSERT_TRUE(d.ImportModel(WriteFile(QStringLiteral("wall.stl"), BoxStl(lo, hi, 0.01))));
    EXPECT_EQ(d.lbModel->text(), QStringLiteral("wall.stl"));
    d.edMx->setValue(0.205);
    d.edMy->setValue(0);
    d.edMz->setValue(0.595);
    d.GenerateLayers(project);
    const TEnclosure& e = project.Enclosure;
    ASSERT_EQ(e.LayerCount(), reference.Enclosure.LayerCount());
    for (int i = 0; i < e.LayerCount(); ++i) {
        EXPECT_EQ(e.LayerCountText(i), reference.Enclosure.LayerCountText(i)) << i;
        EXPECT_EQ(e.LayerImage(i), reference.Enclosure.LayerImage(i)) << i;
    }

    // The outer surface alone, as a shell one cell thick, gives the same walls.
    const Layers voxelised = LayerList(e);
    ASSERT_TRUE(d.ImportModel(WriteFile(QStringLiteral("outside.stl"), BoxStl(lo, hi))));
    d.cbShell->setChecked(true);
    EXPECT_TRUE(d.edThickness->isEnabled());
    d.GenerateLayers(project);
    EXPECT_EQ(LayerList(e), voxelised);

    // Without its top the model is open: OK says so and the dialog stays.
    QByteArray open = BoxStl(lo, hi);
    open.truncate(open.lastIndexOf("facet normal", open.lastIndexOf("facet normal") - 1));
    ASSERT_TRUE(d.ImportModel(WriteFile(QStringLiteral("open.stl"), open + "endsolid box\n")));
    d.cbShell->setChecked(false);
    d.show();
    gMessages.clear();
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(gMessages.size(), 1);
    EXPECT_TRUE(gMessages[0].contains(QStringLiteral("not closed"))) << gMessages[0].toStdString();
    // A driver in the cavity and a grid too small for the model are said too.
    ASSERT_TRUE(d.ImportModel(WriteFile(QStringLiteral("wall.stl"), BoxStl(lo, hi, 0.01))));
    d.edMy->setValue(0.25);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    d.edMy->setValue(0);
    d.SetGrid(0.01f, 100, 40, 100);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    ASSERT_EQ(gMessages.size(), 3);
    EXPECT_TRUE(gMessages[1].contains(QStringLiteral("outside the model's wall")));
    EXPECT_TRUE(gMessages[2].contains(QStringLiteral("larger than the project's grid")));
    EXPECT_TRUE(d.isVisible());
    d.SetGrid(0.01f, 100, 100, 100);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // A 3D Studio model is shown but not voxelised.
    ASSERT_TRUE(d.ImportModel(WriteFile(QStringLiteral("tri.3ds"), Triangle3ds())));
    EXPECT_TRUE(d.InputProblem().contains(QStringLiteral("not an STL, OBJ or PLY")));
}

// On the Model tab the imported model stands where its layers are drawn: its
// outline on the preview's, the driver point in the marker's cell.
TEST_F(BoxEdit, TheModelTabShowsTheModelOverItsLayers) {
    TfrmBoxEdit d;
    d.SetGrid(0.01f, 100, 100, 100);
    d.PageControl->setCurrentIndex(2);
    d.edScale->setValue(0.001); // a model in millimetres, off the origin
    d.edMx->setValue(1205);
    d.edMy->setValue(-300);
    d.edMz->setValue(1595);
    const double lo[3] = {1000, -300, 1000}, hi[3] = {1410, 200, 1800};
    ASSERT_TRUE(d.ImportModel(WriteFile(QStringLiteral("mm.stl"), BoxStl(lo, hi, 10))));
    ASSERT_GT(d.Preview().BoxCount(), 0u);

    vtkActor* model = d.ImportedActor();
    double bounds[6];
    model->GetBounds(bounds);
    Vec3 low{1e30, 1e30, 1e30}, high{-1e30, -1e30, -1e30};
    for (const BoxGroup& g : d.Preview().Groups())
        for (std::size_t b = 0; b < g.centres.size(); ++b)
            for (std::size_t a = 0; a < 3; ++a) {
                low[a] = std::min(low[a], g.centres[b][a] - g.sizes[b][a] / 2);
                high[a] = std::max(high[a], g.centres[b][a] + g.sizes[b][a] / 2);
            }
    for (std::size_t a = 0; a < 3; ++a) {
        EXPECT_NEAR(bounds[2 * a], low[a], 1e-4) << a; // the model keeps floats
        EXPECT_NEAR(bounds[2 * a + 1], high[a], 1e-4) << a;
    }
    double driver[4] = {1205, -300, 1595, 1}, placed[4];
    model->GetMatrix()->MultiplyPoint(driver, placed);
    for (std::size_t a = 0; a < 3; ++a)
        EXPECT_LE(std::fabs(placed[a] - d.Preview().MarkerPosition()[a]), 0.5 + 1e-4) << a;

    // Elsewhere it is shown as imported, as before.
    d.PageControl->setCurrentIndex(1);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        model->GetBounds(bounds);
        return std::fabs(bounds[1] - bounds[0] - 41.0) < 1e-4; // 410 mm at a tenth
    }));
}

// Double-clicking a face of the model in the view puts the driver at the
// face's centre, in the model's own coordinates.
TEST_F(BoxEdit, DoubleClickingAFacePutsTheDriverAtItsCentre) {
    TfrmBoxEdit d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    const double lo[3] = {-1000, -1000, -1000}, hi[3] = {1000, 1000, 1000};
    ASSERT_TRUE(d.ImportModel(WriteFile(QStringLiteral("cube.stl"), BoxStl(lo, hi))));
    EXPECT_FALSE(d.PickDriverFace(1, 1)); // nothing there
    EXPECT_EQ(d.edMx->value(), 0);
    const QPoint middle(d.GLSView->width() / 2, d.GLSView->height() / 2);
    QTest::mouseDClick(d.GLSView, Qt::LeftButton, Qt::NoModifier, middle);
    // The centre of the face (two triangles): one coordinate on the face, the
    // others in its middle.
    std::vector<double> v = {std::abs(d.edMx->value()), std::abs(d.edMy->value()),
                             std::abs(d.edMz->value())};
    std::sort(v.begin(), v.end());
    EXPECT_NEAR(v[0], 0, 1e-3);
    EXPECT_NEAR(v[1], 0, 1e-3);
    EXPECT_NEAR(v[2], 1000, 1e-3);
}

// Every edit is as large as its widest value needs.
TEST_F(BoxEdit, EditsAreWideAndHighEnoughForTheirValues) {
    TfrmBoxEdit d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    for (int tab : {0, 1, 2}) {
        d.PageControl->setCurrentIndex(tab);
        QApplication::processEvents();
        for (QAbstractSpinBox* edit : std::initializer_list<QAbstractSpinBox*>{
                 d.edBfH, d.edBfW, d.edBfX, d.edBfY, d.edBh, d.edBw, d.edBd, d.edBx, d.edBy,
                 d.edThickness, d.edScale, d.edMx, d.edMy, d.edMz}) {
            if (!edit->isVisible()) continue;
            SCOPED_TRACE(edit->objectName().toStdString());
            EXPECT_GE(edit->width(), edit->sizeHint().width());
            EXPECT_GE(edit->height(), edit->sizeHint().height());
        }
    }
}

// The main window's command, with the dialog driven by the test.
class EnclosureCommand : public BoxEdit {
protected:
    TfrmProject* OpenSaved(TfrmMain& w) {
        const QString path = dir.filePath(QStringLiteral("saved.avo"));
        TTarvoProject p;
        p.SetFileName(path.toStdString());
        p.Xsize = p.Ysize = p.Zsize = 100; // room for the design enclosures
        p.SaveToFile();
        EXPECT_TRUE(w.OpenProjectFile(path));
        return w.CurrentProjectWindow();
    }
    static inline std::function<int(TfrmBoxEdit&)> drive;
    static int Drive(TfrmBoxEdit& d) { return drive(d); }
};

TEST_F(EnclosureCommand, OkGeneratesIntoTheCurrentProjectAndCancelChangesNothing) {
    TfrmMain w;
    TfrmProject* window = OpenSaved(w);
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(window->Modified);
    TfrmMain::RunBoxEdit = Drive;

    // Cancel after importing a model.
    const QString model =
        WriteFile(QStringLiteral("m.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    drive = [&](TfrmBoxEdit& d) {
        EXPECT_TRUE(d.ImportModel(model));
        d.PageControl->setCurrentIndex(1);
        d.reject();
        return d.result();
    };
    w.EnclosureCreator();
    EXPECT_EQ(window->Project().Enclosure.LayerCount(), 0);
    EXPECT_FALSE(window->Modified);

    // OK on the Box tab.
    drive = [](TfrmBoxEdit& d) {
        d.PageControl->setCurrentIndex(1);
        d.accept();
        return d.result();
    };
    w.EnclosureCreator();
    EXPECT_EQ(window->Project().Enclosure.LayerCount(), 5);
    EXPECT_TRUE(window->Modified);
    EXPECT_TRUE(gMessages.isEmpty());

    // A generation that fails is reported and leaves the box in place.
    window->Modified = false;
    drive = [](TfrmBoxEdit& d) {
        d.edBfX->setValue(0);
        return int(QDialog::Accepted);
    };
    w.EnclosureCreator();
    ASSERT_EQ(gMessages.size(), 1);
    EXPECT_EQ(window->Project().Enclosure.LayerCount(), 5);
    EXPECT_FALSE(window->Modified);
}

// A 300 x 200 x 250 mm box with the sample's 12" driver: the creator says
// before OK that the disc does not fit the face, with both sizes; opened
// again, it has the model, its scale and its shell.
TEST_F(EnclosureCommand, TheCreatorSaysWhenTheDiscDoesNotFitAndKeepsTheModel) {
    TfrmMain w;
    const QString path = dir.filePath(QStringLiteral("sample.avo"));
    {
        TTarvoProject p;
        p.SetFileName(path.toStdString());
        p.Xsize = 70;
        p.Ysize = 60;
        p.Zsize = 50;
        p.Driver.Radius = 12.48887f;
        p.SaveToFile();
    }
    ASSERT_TRUE(w.OpenProjectFile(path));
    TfrmProject* window = w.CurrentProjectWindow();
    ASSERT_NE(window, nullptr);
    TfrmMain::RunBoxEdit = Drive;
    const double lo[3] = {0, 0, 0}, hi[3] = {300, 200, 250};
    const QString model = WriteFile(QStringLiteral("box300.stl"), BoxStl(lo, hi));
    drive = [&](TfrmBoxEdit& d) {
        d.PageControl->setCurrentIndex(2);
        EXPECT_TRUE(d.ImportModel(model));
        d.edScale->setValue(0.001);
        d.cbShell->setChecked(true);
        d.edMx->setValue(150);
        d.edMy->setValue(0);
        d.edMz->setValue(125);
        d.UpdatePreview();
        EXPECT_TRUE(d.lbProblem->text().contains(
            QStringLiteral("The driver's disc, 250 mm across (25 cells), is larger than the face "
                           "it sits on, 280 mm x 230 mm")))
            << d.lbProblem->text().toStdString();
        d.accept();
        EXPECT_NE(d.result(), QDialog::Accepted);
        d.reject();
        return d.result();
    };
    w.EnclosureCreator();
    ASSERT_EQ(gMessages.size(), 1);
    EXPECT_TRUE(gMessages[0].contains(QStringLiteral("choose a smaller driver or a larger model")))
        << gMessages[0].toStdString();
    EXPECT_EQ(window->Project().Enclosure.LayerCount(), 0);

    drive = [&](TfrmBoxEdit& d) {
        EXPECT_EQ(d.PageControl->currentIndex(), 2);
        EXPECT_EQ(d.lbModel->text(), QStringLiteral("box300.stl"));
        EXPECT_NE(d.ImportedModel(), nullptr);
        EXPECT_EQ(d.edScale->value(), 0.001);
        EXPECT_TRUE(d.cbShell->isChecked());
        EXPECT_EQ(d.edThickness->value(), 1);
        EXPECT_EQ(d.edMz->value(), 125);
        d.reject();
        return d.result();
    };
    w.EnclosureCreator();
}

} // namespace
} // namespace aurivo
