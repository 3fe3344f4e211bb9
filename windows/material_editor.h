// Editing one material: colours, shininess and polygon mode of both faces,
// blending, culling and the texture picture, with a preview.
#pragma once

#include "material_library.h"

#include <QDialog>
#include <QWidget>

#include <array>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace aurivo {

// A lit sphere in the material's front colours over a checker board, so that
// opacity shows too. Painted with QPainter: no OpenGL needed.
class TMaterialPreview : public QWidget {
    Q_OBJECT

public:
    explicit TMaterialPreview(QWidget* parent = nullptr);
    void SetMaterial(const TMaterial& material);
    void Clear();
    [[nodiscard]] bool HasMaterial() const { return hasMaterial_; }
    [[nodiscard]] const TMaterial& Material() const { return material_; }
    [[nodiscard]] QSize sizeHint() const override { return {160, 160}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TMaterial material_;
    bool hasMaterial_ = false;
};

class TMaterialEditor : public QDialog {
    Q_OBJECT

public:
    enum Colour { Ambient, Diffuse, Emission, Specular };

    explicit TMaterialEditor(const TMaterial& material, QWidget* parent = nullptr);

    [[nodiscard]] const TMaterial& Material() const { return material_; }

    // Controls, for the tests.
    QPushButton* ColourButton(bool back, Colour which) const;
    QSpinBox* Shininess(bool back) const { return faces_[back ? 1 : 0].shininess; }
    QComboBox* PolygonMode(bool back) const { return faces_[back ? 1 : 0].polygonMode; }
    QComboBox* Blending() const { return blending_; }
    QComboBox* Culling() const { return culling_; }
    TMaterialPreview* Preview() const { return preview_; }

    // Reads any picture Qt can decode and keeps it as a BMP file.
    bool LoadTexture(const QString& path, QString& error);
    void RemoveTexture();

    // Colour and file choosers (tests replace them; the Qt dialogs when unset).
    static inline bool (*ChooseColour)(QWidget* parent, QColor& colour) = nullptr;
    static inline QString (*ChooseImageFile)(QWidget* parent) = nullptr;

private:
    struct FaceControls {
        std::array<QPushButton*, 4> colours{};
        QSpinBox* shininess = nullptr;
        QComboBox* polygonMode = nullptr;
    };

    QWidget* BuildFacePage(bool back);
    QWidget* BuildTexturePage();
    TFaceProperties& Face(bool back) { return back ? material_.back : material_.front; }
    TColor4& ColourOf(bool back, Colour which);
    void EditColour(bool back, Colour which);
    void ShowColour(bool back, Colour which);
    void ShowTexture();
    void Changed();

    TMaterial material_;
    std::array<FaceControls, 2> faces_{};
    QComboBox* blending_ = nullptr;
    QComboBox* culling_ = nullptr;
    QLabel* texturePicture_ = nullptr;
    QLabel* textureText_ = nullptr;
    QPushButton* removeTexture_ = nullptr;
    TMaterialPreview* preview_ = nullptr;
};

} // namespace aurivo
