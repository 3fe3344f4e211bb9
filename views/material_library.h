// The material library of the 3D views: named materials with the colours of
// both faces, shininess, polygon mode, blending, culling and an optional
// texture, kept in the tagged binary archive "material.m3d" (versions 0 to 3
// read, version 3 written) so that files move between builds unchanged.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

class vtkProperty;

namespace aurivo {

// Enumerations of the archive; the value is the position in the list.
enum TPolygonMode : std::int32_t { pmFill, pmLines, pmPoints };
enum TBlendingMode : std::int32_t {
    bmOpaque,
    bmTransparency,
    bmAdditive,
    bmAlphaTest50,
    bmAlphaTest100,
    bmModulate,
    bmCustom
};
enum TFaceCulling : std::int32_t { fcBufferDefault, fcCull, fcNoCull };
enum TMaterialOption : std::uint8_t { moIgnoreFog = 1, moNoLighting = 2 };

struct TColor4 {
    float r = 0, g = 0, b = 0, a = 1;
    bool operator==(const TColor4&) const = default;
};

struct TVector3 {
    float x = 0, y = 0, z = 0;
    bool operator==(const TVector3&) const = default;
};

// One face. Ambient, emission and specular are stored without alpha.
struct TFaceProperties {
    TColor4 ambient{0.2f, 0.2f, 0.2f, 1};
    TColor4 diffuse{0.8f, 0.8f, 0.8f, 1};
    TColor4 emission{0, 0, 0, 1};
    TColor4 specular{0, 0, 0, 1};
    std::uint8_t shininess = 0; // 0 to 128
    std::int32_t polygonMode = pmFill;
    bool operator==(const TFaceProperties&) const = default;
};

// The texture block: only written when the material has a picture. Enumerated
// fields are kept as read so that a file round-trips.
struct TTextureParams {
    std::int32_t border = 0;
    TColor4 borderColor{0, 0, 0, 0};
    std::int32_t compression = 0;      // tcDefault
    std::int32_t depthTextureMode = 0; // dtmLuminance
    TColor4 envColor{0, 0, 0, 0};
    std::int32_t filteringQuality = 0; // tfIsotropic
    std::int32_t imageAlpha = 0;       // tiaDefault
    double imageBrightness = 1;
    double imageGamma = 1;
    std::int32_t magFilter = 1;   // maLinear
    std::int32_t mappingMode = 0; // tmmUser
    TColor4 mappingS{1, 0, 0, 0};
    TColor4 mappingT{0, 1, 0, 0};
    std::int32_t minFilter = 5; // miLinearMipmapLinear
    double normalMapScale = 0.125;
    std::int32_t compareFunc = 0;                 // dcfLequal
    std::int32_t compareMode = 0;                 // tcmNone
    std::int32_t textureFormat = 0;               // tfDefault
    std::int32_t textureMode = 0;                 // tmDecal
    std::int32_t textureWrap = 0;                 // twBoth
    std::int32_t wrapR = 0, wrapS = 0, wrapT = 0; // twRepeat
    bool operator==(const TTextureParams&) const = default;
};

// Blending parameters of bmCustom.
struct TBlendingParams {
    double alphaFuncRef = 0;
    std::int32_t alphaFunc = 4;      // af_GL_GREATER
    std::int32_t blendDstFactor = 5; // bff_GL_ONE_MINUS_SRC_ALPHA
    std::int32_t blendSrcFactor = 4; // bff_GL_SRC_ALPHA
    bool useAlphaFunc = false;
    bool useBlendFunc = true;
    bool operator==(const TBlendingParams&) const = default;
};

struct TExtraTexture {
    QByteArray image; // a complete BMP file, empty for none
    std::int32_t unit = 0;
    TVector3 offset{0, 0, 0};
    TVector3 scale{1, 1, 1};
    bool operator==(const TExtraTexture&) const = default;
};

struct TMaterial {
    QString name;
    // The texture's picture as a complete BMP file; empty when the material
    // has no texture.
    QByteArray textureImage;
    TTextureParams texture;
    TFaceProperties front;
    TFaceProperties back;
    std::int32_t blendingMode = bmOpaque;
    TBlendingParams blending;
    std::int32_t faceCulling = fcBufferDefault;
    std::uint8_t options = 0; // TMaterialOption bits
    TVector3 textureOffset{0, 0, 0};
    TVector3 textureScale{1, 1, 1};
    QString secondTexture;
    std::vector<TExtraTexture> extraTextures;

    [[nodiscard]] bool HasTexture() const { return !textureImage.isEmpty(); }
    bool operator==(const TMaterial&) const = default;
};

class TMaterialLibrary {
public:
    static constexpr std::int32_t kArchiveVersion = 3;

    std::vector<TMaterial>& Materials() { return materials_; }
    [[nodiscard]] const std::vector<TMaterial>& Materials() const { return materials_; }
    // The first material of that name, or null.
    [[nodiscard]] const TMaterial* Find(const QString& name) const;
    TMaterial* Find(const QString& name);

    // The archive in memory. Read replaces all materials only when the whole
    // archive is good; on failure the library is unchanged and `error` says why.
    [[nodiscard]] QByteArray Write() const;
    bool Read(const QByteArray& archive, QString& error);

    bool LoadFromFile(const QString& path, QString& error);
    bool SaveToFile(const QString& path, QString& error) const;

    // Room, Enclosure, Microphone, Driver and Layers, all with transparency.
    static TMaterialLibrary Defaults();

    bool operator==(const TMaterialLibrary&) const = default;

private:
    std::vector<TMaterial> materials_;
};

// The material's look on a VTK property: colours, opacity, shininess,
// representation and culling. `back`, when given, gets the back face.
void ApplyMaterial(const TMaterial& material, vtkProperty* property, vtkProperty* back = nullptr);

// A texture picture decoded for display; null for a damaged picture or one
// too large to show safely.
QImage DecodeTextureImage(const QByteArray& bmp);
// An image as a complete BMP file (empty for a null image).
QByteArray EncodeTextureImage(const QImage& image);

} // namespace aurivo
