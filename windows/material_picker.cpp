/*
 * Lists the materials of the library given to PickMaterial, previews the current one, and edits a
 * material in place on double click. PickMaterial fills the list, points library_ at the library
 * only while the dialog runs, and returns the chosen name. Selected maps the current row to the
 * material at the same index, so the list must follow the library's order. Edits accepted in the
 * editor go straight into the caller's library, and they stay even when the picker itself is then
 * cancelled.
 */
#include "material_picker.h"

#include "material_editor.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace aurivo {

TMyMaterialPicker::TMyMaterialPicker(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("LibMaterial Picker"));
    auto* listBox = new QGroupBox(QStringLiteral("Available Materials"), this);
    LBMaterials = new QListWidget(listBox);
    (new QVBoxLayout(listBox))->addWidget(LBMaterials);
    auto* previewBox = new QGroupBox(QStringLiteral("Material Preview"), this);
    MPPreview = new TMaterialPreview(previewBox);
    (new QVBoxLayout(previewBox))->addWidget(MPPreview);
    BBOk = new QPushButton(QStringLiteral("OK"), this);
    BBOk->setDefault(true);
    BBCancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(BBOk);
    buttons->addWidget(BBCancel);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(listBox, 1);
    layout->addWidget(previewBox, 1);
    layout->addLayout(buttons);
    setFixedSize(458, 234);

    connect(BBOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BBCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Covers mouse clicks and keyboard moves alike.
    connect(LBMaterials, &QListWidget::currentRowChanged, this, [this] { LBMaterialsClick(); });
    connect(LBMaterials, &QListWidget::itemDoubleClicked, this, [this] { LBMaterialsDblClick(); });
}

TMaterial* TMyMaterialPicker::Selected() const {
    // Returns null when no library is set, no row is current, or the row is past the end.
    const int row = LBMaterials->currentRow();
    if (library_ == nullptr || row < 0 || row >= static_cast<int>(library_->Materials().size()))
        return nullptr;
    return &library_->Materials()[static_cast<std::size_t>(row)];
}

void TMyMaterialPicker::LBMaterialsClick() {
    if (const TMaterial* material = Selected())
        MPPreview->SetMaterial(*material);
    else
        MPPreview->Clear();
}

void TMyMaterialPicker::LBMaterialsDblClick() {
    TMaterial* material = Selected();
    if (material == nullptr) return;
    // The editor works on a copy, so the library entry changes only when the editor is accepted.
    TMaterialEditor editor(*material, this);
    const int result = RunEditor != nullptr ? RunEditor(editor) : editor.exec();
    if (result != QDialog::Accepted) return;
    *material = editor.Material();
    // Refreshes the preview with the edited material.
    LBMaterialsClick();
}

bool TMyMaterialPicker::PickMaterial(QString& name, TMaterialLibrary& library) {
    library_ = nullptr; // no previews while the list is refilled
    LBMaterials->clear();
    for (const TMaterial& material : library.Materials()) LBMaterials->addItem(material.name);
    library_ = &library;
    // The first row whose text equals name is selected, so duplicate names resolve to the
    // earliest. Without a match it falls back to row 0, or to -1 for an empty list.
    int row = -1;
    for (int i = 0; i < LBMaterials->count() && row < 0; ++i)
        if (LBMaterials->item(i)->text() == name) row = i;
    if (row < 0 && LBMaterials->count() > 0) row = 0;
    LBMaterials->setCurrentRow(row);
    // OK is disabled for an empty library, so the dialog can then only be cancelled.
    BBOk->setEnabled(LBMaterials->count() > 0);
    LBMaterialsClick();

    const bool ok = (RunModal != nullptr ? RunModal(*this) : exec()) == QDialog::Accepted;
    if (ok) {
        const QListWidgetItem* item = LBMaterials->currentItem();
        // name changes only on OK.
        name = item != nullptr ? item->text() : QString();
    }
    // Cleared so the picker never keeps a pointer to the caller's library after the call.
    library_ = nullptr;
    return ok;
}

} // namespace aurivo
