// The Enclosure tab of the project window, offscreen: the layer list and its
// buttons, count edits, the picture, slices, wheel and the enclosure files.
// The preview is checked through its scene (no OpenGL here).
#include "enclosure_file.h"
#include "enclosure_view.h"
#include "project_window.h"
#include "tarvo_project.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace aurivo {
namespace {

namespace fs = std::filesystem;

// Replaces every dialog with fields. Messages and questions are recorded, Ask returns answer, and
// each file chooser returns the name set beforehand.
class EnclosureWindow : public TfrmProject {
public:
    QStringList messages, questions;
    QMessageBox::StandardButton answer = QMessageBox::No;
    QString bitmapName, enclosureName;
    // Counts calls to the enclosure chooser, so a test can show that a refusal came before any
    // dialog.
    int enclosureAsks = 0;

    void Click(const QString& name) { Control<QAbstractButton>(name)->click(); }
    // Column 0 holds the layer count and column 1 the file name.
    QTableWidget* List() const { return Control<QTableWidget>(QStringLiteral("lvEncBitmapList")); }
    // Built as "count=name", the same form as Layers, so the table and the project can be compared
    // directly.
    QStringList Rows() const {
        QStringList rows;
        for (int r = 0; r < List()->rowCount(); ++r)
            rows << List()->item(r, 0)->text() + QLatin1Char('=') + List()->item(r, 1)->text();
        return rows;
    }
    QStringList Layers() {
        QStringList layers;
        const TEnclosure& e = Project().Enclosure;
        for (int i = 0; i < e.LayerCount(); ++i)
            layers << QString::fromStdString(e.LayerCountText(i) + "=" + e.LayerFileName(i));
        return layers;
    }

protected:
    void ShowMessage(const QString& text, QMessageBox::Icon) override { messages << text; }
    QMessageBox::StandardButton Ask(const QString& text, QMessageBox::Icon,
                                    QMessageBox::StandardButtons, const QString&) override {
        questions << text;
        return answer;
    }
    // An empty bitmapName acts as a cancelled dialog.
    QString ChooseLayerBitmap() override { return bitmapName; }
    QString ChooseEnclosureFile(bool) override {
        ++enclosureAsks;
        return enclosureName;
    }
};

// A w x h bitmap: black border rows, white inside, one red pixel when marker.
QImage Layer(int w, int h, bool marker) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int c = 0; c < w; ++c) {
        // The top and bottom rows are black and everything else is white. The preview counts each
        // black row as one box.
        image.setPixel(c, 0, qRgb(0, 0, 0));
        image.setPixel(c, h - 1, qRgb(0, 0, 0));
    }
    // In m.bmp this one red pixel adds one more box to the preview.
    if (marker) image.setPixel(w / 2, h / 2, qRgb(255, 0, 0));
    return image;
}

class EnclosureTab : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<EnclosureWindow>();
        // Keeps window owned only by the unique_ptr; with the attribute set, closing the window
        // would delete it as well.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        // The source bitmaps live in src/, apart from the project's data folder, so a copy into
        // that folder can be told from the original.
        QDir(dir.path()).mkdir(QStringLiteral("src"));
        for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
            ASSERT_TRUE(Layer(6, 4, false).save(Source(name), "BMP"));
        ASSERT_TRUE(Layer(6, 4, true).save(Source("m.bmp"), "BMP"));
    }
    QString Source(const char* name) const {
        return dir.filePath(QStringLiteral("src/") + QLatin1String(name));
    }
    // Saved project whose list is a, b, c (added in reverse: each goes first).
    void SavedWithThreeLayers(EnclosureWindow& w, const QString& file = QStringLiteral("p.avo")) {
        // The project needs a file name before any bitmap can be added (see
        // AddNeedsASavedProject).
        w.Project().SetFileName(fs::path(dir.filePath(file).toStdWString()));
        for (const char* name : {"c.bmp", "b.bmp", "a.bmp"}) {
            w.bitmapName = Source(name);
            w.Click(QStringLiteral("btnAddEncBitmap"));
        }
        // Saving copies the bitmaps into the data folder. Modified is then reset, so later checks
        // see only what a test's own action changed.
        w.Project().SaveToFile();
        w.Modified = false;
    }
    // One result of the project as it is.
    static void AddResult(EnclosureWindow& w) {
        TTarvoProject& p = w.Project();
        p.SetDimensions(10, 10, 10);
        std::vector<float> pressure(1000, 0), half(125, 0);
        p.AddResult(pressure.data(), half.data(), half.data(), 100, 8, 0);
    }
    // Depth runs along x, index 0. The box whose x centre matches gives its x size as the
    // thickness, and -1 means no box is there.
    double LayerThickness(EnclosureWindow& w, double depthCentre) {
        for (const BoxGroup& g : w.Preview()->Scene().Groups())
            for (std::size_t i = 0; i < g.centres.size(); ++i)
                if (g.centres[i][0] == depthCentre) return g.sizes[i][0];
        return -1;
    }

    QTemporaryDir dir;
    std::unique_ptr<EnclosureWindow> window;
};

TEST_F(EnclosureTab, AddPutsTheBitmapFirstWithCountOneAndSavesItWithTheProject) {
    EnclosureWindow& w = *window;
    SavedWithThreeLayers(w);
    // Each add inserts at row 0, so adding c, b, a leaves the order a, b, c.
    EXPECT_EQ(w.Rows(), (QStringList{"1=a.bmp", "1=b.bmp", "1=c.bmp"}));
    w.bitmapName = Source("m.bmp");
    w.Click(QStringLiteral("btnAddEncBitmap"));
    EXPECT_EQ(w.Rows(), (QStringList{"1=m.bmp", "1=a.bmp", "1=b.bmp", "1=c.bmp"}));
    // The table and the project's layers stay in step.
    EXPECT_EQ(w.Layers(), w.Rows());
    EXPECT_TRUE(w.Modified);
    // In the data folder with the project's Save, not before.
    EXPECT_FALSE(fs::exists(w.Project().DataFolder() / "m.bmp"));
    EXPECT_TRUE(fs::exists(w.Project().DataFolder() / "a.bmp"));
    w.Project().SaveToFile();
    EXPECT_TRUE(fs::exists(w.Project().DataFolder() / "m.bmp"));
    // Each wall row of each layer is one box, plus the marker.
    EXPECT_EQ(w.Preview()->Scene().BoxCount(), 4u * 2 + 1);

    // Cancelled, or a file that is no bitmap: nothing changes.
    w.Modified = false;
    w.bitmapName.clear();
    w.Click(QStringLiteral("btnAddEncBitmap"));
    QFile junk(dir.filePath(QStringLiteral("junk.bmp")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a bitmap");
    junk.close();
    w.bitmapName = junk.fileName();
    w.Click(QStringLiteral("btnAddEncBitmap"));
    // Only the junk file gives a message; the cancelled dialog is silent.
    EXPECT_EQ(w.messages.size(), 1);
    EXPECT_EQ(w.Layers().size(), 4);
    EXPECT_FALSE(w.Modified);
}

TEST_F(EnclosureTab, AddNeedsASavedProject) {
    EnclosureWindow& w = *window;
    w.bitmapName = Source("a.bmp");
    w.Click(QStringLiteral("btnAddEncBitmap"));
    // Refused with a message before the bitmap is copied anywhere, not even into the working
    // folder.
    EXPECT_EQ(w.messages, QStringList{QStringLiteral("Save Project First")});
    EXPECT_EQ(w.Project().Enclosure.LayerCount(), 0);
    EXPECT_FALSE(fs::exists(fs::current_path() / "a.bmp"));
}

TEST_F(EnclosureTab, DeleteRemovesTheSelectedRowOnly) {
    EnclosureWindow& w = *window;
    SavedWithThreeLayers(w);
    // With no row selected, Delete does nothing and the project stays unmarked.
    w.Click(QStringLiteral("btnAddDelBitmap"));
    EXPECT_EQ(w.Layers().size(), 3);
    EXPECT_FALSE(w.Modified);

    w.List()->selectRow(1);
    w.Click(QStringLiteral("btnAddDelBitmap"));
    EXPECT_EQ(w.Layers(), (QStringList{"1=a.bmp", "1=c.bmp"}));
    EXPECT_EQ(w.Rows(), w.Layers());
    EXPECT_TRUE(w.Modified);
    // Two layers left, each with its two black rows.
    EXPECT_EQ(w.Preview()->Scene().BoxCount(), 2u * 2);
}

TEST_F(EnclosureTab, MovesSwapWithTheNeighbourAndFollowTheRow) {
    struct Case {
        int selected;
        const char* button;
        QStringList order;
        int selectedAfter;
    };
    // Row 0 up, row 2 down, and no selection are all no-ops. Otherwise the selection moves with
    // the row. No move marks the project.
    const Case cases[] = {
        {1, "btnEncUp", {"1=b.bmp", "1=a.bmp", "1=c.bmp"}, 0},
        {1, "btnEncDown", {"1=a.bmp", "1=c.bmp", "1=b.bmp"}, 2},
        {0, "btnEncUp", {"1=a.bmp", "1=b.bmp", "1=c.bmp"}, 0},
        {2, "btnEncDown", {"1=a.bmp", "1=b.bmp", "1=c.bmp"}, 2},
        {-1, "btnEncUp", {"1=a.bmp", "1=b.bmp", "1=c.bmp"}, -1},
        {-1, "btnEncDown", {"1=a.bmp", "1=b.bmp", "1=c.bmp"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " from row " + std::to_string(c.selected));
        // A fresh window for each case, so one move never changes the start of the next.
        EnclosureWindow w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        SavedWithThreeLayers(w, QStringLiteral("move%1.avo").arg(c.selected + 1));
        if (c.selected >= 0) w.List()->selectRow(c.selected);
        w.Click(QString::fromLatin1(c.button));
        EXPECT_EQ(w.Layers(), c.order);
        EXPECT_EQ(w.Rows(), c.order);
        const QList<QTableWidgetItem*> sel = w.List()->selectedItems();
        EXPECT_EQ(sel.isEmpty() ? -1 : sel.first()->row(), c.selectedAfter);
        EXPECT_FALSE(w.Modified);
    }
}

TEST_F(EnclosureTab, CountEditChangesThePreviewAtOnceWithoutMarkingTheProject) {
    EnclosureWindow& w = *window;
    SavedWithThreeLayers(w);
    // Three layers of count 1: depth 3, the middle layer centred on 0.
    EXPECT_DOUBLE_EQ(LayerThickness(w, 0.0), 1.0);
    // Setting the cell text fires the table's change handler, which updates the project straight
    // away.
    w.List()->item(1, 0)->setText(QStringLiteral("5"));
    EXPECT_EQ(w.Layers(), (QStringList{"1=a.bmp", "5=b.bmp", "1=c.bmp"}));
    // Depth 7 now: the middle layer spans 1..6, centred at 3.5 - 3.5 = 0.
    EXPECT_DOUBLE_EQ(LayerThickness(w, 0.0), 5.0);
    EXPECT_FALSE(w.Modified);
    EXPECT_TRUE(w.messages.isEmpty());
}

TEST_F(EnclosureTab, CountEditThatIsNoCountIsRejectedAndUndone) {
    EnclosureWindow& w = *window;
    SavedWithThreeLayers(w);
    // Letters, a fraction, an empty cell, a negative count, and 99999999999, which is above
    // 2147483647. Each one gives one message, and the cell goes back to "1".
    for (const char* text : {"abc", "1.5", "", "-2", "99999999999"}) {
        SCOPED_TRACE(text);
        w.messages.clear();
        w.List()->item(0, 0)->setText(QString::fromLatin1(text));
        EXPECT_EQ(w.messages.size(), 1);
        EXPECT_EQ(w.List()->item(0, 0)->text(), QStringLiteral("1"));
        EXPECT_EQ(w.Project().Enclosure.LayerCountText(0), "1");
    }
    // The enclosure still works: walls and preview build.
    EXPECT_EQ(w.Preview()->Scene().BoxCount(), 3u * 2);
    // The rejected edits leave nothing behind that stops the controls from being written back to
    // the project.
    EXPECT_TRUE(w.ControlsToProject());
}

TEST_F(EnclosureTab, PictureShowsTheSelectedLayerAndDoubleClicksSwitchItsSize) {
    EnclosureWindow& w = *window;
    SavedWithThreeLayers(w);
    w.resize(600, 400);
    // Shown, on tab 1 and exposed, so the label and panel have real sizes to check.
    w.show();
    w.Control<QTabWidget>(QStringLiteral("PageControl"))->setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* image = w.Control<QLabel>(QStringLiteral("encImage"));
    auto* panel = w.Control<QFrame>(QStringLiteral("pnlEncImage"));
    // No row selected, so no picture.
    EXPECT_TRUE(image->pixmap(Qt::ReturnByValue).isNull());
    w.List()->selectRow(2);
    // The third row is c.bmp, shown at its own 6 x 4 size.
    EXPECT_EQ(image->pixmap(Qt::ReturnByValue).size(), QSize(6, 4));

    // The first double-click grows the panel to the preview's size; the second sets 50 x 50, not
    // the starting 49 x 44.
    EXPECT_EQ(panel->size(), QSize(49, 44));
    QTest::mouseDClick(image, Qt::LeftButton);
    EXPECT_EQ(panel->size(), w.Preview()->size());
    QTest::mouseDClick(image, Qt::LeftButton);
    EXPECT_EQ(panel->size(), QSize(50, 50));
}

TEST_F(EnclosureTab, SlicesAndWheelReachThePreview) {
    EnclosureWindow& w = *window;
    auto* sliceY = w.Control<QCheckBox>(QStringLiteral("cbSliceY"));
    auto* sliceX = w.Control<QCheckBox>(QStringLiteral("cbSliceX"));
    // Each checked box adds one cutting plane to the scene, and unchecking takes it away again.
    sliceY->click();
    sliceX->click();
    EXPECT_EQ(w.Preview()->Scene().Planes().size(), 2u);
    sliceY->click();
    sliceX->click();
    EXPECT_TRUE(w.Preview()->Scene().Planes().empty());

    // The window's wheel, whatever tab is shown: one notch toward the user
    // moves the camera 10 % further away.
    const double before = w.Preview()->Scene().Distance();
    // An angleDelta of (0, -120) is one notch toward the user. It is sent to the window itself,
    // not to the preview.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&w, &wheel);
    EXPECT_NEAR(w.Preview()->Scene().Distance(), before * 1.1, 1e-9);
    // The event is left unaccepted, so it can still go on to other handlers.
    EXPECT_FALSE(wheel.isAccepted());
}

TEST_F(EnclosureTab, ExportThenImportIntoAnotherProject) {
    EnclosureWindow& w = *window;
    SavedWithThreeLayers(w);
    // The count of 3 on c.bmp must survive the round trip.
    w.List()->item(2, 0)->setText(QStringLiteral("3"));
    w.enclosureName = dir.filePath(QStringLiteral("box.e3z"));
    w.Click(QStringLiteral("btnExportEnclosure"));
    ASSERT_TRUE(w.messages.isEmpty()) << w.messages.join('\n').toStdString();
    EXPECT_FALSE(w.Modified);

    EnclosureWindow other;
    other.setAttribute(Qt::WA_DeleteOnClose, false);
    // A saved file name, since import into an unsaved project is refused.
    other.Project().SetFileName(fs::path(dir.filePath(QStringLiteral("q.avo")).toStdWString()));
    other.enclosureName = w.enclosureName;
    other.Click(QStringLiteral("btnImportEnclosure"));
    ASSERT_TRUE(other.messages.isEmpty()) << other.messages.join('\n').toStdString();
    EXPECT_EQ(other.Layers(), (QStringList{"1=a.bmp", "1=b.bmp", "3=c.bmp"}));
    EXPECT_EQ(other.Rows(), other.Layers());
    EXPECT_TRUE(other.Modified);
    EXPECT_EQ(other.Preview()->Scene().BoxCount(), 3u * 2);
    // Like an add, the imported bitmaps reach the data folder only when the project is saved.
    EXPECT_FALSE(fs::exists(other.Project().DataFolder() / "c.bmp"));
    other.Project().SaveToFile();
    EXPECT_TRUE(fs::exists(other.Project().DataFolder() / "c.bmp"));
}

// Results computed with the enclosure go when it changes, once the user
// agrees; "No" leaves both as they were.
TEST_F(EnclosureTab, AChangeOfTheEnclosureAsksToClearTheResultsComputedWithIt) {
    EnclosureWindow& w = *window;
    SavedWithThreeLayers(w);
    AddResult(w);
    ASSERT_TRUE(w.Project().HasResults());
    const QStringList layers = w.Layers();
    w.answer = QMessageBox::No;
    w.bitmapName = Source("m.bmp");
    w.Click(QStringLiteral("btnAddEncBitmap"));
    w.List()->selectRow(1);
    w.Click(QStringLiteral("btnAddDelBitmap"));
    w.Click(QStringLiteral("btnEncUp"));
    w.List()->item(2, 0)->setText(QStringLiteral("3"));
    // One question each for the add, the delete, the move and the count edit. Answering No to each
    // leaves the table, the layers and the results unchanged.
    EXPECT_EQ(w.questions.size(), 4);
    EXPECT_TRUE(w.questions.value(0).contains(QStringLiteral("results were computed")));
    EXPECT_EQ(w.Layers(), layers);
    EXPECT_EQ(w.Rows(), layers);
    EXPECT_TRUE(w.Project().HasResults());

    w.answer = QMessageBox::Yes;
    // The same edit again, now with Yes: the count is taken and the results are cleared.
    w.List()->item(2, 0)->setText(QStringLiteral("3"));
    EXPECT_EQ(w.Layers(), (QStringList{"1=a.bmp", "1=b.bmp", "3=c.bmp"}));
    EXPECT_FALSE(w.Project().HasResults());
    EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join('\n').toStdString();
}

TEST_F(EnclosureTab, FailedImportOrExportLeavesEverythingAsItWas) {
    EnclosureWindow& w = *window;
    // Import into a project never saved: refused before any dialog.
    w.Click(QStringLiteral("btnImportEnclosure"));
    EXPECT_EQ(w.messages, QStringList{QStringLiteral("Save Project First")});
    EXPECT_EQ(w.enclosureAsks, 0);

    SavedWithThreeLayers(w);
    w.messages.clear();
    QFile damaged(dir.filePath(QStringLiteral("damaged.e3z")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // A file that is not a valid enclosure archive.
    damaged.write("\x78\x9c garbage that is no zlib stream");
    damaged.close();
    w.enclosureName = damaged.fileName();
    w.Click(QStringLiteral("btnImportEnclosure"));
    EXPECT_EQ(w.messages.size(), 1);
    EXPECT_EQ(w.Layers(), (QStringList{"1=a.bmp", "1=b.bmp", "1=c.bmp"}));
    EXPECT_FALSE(w.Modified);

    // A bitmap gone from the data folder: the export fails, no file is left.
    w.messages.clear();
    // Taking b.bmp out of the data folder makes the export fail partway. No output file may
    // remain, and the window must be enabled again.
    fs::remove(w.Project().DataFolder() / "b.bmp");
    w.enclosureName = dir.filePath(QStringLiteral("out.e3z"));
    w.Click(QStringLiteral("btnExportEnclosure"));
    EXPECT_EQ(w.messages.size(), 1);
    EXPECT_FALSE(QFile::exists(w.enclosureName));
    EXPECT_TRUE(w.isEnabled());
}

TEST_F(EnclosureTab, OpeningAProjectFillsTheListAndPreview) {
    EnclosureWindow& w = *window;
    SavedWithThreeLayers(w);
    // Saved again so the file holds the latest list before a second window opens it.
    w.Project().SaveToFile();
    EnclosureWindow reopened;
    reopened.setAttribute(Qt::WA_DeleteOnClose, false);
    // A new window loads the list and builds the preview from the saved file alone.
    ASSERT_TRUE(reopened.OpenProject(dir.filePath(QStringLiteral("p.avo"))));
    EXPECT_EQ(reopened.Rows(), (QStringList{"1=a.bmp", "1=b.bmp", "1=c.bmp"}));
    EXPECT_EQ(reopened.Preview()->Scene().BoxCount(), 3u * 2);
}

} // namespace
} // namespace aurivo
