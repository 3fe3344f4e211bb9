/*
 * Edits a copy of one material in a dialog and paints a preview of it. The constructor builds a
 * page per face, a texture page and the blending and culling boxes. Each control writes straight
 * into the dialog's own material_ and then calls Changed, which hands that copy to the preview.
 * The material passed in is never touched; callers read the result through Material() once the
 * dialog is accepted. Colour and image choosers go through the static function pointers when set,
 * otherwise through the Qt dialogs.
 */
#include "material_editor.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace aurivo {
namespace {

// Pictures larger than this are refused: a texture of this program is a
// small tile, and the declared size of a file is not to be trusted.
constexpr qint64 kMaxTexturePixels = qint64{4096} * 4096;

// Maps a stored channel into the 0..1 range that QColor::fromRgbF accepts. NaN or infinity becomes
// 0, 1.7 becomes 1.0 and -0.2 becomes 0.0.
double Unit(float v) {
    return std::isfinite(v) ? std::clamp(static_cast<double>(v), 0.0, 1.0) : 0;
}

// When withAlpha is false, alpha is forced to 1.0, so colours whose alpha is not edited always
// come out opaque.
QColor ToQColor(const TColor4& c, bool withAlpha) {
    return QColor::fromRgbF(Unit(c.r), Unit(c.g), Unit(c.b), withAlpha ? Unit(c.a) : 1.0);
}

// Only red, green and blue are used, so a translucent diffuse colour still shows a solid 32 x 16
// swatch.
QIcon Swatch(const QColor& colour) {
    QPixmap pixmap(32, 16);
    pixmap.fill(QColor(colour.red(), colour.green(), colour.blue()));
    return QIcon(pixmap);
}

// Indexed by the Colour enum values 0 to 3, so the order must stay Ambient, Diffuse, Emission,
// Specular. The names serve as row labels, accessible names and colour dialog titles.
const char* const kColourNames[] = {"Ambient", "Diffuse", "Emission", "Specular"};

} // namespace

// ---- preview ---------------------------------------------------------------

TMaterialPreview::TMaterialPreview(QWidget* parent) : QWidget(parent) {
    setMinimumSize(96, 96);
    setAccessibleName(QStringLiteral("Material Preview"));
}

void TMaterialPreview::SetMaterial(const TMaterial& material) {
    material_ = material;
    hasMaterial_ = true;
    update();
}

void TMaterialPreview::Clear() {
    hasMaterial_ = false;
    update();
}

void TMaterialPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int tile = 12;
    // The 12-pixel checker alternates on ((x + y) / tile) % 2. For example, x = 12, y = 0 gives 1,
    // a light grey tile. It is painted first so that a translucent sphere lets it show through.
    for (int y = 0; y < height(); y += tile)
        for (int x = 0; x < width(); x += tile)
            painter.fillRect(x, y, tile, tile,
                             ((x + y) / tile) % 2 == 0 ? Qt::white : Qt::lightGray);
    // Without a material only the checker board is drawn.
    if (!hasMaterial_) return;
    const TFaceProperties& f = material_.front;
    // Opaque and alpha-test modes paint at full alpha. Every other mode uses the front diffuse
    // alpha, so bmTransparency with diffuse.a = 0.5 gives a half-see-through sphere.
    const bool opaque = material_.blendingMode == bmOpaque ||
                        material_.blendingMode == bmAlphaTest50 ||
                        material_.blendingMode == bmAlphaTest100;
    const double alpha = opaque ? 1.0 : Unit(f.diffuse.a);
    // One light from the upper left: emission + ambient at the rim, plus
    // diffuse towards the lit side, plus a specular spot.
    auto mix = [&](double diffuseWeight, double specularWeight) {
        // Per channel: emission + 0.2 ambient + weighted diffuse + weighted specular, capped at 1.
        // With e = 0, a = 0.5, d = 0.8 and s = 0, the centre (weight 1) gives 0.1 + 0.8 = 0.9, and
        // the rim (weight 0.15) gives 0.1 + 0.12 = 0.22.
        auto channel = [&](float e, float a, float d, float s) {
            return std::min(1.0, Unit(e) + 0.2 * Unit(a) + diffuseWeight * Unit(d) +
                                     specularWeight * Unit(s));
        };
        return QColor::fromRgbF(channel(f.emission.r, f.ambient.r, f.diffuse.r, f.specular.r),
                                channel(f.emission.g, f.ambient.g, f.diffuse.g, f.specular.g),
                                channel(f.emission.b, f.ambient.b, f.diffuse.b, f.specular.b),
                                alpha);
    };
    // The sphere radius is 40% of the smaller side, so a 160 x 160 widget gives 64.
    const double radius = 0.4 * std::min(width(), height());
    const QPointF centre(width() / 2.0, height() / 2.0);
    // The focal point sits radius / 2.5 up and left of the centre (25.6 px for radius 64), which
    // puts the bright spot towards the upper left.
    QRadialGradient gradient(centre, radius, centre - QPointF(radius / 2.5, radius / 2.5));
    // Sets where the specular spot fades, on the 0..128 shininess range. 128 gives 0.05, 64 gives
    // 0.2, and 0 gives no mid stop and no specular at all, so higher shininess means a smaller
    // spot.
    const double focus = f.shininess > 0 ? 0.05 + 0.3 * (1.0 - f.shininess / 128.0) : 0.0;
    gradient.setColorAt(0, mix(1.0, f.shininess > 0 ? 1.0 : 0.0));
    if (focus > 0) gradient.setColorAt(focus, mix(0.95, 0.0));
    gradient.setColorAt(1, mix(0.15, 0.0));
    painter.setRenderHint(QPainter::Antialiasing);
    // Lines draw a wire sphere and points draw a dot grid. pmFill and any other value draw a
    // filled disc.
    switch (f.polygonMode) {
    case pmLines:
        painter.setPen(QPen(QBrush(gradient), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Four ellipses narrow in height in steps of radius / 4, then four narrow in width. At i =
        // 4 both loops draw the full circle.
        for (int i = 1; i <= 4; ++i) painter.drawEllipse(centre, radius, radius * i / 4.0);
        for (int i = 1; i <= 4; ++i) painter.drawEllipse(centre, radius * i / 4.0, radius);
        break;
    case pmPoints:
        painter.setPen(QPen(QBrush(gradient), 3));
        // A 17 x 17 grid spaced radius / 8 apart. Only points with x² + y² <= 64 are drawn, which
        // keeps the dots inside the circle.
        for (int y = -8; y <= 8; ++y)
            for (int x = -8; x <= 8; ++x)
                if (x * x + y * y <= 64)
                    painter.drawPoint(centre + QPointF(x * radius / 8.0, y * radius / 8.0));
        break;
    default:
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(centre, radius, radius);
        break;
    }
}

// ---- editor ----------------------------------------------------------------

TMaterialEditor::TMaterialEditor(const TMaterial& material, QWidget* parent)
    : QDialog(parent), material_(material) {
    setWindowTitle(QStringLiteral("Material Editor"));
    auto* tabs = new QTabWidget(this);
    tabs->addTab(BuildFacePage(false), QStringLiteral("Front"));
    tabs->addTab(BuildFacePage(true), QStringLiteral("Back"));
    tabs->addTab(BuildTexturePage(), QStringLiteral("Texture"));

    blending_ = new QComboBox(this);
    blending_->addItems({QStringLiteral("bmOpaque"), QStringLiteral("bmTransparency"),
                         QStringLiteral("bmAdditive"), QStringLiteral("bmAlphaTest50"),
                         QStringLiteral("bmAlphaTest100"), QStringLiteral("bmModulate"),
                         QStringLiteral("bmCustom")});
    // Clamping keeps a stored mode outside bmOpaque..bmCustom on a valid item. The signal is
    // connected only afterwards, so this initial selection does not write back into material_. The
    // stored value stays until the user picks a mode.
    blending_->setCurrentIndex(std::clamp<int>(material_.blendingMode, bmOpaque, bmCustom));
    connect(blending_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        // The item index is stored as the mode number, which relies on the item order matching the
        // enum values.
        material_.blendingMode = index;
        Changed();
    });
    culling_ = new QComboBox(this);
    culling_->addItems(
        {QStringLiteral("fcBufferDefault"), QStringLiteral("fcCull"), QStringLiteral("fcNoCull")});
    // Same clamping as for blending: the out-of-range value stays in material_ until the user
    // picks another entry.
    culling_->setCurrentIndex(std::clamp<int>(material_.faceCulling, fcBufferDefault, fcNoCull));
    connect(culling_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        material_.faceCulling = index;
        Changed();
    });
    auto* modes = new QFormLayout;
    modes->addRow(QStringLiteral("Blending mode"), blending_);
    modes->addRow(QStringLiteral("Face culling"), culling_);

    preview_ = new TMaterialPreview(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* left = new QVBoxLayout;
    left->addWidget(tabs);
    left->addLayout(modes);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addWidget(preview_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // Gives the preview the starting material; earlier steps could not, because preview_ did not
    // exist yet.
    Changed();
}

QWidget* TMaterialEditor::BuildFacePage(bool back) {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    // Index 0 holds the front controls and 1 the back. The lambdas capture back, so each writes
    // through Face to the matching face.
    FaceControls& controls = faces_[back ? 1 : 0];
    for (int i = 0; i < 4; ++i) {
        const auto which = static_cast<Colour>(i);
        auto* button = new QPushButton(page);
        button->setAccessibleName(QLatin1String(kColourNames[i]));
        connect(button, &QPushButton::clicked, this,
                [this, back, which] { EditColour(back, which); });
        // The button is stored before ShowColour, which finds it through ColourButton and does
        // nothing when it is still null.
        controls.colours[static_cast<std::size_t>(i)] = button;
        form->addRow(QLatin1String(kColourNames[i]), button);
        ShowColour(back, which);
    }
    controls.shininess = new QSpinBox(page);
    controls.shininess->setRange(0, 128);
    // Values above 128 are shown as 128, but material_ keeps the stored value until the spin box
    // is changed. The connection is made after setValue.
    controls.shininess->setValue(std::min<int>(Face(back).shininess, 128));
    connect(controls.shininess, qOverload<int>(&QSpinBox::valueChanged), this, [this, back](int v) {
        // The spin box range of 0..128 keeps this narrowing cast in range.
        Face(back).shininess = static_cast<std::uint8_t>(v);
        Changed();
    });
    form->addRow(QStringLiteral("Shininess"), controls.shininess);
    controls.polygonMode = new QComboBox(page);
    controls.polygonMode->addItems(
        {QStringLiteral("pmFill"), QStringLiteral("pmLines"), QStringLiteral("pmPoints")});
    controls.polygonMode->setCurrentIndex(
        std::clamp<int>(Face(back).polygonMode, pmFill, pmPoints));
    connect(controls.polygonMode, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this, back](int index) {
                Face(back).polygonMode = index;
                Changed();
            });
    form->addRow(QStringLiteral("Polygon mode"), controls.polygonMode);
    return page;
}

QWidget* TMaterialEditor::BuildTexturePage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    texturePicture_ = new QLabel(page);
    texturePicture_->setMinimumSize(64, 64);
    texturePicture_->setAlignment(Qt::AlignCenter);
    textureText_ = new QLabel(page);
    auto* load = new QPushButton(QStringLiteral("Load Image..."), page);
    removeTexture_ = new QPushButton(QStringLiteral("Remove"), page);
    connect(load, &QPushButton::clicked, this, [this] {
        const QString path =
            ChooseImageFile != nullptr
                ? ChooseImageFile(this)
                : QFileDialog::getOpenFileName(this, QStringLiteral("Texture"), {},
                                               QStringLiteral("Images (*.bmp *.png *.jpg *.jpeg)"));
        // An empty path means the chooser was cancelled, and nothing changes.
        if (path.isEmpty()) return;
        QString error;
        // On failure the material is left as it was, and the error replaces the size text under
        // the picture.
        if (!LoadTexture(path, error)) textureText_->setText(error);
    });
    connect(removeTexture_, &QPushButton::clicked, this, [this] { RemoveTexture(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(load);
    buttons->addWidget(removeTexture_);
    buttons->addStretch();
    layout->addWidget(texturePicture_, 1);
    layout->addWidget(textureText_);
    layout->addLayout(buttons);
    // ShowTexture uses both labels and the Remove button, so it must run after all three are
    // created.
    ShowTexture();
    return page;
}

// Returns null until the page of that face has been built.
QPushButton* TMaterialEditor::ColourButton(bool back, Colour which) const {
    return faces_[back ? 1 : 0].colours[static_cast<std::size_t>(which)];
}

// Any value other than the first three falls to the specular colour.
TColor4& TMaterialEditor::ColourOf(bool back, Colour which) {
    TFaceProperties& f = Face(back);
    switch (which) {
    case Ambient:
        return f.ambient;
    case Diffuse:
        return f.diffuse;
    case Emission:
        return f.emission;
    default:
        return f.specular;
    }
}

void TMaterialEditor::EditColour(bool back, Colour which) {
    // Only the diffuse colour carries alpha into the file.
    const bool withAlpha = which == Diffuse;
    TColor4& target = ColourOf(back, which);
    QColor colour = ToQColor(target, withAlpha);
    bool chosen = false;
    // The replacement chooser edits colour in place and returns whether a colour was chosen.
    if (ChooseColour != nullptr) {
        chosen = ChooseColour(this, colour);
    } else {
        const QColor picked = QColorDialog::getColor(
            colour, this, QLatin1String(kColourNames[which]),
            withAlpha ? QColorDialog::ShowAlphaChannel : QColorDialog::ColorDialogOptions{});
        // QColorDialog::getColor returns an invalid colour when cancelled.
        chosen = picked.isValid();
        if (chosen) colour = picked;
    }
    if (!chosen) return;
    target.r = static_cast<float>(colour.redF());
    target.g = static_cast<float>(colour.greenF());
    target.b = static_cast<float>(colour.blueF());
    // Colours other than diffuse keep their stored alpha untouched.
    if (withAlpha) target.a = static_cast<float>(colour.alphaF());
    ShowColour(back, which);
    Changed();
}

void TMaterialEditor::ShowColour(bool back, Colour which) {
    QPushButton* button = ColourButton(back, which);
    if (button == nullptr) return;
    const TColor4& c = ColourOf(back, which);
    button->setIcon(Swatch(ToQColor(c, false)));
    // The text shows the raw stored values with three decimals, for example "0.800, 0.800, 0.800,
    // 1.000" for diffuse. Only the swatch is clamped.
    button->setText(which == Diffuse ? QStringLiteral("%1, %2, %3, %4")
                                           .arg(double(c.r), 0, 'f', 3)
                                           .arg(double(c.g), 0, 'f', 3)
                                           .arg(double(c.b), 0, 'f', 3)
                                           .arg(double(c.a), 0, 'f', 3)
                                     : QStringLiteral("%1, %2, %3")
                                           .arg(double(c.r), 0, 'f', 3)
                                           .arg(double(c.g), 0, 'f', 3)
                                           .arg(double(c.b), 0, 'f', 3));
}

bool TMaterialEditor::LoadTexture(const QString& path, QString& error) {
    QImageReader reader(path);
    const QSize size = reader.size();
    // The size is read from the file header before decoding, and the product is taken in 64 bits.
    // For example, 5000 x 4000 = 20,000,000 exceeds 16,777,216 and is refused. When the header
    // gives no size, the picture is decoded anyway.
    if (size.isValid() && qint64{size.width()} * size.height() > kMaxTexturePixels) {
        error = QStringLiteral("The picture %1 is too large for a texture").arg(path);
        return false;
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        error = QStringLiteral("Cannot read the picture %1: %2").arg(path, reader.errorString());
        return false;
    }
    // The encoded picture replaces any earlier texture, and the preview is refreshed.
    material_.textureImage = EncodeTextureImage(image);
    ShowTexture();
    Changed();
    return true;
}

void TMaterialEditor::RemoveTexture() {
    material_.textureImage.clear();
    ShowTexture();
    Changed();
}

void TMaterialEditor::ShowTexture() {
    const QImage image = DecodeTextureImage(material_.textureImage);
    // Three cases: no texture, a texture whose bytes do not decode, or a picture. The picture is
    // scaled to fit 128 x 128 while its real size is printed.
    if (!material_.HasTexture()) {
        texturePicture_->setPixmap({});
        textureText_->setText(QStringLiteral("No texture"));
    } else if (image.isNull()) {
        texturePicture_->setPixmap({});
        textureText_->setText(QStringLiteral("The texture picture cannot be shown"));
    } else {
        texturePicture_->setPixmap(QPixmap::fromImage(
            image.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        textureText_->setText(QStringLiteral("%1 x %2").arg(image.width()).arg(image.height()));
    }
    // Remove is usable only while a texture is present.
    removeTexture_->setEnabled(material_.HasTexture());
}

// preview_ is created after the pages and combo boxes, so the check covers any call made before it
// exists.
void TMaterialEditor::Changed() {
    if (preview_ != nullptr) preview_->SetMaterial(material_);
}

} // namespace aurivo
