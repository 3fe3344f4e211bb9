// The material picker and editor dialogs, and the main window's Material
// Editor command with its file in the user's data folder.
#include "app_paths.h"
#include "main_window.h"
#include "material_editor.h"
#include "material_picker.h"

#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace aurivo {
namespace {

// What the modal runs do in a test, instead of waiting for a user.
std::function<int(TMyMaterialPicker&)> gPicker;
// Stands in for the editor's modal run. TearDown empties it, so a test that never sets it and
// still reaches the editor calls an empty std::function, which throws std::bad_function_call.
std::function<int(TMaterialEditor&)> gEditor;
// Collects every text the main window would show in a message box. SetUp clears it, so each test
// counts only its own messages.
QStringList gMessages;

// Routes each static dialog hook to the globals above, so no modal loop ever waits for input.
class MaterialDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        gMessages.clear();
        // The hooks call through the globals when they run instead of copying them now. A test can
        // therefore set or replace gPicker and gEditor after SetUp, and the next modal run uses
        // the new one.
        TMyMaterialPicker::RunModal = [](TMyMaterialPicker& p) { return gPicker(p); };
        TMyMaterialPicker::RunEditor = [](TMaterialEditor& e) { return gEditor(e); };
        TfrmMain::ShowMessage = [](QWidget*, const QString& text) { gMessages.append(text); };
    }
    // Every hook goes back to null, ChooseColour included although only one test sets it. The
    // gPicker lambdas capture test locals by reference, and those locals are gone once the test
    // ends.
    void TearDown() override {
        TMyMaterialPicker::RunModal = nullptr;
        TMyMaterialPicker::RunEditor = nullptr;
        TMaterialEditor::ChooseColour = nullptr;
        TfrmMain::ShowMessage = nullptr;
        gPicker = nullptr;
        gEditor = nullptr;
    }
};

TEST_F(MaterialDialogs, PickerSelectsReportsAndEnablesOk) {
    TMyMaterialPicker picker;
    // The title and the 458 x 234 size are fixed, so any layout change fails here.
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("LibMaterial Picker"));
    EXPECT_EQ(picker.size(), QSize(458, 234));
    // The defaults hold five materials, in the order checked below.
    TMaterialLibrary library = TMaterialLibrary::Defaults();

    struct Case {
        QString start;
        int result;
        int moveTo; // row chosen by the "user", -1 for none
        bool ok;
        QString name;
    };
    // "Driver" is found at row 3 and kept. "Nothing" is not found, so row 0 ("Room") is shown and
    // returned. An empty name with a move to row 4 returns "Layers". Row -1 clears the selection,
    // so OK yields an empty name. Rejected returns false and leaves the name as it was, whatever
    // row was chosen.
    const Case cases[] = {
        {QStringLiteral("Driver"), QDialog::Accepted, -2, true, QStringLiteral("Driver")},
        {QStringLiteral("Nothing"), QDialog::Accepted, -2, true, QStringLiteral("Room")},
        {QString(), QDialog::Accepted, 4, true, QStringLiteral("Layers")},
        {QString(), QDialog::Accepted, -1, true, QString()},
        {QStringLiteral("Driver"), QDialog::Rejected, 1, false, QStringLiteral("Driver")},
    };
    for (const Case& c : cases) {
        // Starts at -9, a row no list reports, so a hook that never ran fails the check below.
        int selectedAtShow = -9;
        gPicker = [&](TMyMaterialPicker& p) {
            selectedAtShow = p.LBMaterials->currentRow();
            EXPECT_TRUE(p.BBOk->isEnabled());
            EXPECT_TRUE(p.MPPreview->HasMaterial());
            // A moveTo of -2 leaves the selection the picker made itself.
            if (c.moveTo != -2) p.LBMaterials->setCurrentRow(c.moveTo);
            return c.result;
        };
        QString name = c.start;
        // The name is both input (the row preselected) and output (the row taken on OK).
        EXPECT_EQ(picker.PickMaterial(name, library), c.ok) << c.start.toStdString();
        EXPECT_EQ(name, c.name) << c.start.toStdString();
        // An unknown or empty name selects row 0, just like a missing one.
        EXPECT_EQ(selectedAtShow, c.start == QStringLiteral("Driver") ? 3 : 0);
    }
    QStringList items;
    for (int i = 0; i < picker.LBMaterials->count(); ++i)
        items << picker.LBMaterials->item(i)->text();
    EXPECT_EQ(items, (QStringList{"Room", "Enclosure", "Microphone", "Driver", "Layers"}));

    // An empty library: OK disabled, nothing previewed, name cleared on OK.
    TMaterialLibrary empty;
    gPicker = [](TMyMaterialPicker& p) {
        EXPECT_FALSE(p.BBOk->isEnabled());
        EXPECT_FALSE(p.MPPreview->HasMaterial());
        // With gEditor empty, reaching the editor here would throw, so this line shows that a
        // double-click on an empty list opens nothing.
        p.LBMaterialsDblClick(); // nothing to edit
        return int(QDialog::Accepted);
    };
    QString name = QStringLiteral("Room");
    // OK with nothing selected still returns true, and the name comes back cleared.
    EXPECT_TRUE(picker.PickMaterial(name, empty));
    EXPECT_TRUE(name.isEmpty());
}

TEST_F(MaterialDialogs, DoubleClickEditsTheLibraryOnlyWhenConfirmed) {
    TMyMaterialPicker picker;
    TMaterialLibrary library = TMaterialLibrary::Defaults();
    // Rejected runs first. It must leave Microphone untouched, so the Accepted pass starts from
    // the defaults again.
    for (const int editorResult : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        gEditor = [&](TMaterialEditor& e) {
            EXPECT_EQ(e.windowTitle(), QStringLiteral("Material Editor"));
            EXPECT_EQ(e.Material().name, QStringLiteral("Microphone"));
            // From the checks below: false means the front face and true the back.
            e.Shininess(false)->setValue(64);
            e.PolygonMode(true)->setCurrentIndex(pmPoints);
            e.Blending()->setCurrentIndex(bmAdditive);
            return editorResult;
        };
        gPicker = [](TMyMaterialPicker& p) {
            p.LBMaterials->setCurrentRow(2);
            p.LBMaterialsDblClick();
            return int(QDialog::Rejected); // edits stay even without OK
        };
        QString name;
        picker.PickMaterial(name, library);
        // Read after the picker itself was rejected: the editor writes into the library as soon as
        // the editor is accepted.
        const TMaterial& m = library.Materials()[2];
        const bool applied = editorResult == QDialog::Accepted;
        // The defaults for Microphone are shininess 0, pmFill and bmTransparency.
        EXPECT_EQ(m.front.shininess, applied ? 64 : 0);
        EXPECT_EQ(m.back.polygonMode, applied ? pmPoints : pmFill);
        EXPECT_EQ(m.blendingMode, applied ? bmAdditive : bmTransparency);
        if (applied) {
            // The preview follows the accepted edit.
            EXPECT_EQ(picker.MPPreview->Material(), m);
        }
    }
}

TEST_F(MaterialDialogs, EditorChangesColoursAndTexture) {
    // A copy of the default, so the editor works on its own material.
    TMaterial start = *TMaterialLibrary::Defaults().Find(QStringLiteral("Enclosure"));
    TMaterialEditor editor(start);
    // Untouched, the material comes back bit for bit.
    EXPECT_EQ(editor.Material(), start);

    // Returning true means the colour was accepted; c carries the chosen colour back.
    TMaterialEditor::ChooseColour = [](QWidget*, QColor& c) {
        c = QColor::fromRgbF(0.25, 0.5, 1.0, 0.5);
        return true;
    };
    editor.ColourButton(false, TMaterialEditor::Diffuse)->click();
    editor.ColourButton(true, TMaterialEditor::Emission)->click();
    // The chooser works in 16 bits per channel.
    auto near = [](const TColor4& a, const TColor4& b) {
        // One step in 16 bits is 1/65535, about 1.5e-5, so a tolerance of 1e-4 covers rounding to
        // that step.
        return std::abs(a.r - b.r) < 1e-4f && std::abs(a.g - b.g) < 1e-4f &&
               std::abs(a.b - b.b) < 1e-4f && std::abs(a.a - b.a) < 1e-4f;
    };
    EXPECT_TRUE(near(editor.Material().front.diffuse, {0.25f, 0.5f, 1.0f, 0.5f}));
    // Colours stored without alpha keep theirs.
    EXPECT_TRUE(near(editor.Material().back.emission, {0.25f, 0.5f, 1.0f, 1.0f}));
    // Exactly 1.0, not just near it: the chosen alpha of 0.5 is dropped for this colour.
    EXPECT_EQ(editor.Material().back.emission.a, 1.0f);
    EXPECT_EQ(editor.Preview()->Material(), editor.Material());
    // Returning false is a cancelled chooser, and the colour stays as it was.
    TMaterialEditor::ChooseColour = [](QWidget*, QColor&) { return false; };
    editor.ColourButton(false, TMaterialEditor::Ambient)->click();
    EXPECT_EQ(editor.Material().front.ambient, start.front.ambient);

    QTemporaryDir dir;
    QImage picture(8, 4, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    const QString png = dir.filePath(QStringLiteral("t.png"));
    // An 8 x 4 PNG written to a temporary folder that is removed with dir.
    ASSERT_TRUE(picture.save(png));
    QString error;
    ASSERT_TRUE(editor.LoadTexture(png, error)) << error.toStdString();
    // The PNG is stored re-encoded, beginning with "BM", and decodes back to the same 8 x 4 size.
    EXPECT_TRUE(editor.Material().textureImage.startsWith("BM"));
    EXPECT_EQ(DecodeTextureImage(editor.Material().textureImage).size(), QSize(8, 4));
    // A file that is no picture leaves the texture as it was.
    QFile junk(dir.filePath(QStringLiteral("junk.png")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    // The load fails with an error text, and the green texture from before stays.
    EXPECT_FALSE(editor.LoadTexture(junk.fileName(), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(editor.Material().HasTexture());
    editor.RemoveTexture();
    EXPECT_FALSE(editor.Material().HasTexture());
}

TEST_F(MaterialDialogs, MainWindowEditsAndSavesTheLibrary) {
    // The file is removed first, so the window starts from the defaults. It is removed again at
    // the end.
    const QString file = UserDataFolder() + QStringLiteral("/material.m3d");
    QFile::remove(file);
    TfrmMain w;

    // Without OK nothing is written.
    gPicker = [](TMyMaterialPicker&) { return int(QDialog::Rejected); };
    w.MaterialEditor();
    EXPECT_FALSE(QFile::exists(file));

    // From the five defaults, an edit and OK create the file.
    gEditor = [](TMaterialEditor& e) {
        e.Blending()->setCurrentIndex(bmOpaque);
        return int(QDialog::Accepted);
    };
    gPicker = [](TMyMaterialPicker& p) {
        EXPECT_EQ(p.LBMaterials->count(), 5);
        p.LBMaterials->setCurrentRow(3);
        p.LBMaterialsDblClick();
        return int(QDialog::Accepted);
    };
    w.MaterialEditor();
    TMaterialLibrary saved;
    QString error;
    // The file written by OK is read back on its own and compared with the expected library.
    ASSERT_TRUE(saved.LoadFromFile(file, error)) << error.toStdString();
    TMaterialLibrary expected = TMaterialLibrary::Defaults();
    expected.Materials()[3].blendingMode = bmOpaque;
    EXPECT_TRUE(saved == expected);

    // The next run starts from the saved file.
    gPicker = [](TMyMaterialPicker&) { return int(QDialog::Rejected); };
    // Rejected here, so what the window holds can only have come from the file.
    w.MaterialEditor();
    EXPECT_TRUE(w.Materials() == expected);

    // A damaged or unknown file: a message, and the defaults.
    QFile bad(file);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Two bytes the library refuses; the message text below comes from that refusal.
    bad.write(QByteArray::fromHex("0209"));
    bad.close();
    w.MaterialEditor();
    // Exactly one message: the failed load is reported once, then the defaults are used.
    ASSERT_EQ(gMessages.size(), 1);
    EXPECT_TRUE(
        gMessages[0].startsWith(QStringLiteral("TMaterialLibrary : unknown archive version 9")));
    EXPECT_TRUE(w.Materials() == TMaterialLibrary::Defaults());
    QFile::remove(file);
}

} // namespace
} // namespace aurivo
