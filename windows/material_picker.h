// The material picker: lists the library's materials with a preview; a double
// click edits one material in place.
#pragma once

#include "material_library.h"

#include <QDialog>

class QListWidget;
class QPushButton;

namespace aurivo {

class TMaterialEditor;
class TMaterialPreview;

class TMyMaterialPicker : public QDialog {
    Q_OBJECT

public:
    explicit TMyMaterialPicker(QWidget* parent = nullptr);

    // Lets the user choose a material of `library`, starting at `name`; edits
    // made on the way change `library` at once. True when closed with OK, and
    // then `name` is the chosen material (empty if none is selected).
    bool PickMaterial(QString& name, TMaterialLibrary& library);

    void LBMaterialsClick();    // preview the selected material
    void LBMaterialsDblClick(); // edit the selected material

    QListWidget* LBMaterials = nullptr;
    TMaterialPreview* MPPreview = nullptr;
    QPushButton* BBOk = nullptr;
    QPushButton* BBCancel = nullptr;

    // Modal runs of this dialog and of the editor (tests replace them; exec()
    // when unset).
    static inline int (*RunModal)(TMyMaterialPicker& picker) = nullptr;
    static inline int (*RunEditor)(TMaterialEditor& editor) = nullptr;

private:
    TMaterial* Selected() const;

    TMaterialLibrary* library_ = nullptr; // only during PickMaterial
};

} // namespace aurivo
