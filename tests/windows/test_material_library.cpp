// The material library archive: exact bytes of what is written, older
// versions, damaged and hostile files, and the mapping onto VTK properties.
#include "material_library.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vtkNew.h>
#include <vtkProperty.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace aurivo {
namespace {

// Builds expected archive bytes item by item, independently of the writer.
struct Bytes {
    // data collects the expected archive, one item after another.
    QByteArray data;
    Bytes& raw(std::initializer_list<int> bytes) {
        // Only the low byte of each int is appended, so tags and small values are passed as 0–255
        // or as negative int8 values.
        for (int b : bytes) data.append(static_cast<char>(b));
        return *this;
    }
    Bytes& f(std::initializer_list<float> values) {
        for (float v : values) {
            char b[4];
            // Each float is copied as its four bytes in the host's memory order.
            std::memcpy(b, &v, 4);
            data.append(b, 4);
        }
        return *this;
    }
    Bytes& str(const QByteArray& s) {
        // Tag 6 takes a single length byte, so str only suits strings shorter than 256 bytes.
        // Longer ones use tag 0c, tested below.
        raw({6, static_cast<int>(s.size())});
        data.append(s);
        return *this;
    }
    Bytes& face(TColor4 ambient, TColor4 diffuse, TColor4 emission, int polygonMode) {
        // The colours take 3 + 4 + 3 + 3 = 13 floats, which is 52 bytes. This is the offset used
        // for badEnum below.
        f({ambient.r, ambient.g, ambient.b});
        f({diffuse.r, diffuse.g, diffuse.b, diffuse.a});
        f({emission.r, emission.g, emission.b});
        f({0, 0, 0});                    // specular
        return raw({0, 2, polygonMode}); // shininess 0, integer polygon mode
    }
};

// Default colours shared by most materials. The back face of every default material uses kAmbient
// and black emission.
const TColor4 kAmbient{0.2f, 0.2f, 0.2f, 1};
const TColor4 kDiffuse{0.8f, 0.8f, 0.8f, 1};
const TColor4 kBlack{0, 0, 0, 1};

// One default-shaped material as written: transparency, no texture.
QByteArray DefaultMaterialBytes(const char* name, TColor4 frontAmbient, TColor4 frontDiffuse,
                                TColor4 frontEmission, int frontMode, TColor4 backDiffuse,
                                int culling) {
    Bytes b;
    // Byte 8 after the name is the false flag meaning no texture picture. In version 0, 9 is the
    // true flag and is followed by a picture.
    b.str(name).raw({8});
    b.face(frontAmbient, frontDiffuse, frontEmission, frontMode);
    b.face(kAmbient, backDiffuse, kBlack, 0);
    b.raw({2, 1});           // blending mode bmTransparency
    b.raw({8});              // no custom blending
    b.raw({2, culling});     // face culling
    b.raw({2, 1, 0});        // one option byte, no options
    b.f({0, 0, 0, 1, 1, 1}); // texture offset and scale
    b.raw({6, 0});           // no second texture
    b.raw({2, 0});           // no extra textures
    return b.data;
}

TEST(MaterialLibrary, DefaultsWriteTheExpectedBytes) {
    Bytes expected;
    // Both values are tagged int8 items: tag 2 then a byte.
    expected.raw({2, 3, 2, 5}); // version 3, five materials
    const TColor4 roomDiffuse{0.8f, 0.8f, 0.8f, 0.2f};
    // Room differs from the other materials: its front polygon mode is 1, its face culling is 2,
    // and its back diffuse has the same 0.2 alpha.
    expected.data += DefaultMaterialBytes("Room", kAmbient, roomDiffuse, kBlack, 1, roomDiffuse, 2);
    expected.data += DefaultMaterialBytes("Enclosure", kAmbient, {0.831f, 0.808f, 0.467f, 0.802f},
                                          kBlack, 0, kDiffuse, 0);
    expected.data +=
        DefaultMaterialBytes("Microphone", {0.2f, 0.184f, 0.2f, 1}, {0.937f, 0.549f, 0.063f, 1},
                             {0.141f, 0.078f, 0, 1}, 0, kDiffuse, 0);
    expected.data += DefaultMaterialBytes("Driver", kAmbient, kDiffuse, kBlack, 0, kDiffuse, 0);
    expected.data += DefaultMaterialBytes("Layers", kAmbient, kDiffuse, kBlack, 0, kDiffuse, 0);
    // Comparing hex strings makes a failure show which bytes differ.
    EXPECT_EQ(TMaterialLibrary::Defaults().Write().toHex(), expected.data.toHex());
}

TEST(MaterialLibrary, StringsAndIntegersTakeTheShortestTag) {
    struct Case {
        int nameLength;
        QByteArray prefix;
    };
    for (const Case& c :
         {Case{255, QByteArray::fromHex("06ff")}, Case{256, QByteArray::fromHex("0c00010000")},
          Case{70000, QByteArray::fromHex("0c70110100")}}) {
        TMaterialLibrary library;
        library.Materials().push_back({});
        library.Materials()[0].name = QString(c.nameLength, QLatin1Char('x'));
        const QByteArray bytes = library.Write();
        // Offset 4 skips the header 02 03 02 01: version 3 and one material.
        EXPECT_EQ(bytes.mid(4, c.prefix.size()).toHex(), c.prefix.toHex()) << c.nameLength;
        TMaterialLibrary back;
        QString error;
        ASSERT_TRUE(back.Read(bytes, error)) << error.toStdString();
        EXPECT_EQ(back.Materials()[0].name.size(), c.nameLength);
    }
    // Integers: int8, int16 and int32 items at their range limits.
    struct IntCase {
        std::int32_t value;
        QByteArray bytes;
    };
    for (const IntCase& c :
         {IntCase{-128, QByteArray::fromHex("0280")}, IntCase{127, QByteArray::fromHex("027f")},
          IntCase{128, QByteArray::fromHex("038000")},
          IntCase{-32769, QByteArray::fromHex("04ff7fffff")}}) {
        TMaterialLibrary library;
        library.Materials().push_back({});
        library.Materials()[0].extraTextures.push_back({});
        library.Materials()[0].extraTextures[0].unit = c.value;
        const QByteArray bytes = library.Write();
        // The unit follows the extra texture's false image flag.
        const int at = bytes.size() - 24 - c.bytes.size();
        EXPECT_EQ(bytes.mid(at, c.bytes.size()).toHex(), c.bytes.toHex()) << c.value;
    }
}

// A material using every field, with values away from the defaults.
TMaterial RichMaterial() {
    TMaterial m;
    m.name = QStringLiteral("Grille µ");
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // EncodeTextureImage output is stored as it comes. The later test shows it begins with "BM".
    m.textureImage = EncodeTextureImage(picture);
    m.texture.border = 1;
    m.texture.borderColor = {0.1f, 0.2f, 0.3f, 0.4f};
    m.texture.imageBrightness = 1.5;
    m.texture.imageGamma = -0.25;
    m.texture.normalMapScale = 1e-5;
    m.texture.minFilter = 2;
    m.texture.wrapT = 7;
    m.front.specular = {1, 0.5f, 0.25f, 1};
    m.front.shininess = 128;
    m.back.polygonMode = pmPoints;
    m.back.diffuse = {0, 0, 1, 0.5f};
    m.blendingMode = bmCustom;
    m.blending = {0.5, 7, 1000, -1, true, false};
    m.faceCulling = fcCull;
    m.options = moIgnoreFog | moNoLighting;
    m.textureOffset = {1, 2, 3};
    m.textureScale = {4, 5, 6};
    m.secondTexture = QStringLiteral("Room");
    // The second extra texture has no picture and unit 300000, which needs an int32 item.
    m.extraTextures = {{m.textureImage, 1, {0.5f, 0, 0}, {2, 2, 2}}, {{}, 300000, {}, {1, 1, 1}}};
    return m;
}

TEST(MaterialLibrary, EveryFieldRoundTripsByteExactly) {
    TMaterialLibrary library = TMaterialLibrary::Defaults();
    library.Materials().push_back(RichMaterial());
    const QByteArray bytes = library.Write();
    TMaterialLibrary back;
    QString error;
    ASSERT_TRUE(back.Read(bytes, error)) << error.toStdString();
    // Reading back yields an equal library, and writing it again gives identical bytes, so no
    // field is lost or changed on the way.
    EXPECT_TRUE(back == library);
    EXPECT_EQ(back.Write(), bytes);
    ASSERT_NE(back.Find(QStringLiteral("Grille µ")), nullptr);
    EXPECT_FALSE(DecodeTextureImage(back.Find(QStringLiteral("Grille µ"))->textureImage).isNull());

    // Extended floats: 1.0 is mantissa 0x8000000000000000 with exponent 0x3FFF.
    TMaterialLibrary one;
    one.Materials().push_back({});
    one.Materials()[0].blendingMode = bmCustom;
    one.Materials()[0].blending.alphaFuncRef = 1.0;
    // The search ends with tag 05 and ten bytes: mantissa 00…80 and exponent ff 3f, both
    // little-endian. Before them is 09, the same true flag that marks a texture picture.
    EXPECT_TRUE(one.Write().contains(QByteArray::fromHex("090500000000000000"
                                                         "80ff3f")));
}

TEST(MaterialLibrary, FilesRoundTripAndReportFailures) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("material.m3d"));
    QString error;
    ASSERT_TRUE(TMaterialLibrary::Defaults().SaveToFile(path, error)) << error.toStdString();
    TMaterialLibrary loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path, error)) << error.toStdString();
    EXPECT_TRUE(loaded == TMaterialLibrary::Defaults());
    // A missing file fails and fills error.
    EXPECT_FALSE(loaded.LoadFromFile(dir.filePath(QStringLiteral("none.m3d")), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(loaded.SaveToFile(dir.filePath(QStringLiteral("no/such/folder/m.m3d")), error));
    // Neither the failed load nor the failed save changed the library.
    EXPECT_TRUE(loaded == TMaterialLibrary::Defaults());
}

TEST(MaterialLibrary, OlderVersionsLeaveMissingFieldsAtDefaults) {
    const TColor4 red{1, 0, 0, 1};
    // Version 1: faces, blending, options, offset, scale, second texture; no
    // custom blending, face culling, texture block or extra textures.
    Bytes v1;
    // Header: version 1, one material. Then the name "Old" and the false texture flag.
    v1.raw({2, 1, 2, 1}).str("Old").raw({8});
    // Front mode 1 reads back as pmLines, back mode 2 as pmPoints.
    v1.face(kAmbient, red, kBlack, 1);
    v1.face(kAmbient, red, kBlack, 2);
    v1.raw({2, 6});    // bmCustom, but no parameters in version 1
    // One option byte with value 1, read as moIgnoreFog.
    v1.raw({2, 1, 1}); // ignore fog
    // Offset 1,1,1, scale 2,2,2, then the second texture's name.
    v1.f({1, 1, 1, 2, 2, 2}).str("Other");
    // Version 0: name, texture flag and picture, front colours only.
    Bytes v0;
    // Version 0, one material, then the true flag 9 followed by a two-byte picture string.
    v0.raw({2, 0, 2, 1}).str("Oldest").raw({9}).str("BM");
    v0.f({0.1f, 0.2f, 0.3f}).f({0.4f, 0.5f, 0.6f, 0.7f}).f({0, 0, 0}).f({0, 0, 0});

    TMaterialLibrary library;
    QString error;
    ASSERT_TRUE(library.Read(v1.data, error)) << error.toStdString();
    ASSERT_EQ(library.Materials().size(), 1u);
    const TMaterial& m = library.Materials()[0];
    const TMaterial defaults;
    EXPECT_EQ(m.front.diffuse, red);
    EXPECT_EQ(m.front.polygonMode, pmLines);
    EXPECT_EQ(m.back.polygonMode, pmPoints);
    EXPECT_EQ(m.blendingMode, bmCustom);
    EXPECT_EQ(m.options, moIgnoreFog);
    EXPECT_EQ(m.textureScale, (TVector3{2, 2, 2}));
    EXPECT_EQ(m.secondTexture, QStringLiteral("Other"));
    EXPECT_EQ(m.blending, defaults.blending);
    EXPECT_EQ(m.faceCulling, defaults.faceCulling);
    EXPECT_EQ(m.texture, defaults.texture);
    EXPECT_TRUE(m.extraTextures.empty());

    // Reading into the same library replaces what it held: element 0 is now the version-0
    // material.
    ASSERT_TRUE(library.Read(v0.data, error)) << error.toStdString();
    const TMaterial& o = library.Materials()[0];
    EXPECT_EQ(o.name, QStringLiteral("Oldest"));
    EXPECT_EQ(o.textureImage, QByteArray("BM"));
    EXPECT_EQ(o.front.diffuse, (TColor4{0.4f, 0.5f, 0.6f, 0.7f}));
    EXPECT_EQ(o.back, defaults.back);
    EXPECT_EQ(o.blendingMode, defaults.blendingMode);
}

TEST(MaterialLibrary, BadArchivesFailCleanlyAndKeepTheLibrary) {
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* error; // expected text, or null for any damage message
    };
    const QByteArray good = TMaterialLibrary::Defaults().Write();
    QByteArray badEnum = good;
    // Offset 65 = 4 header bytes + 6 for the "Room" string item + 1 flag + 52 colour bytes +
    // shininess byte + int8 tag. The value 3 there must be refused.
    badEnum[4 + 6 + 1 + 52 + 2] =
        3; // Room's front polygon mode: past name, flag, colours, shininess, tag
    // Only unknown versions have an exact message. 02ff is -1 as int8. Every other case only needs
    // the "damaged" prefix.
    const Case cases[] = {
        {"version 4", QByteArray::fromHex("020402"),
         "TMaterialLibrary : unknown archive version 4"},
        {"version -1", QByteArray::fromHex("02ff02"),
         "TMaterialLibrary : unknown archive version -1"},
        {"empty", {}, nullptr},
        {"not an integer", QByteArray::fromHex("0603"), nullptr},
        {"negative count",
         QByteArray::fromHex("0203"
                             "02ff"),
         nullptr},
        {"huge count",
         QByteArray::fromHex("0203"
                             "04ffffff7f") +
             good.mid(4),
         nullptr},
        {"hostile string length",
         QByteArray::fromHex("0203"
                             "0201"
                             "0cffffff7f"
                             "41"),
         nullptr},
        {"negative string length",
         QByteArray::fromHex("0203"
                             "0201"
                             "0c00000080"),
         nullptr},
        {"enum out of range", badEnum, nullptr},
    };
    // Each case starts from the defaults, so the last check proves a failed Read leaves the
    // library untouched.
    for (const Case& c : cases) {
        TMaterialLibrary library = TMaterialLibrary::Defaults();
        QString error;
        EXPECT_FALSE(library.Read(c.bytes, error)) << c.what;
        if (c.error != nullptr)
            EXPECT_EQ(error.toStdString(), c.error) << c.what;
        else
            EXPECT_TRUE(error.startsWith(QStringLiteral("TMaterialLibrary : damaged"))) << c.what;
        EXPECT_TRUE(library == TMaterialLibrary::Defaults()) << c.what;
    }
    // Every truncation of a rich archive fails without a crash.
    TMaterialLibrary rich;
    rich.Materials().push_back(RichMaterial());
    const QByteArray full = rich.Write();
    // Every prefix shorter than the whole archive fails, down to the empty one.
    for (int n = 0; n < full.size(); ++n) {
        TMaterialLibrary library;
        QString error;
        EXPECT_FALSE(library.Read(full.left(n), error)) << n;
    }
}

TEST(MaterialLibrary, AppliesToVtkProperties) {
    const TMaterialLibrary defaults = TMaterialLibrary::Defaults();
    vtkNew<vtkProperty> front;
    vtkNew<vtkProperty> back;

    // Room's front mode 1 maps to wireframe. Its face culling does not switch on backface culling,
    // and both faces take opacity from the 0.2 diffuse alpha.
    ApplyMaterial(*defaults.Find(QStringLiteral("Room")), front, back);
    EXPECT_EQ(front->GetRepresentation(), VTK_WIREFRAME);
    EXPECT_EQ(back->GetRepresentation(), VTK_SURFACE);
    EXPECT_FALSE(front->GetBackfaceCulling());
    EXPECT_NEAR(front->GetOpacity(), 0.2, 1e-6);
    EXPECT_NEAR(back->GetOpacity(), 0.2, 1e-6);

    // Emission and a fifth of the ambient colour make VTK's ambient colour.
    ApplyMaterial(*defaults.Find(QStringLiteral("Microphone")), front);
    double c[3];
    front->GetAmbientColor(c);
    // Worked: 0.141 + 0.2 × 0.2 = 0.181 for red, and 0.078 + 0.2 × 0.184 = 0.1148 for green.
    EXPECT_NEAR(c[0], 0.141 + 0.2 * 0.2, 1e-6);
    EXPECT_NEAR(c[1], 0.078 + 0.2 * 0.184, 1e-6);
    front->GetDiffuseColor(c);
    EXPECT_NEAR(c[0], 0.937, 1e-6);
    EXPECT_DOUBLE_EQ(front->GetOpacity(), 1.0);
    EXPECT_EQ(front->GetRepresentation(), VTK_SURFACE);
    EXPECT_TRUE(front->GetBackfaceCulling()); // the kit's buffer default culls

    struct Case {
        std::int32_t blending;
        double opacity;
    };
    // Opacity follows the diffuse alpha only for bmTransparency and bmModulate. Opaque and
    // alpha-test blending stay at 1.
    for (const Case& k : {Case{bmOpaque, 1}, Case{bmTransparency, 0.3}, Case{bmAlphaTest50, 1},
                          Case{bmModulate, 0.3}}) {
        TMaterial m;
        m.front.diffuse.a = 0.3f;
        m.blendingMode = k.blending;
        ApplyMaterial(m, front);
        EXPECT_NEAR(front->GetOpacity(), k.opacity, 1e-6) << k.blending;
    }

    // Shininess, points, no lighting, and colours a file could hold but a
    // property must not.
    TMaterial m;
    m.front.specular = {1, 1, 1, 1};
    // Shininess 200 is limited to a specular power of 128, and the white specular colour gives
    // specular 1.
    m.front.shininess = 200;
    m.front.polygonMode = pmPoints;
    // Colours are limited to 0–1: NaN becomes 0, 7 becomes 1, and -1 becomes 0.
    m.front.diffuse = {std::numeric_limits<float>::quiet_NaN(), 7, -1, 1};
    m.options = moNoLighting;
    ApplyMaterial(m, front);
    EXPECT_EQ(front->GetRepresentation(), VTK_POINTS);
    EXPECT_DOUBLE_EQ(front->GetSpecular(), 1.0);
    EXPECT_DOUBLE_EQ(front->GetSpecularPower(), 128.0);
    EXPECT_FALSE(front->GetLighting());
    front->GetDiffuseColor(c);
    EXPECT_EQ(c[0], 0.0);
    EXPECT_EQ(c[1], 1.0);
    EXPECT_EQ(c[2], 0.0);
    // A null property is ignored without a crash.
    ApplyMaterial(m, nullptr); // no property: nothing to do
}

TEST(MaterialLibrary, TexturePicturesDecodeOnlyWhenSafe) {
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QByteArray bmp = EncodeTextureImage(picture);
    ASSERT_TRUE(bmp.startsWith("BM"));
    EXPECT_EQ(DecodeTextureImage(bmp).size(), QSize(4, 4));
    // A valid signature followed by junk decodes to a null image.
    EXPECT_TRUE(DecodeTextureImage(QByteArray("BMgarbage")).isNull());
    // A header that declares 100000 x 100000 pixels is not decoded.
    QByteArray huge = bmp;
    const QByteArray side = QByteArray::fromHex("a0860100"); // 100000, little-endian
    // In the BMP header, width and height are 32-bit little-endian fields at offsets 18 and 22.
    huge.replace(18, 4, side);
    huge.replace(22, 4, side);
    // The declared 10^10 pixels are refused instead of allocated.
    EXPECT_TRUE(DecodeTextureImage(huge).isNull());
}

} // namespace
} // namespace aurivo
