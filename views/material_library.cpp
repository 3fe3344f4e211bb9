/*
 * Reads and writes a library of named materials as a tagged binary archive, and turns a material
 * into VTK surface settings. Writer builds the archive as items that are a tag byte followed by
 * little-endian data: integers in the narrowest of three widths, strings with a short or long
 * length, and floats as 80-bit extended values. Reader walks the same layout, checking every tag
 * and length and throwing Damaged, which Read turns into an error text while the library keeps its
 * old contents. The version at the head of the archive decides which fields ReadMaterial expects,
 * so fields an older version lacks keep their defaults; Write always writes kArchiveVersion.
 * LoadFromFile and SaveToFile wrap this with file checks and a write-aside save, ApplyMaterial
 * maps the front and back faces onto vtkProperty objects, and the texture helpers convert images
 * to and from BMP bytes.
 */
#include "material_library.h"

#include "regular_file.h"
#include "safe_write.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTextCodec>

#include <vtkProperty.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace aurivo {
namespace {

// Tags of the archive's items.
constexpr std::uint8_t kInt8 = 2;
constexpr std::uint8_t kInt16 = 3;
constexpr std::uint8_t kInt32 = 4;
constexpr std::uint8_t kExtended = 5;
constexpr std::uint8_t kString = 6;
constexpr std::uint8_t kFalse = 8;
constexpr std::uint8_t kTrue = 9;
constexpr std::uint8_t kLongString = 12;

const QString kClassName = QStringLiteral("TMaterialLibrary");

// A file larger than this is not a material library; refusing it keeps a
// stray path from filling memory.
constexpr qint64 kMaxFileSize = qint64{256} * 1024 * 1024;
// Pictures beyond this many pixels are not decoded for display.
constexpr qint64 kMaxPicturePixels = qint64{8192} * 8192;

// ---- 80-bit extended precision <-> double --------------------------------

void PutExtended(QByteArray& out, double value) {
    // Ten bytes result: eight mantissa bytes, then two bytes holding the sign bit and a 15-bit
    // exponent biased by 16383, with the mantissa's leading 1 kept explicitly. Zero leaves both at
    // 0, so -0 differs from +0 only in the sign bit.
    std::uint64_t mantissa = 0;
    std::uint16_t exponent = 0;
    const bool negative = std::signbit(value);
    if (std::isnan(value)) {
        exponent = 0x7FFF;
        mantissa = 0xC000000000000000ULL;
    } else if (std::isinf(value)) {
        exponent = 0x7FFF;
        mantissa = 0x8000000000000000ULL;
    } else if (value != 0) {
        int e = 0;
        const double m = std::frexp(std::fabs(value), &e); // m in [0.5, 1)
        // 53 significant bits fit the 64-bit mantissa exactly.
        mantissa = static_cast<std::uint64_t>(std::ldexp(m, 64));
        // value = m·2^e, and the mantissa's top bit stands for 2^(e-1). For example, 1.0 gives m
        // 0.5 and e 1, so only bit 63 is set and the exponent is 16383. Any double's exponent,
        // subnormals included, lands inside the 15-bit range.
        exponent = static_cast<std::uint16_t>(e - 1 + 16383);
    }
    if (negative) exponent = static_cast<std::uint16_t>(exponent | 0x8000);
    // Mantissa bytes go first, least significant first, and the sign and exponent bytes follow.
    for (int i = 0; i < 8; ++i) out.append(static_cast<char>((mantissa >> (8 * i)) & 0xFF));
    out.append(static_cast<char>(exponent & 0xFF));
    out.append(static_cast<char>(exponent >> 8));
}

double ExtendedToDouble(const unsigned char* p) {
    std::uint64_t mantissa = 0;
    // Byte 7 ends up most significant, which undoes PutExtended's order.
    for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | p[i];
    const int signExp = p[8] | (p[9] << 8);
    const bool negative = (signExp & 0x8000) != 0;
    const int exponent = signExp & 0x7FFF;
    double value = 0;
    if (exponent == 0x7FFF) {
        // With the exponent all ones, shifting out the explicit top bit leaves the fraction. A
        // zero fraction is infinity and anything else is NaN.
        value = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::quiet_NaN();
    } else {
        // The mantissa is an integer with its binary point after bit 63, hence the extra -63. For
        // example, exponent 16383 with only bit 63 set gives 1.0. Bits below double precision are
        // rounded, and exponents beyond the double range come out as 0 or infinity from ldexp.
        value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    }
    return negative ? -value : value;
}

// ---- writing ---------------------------------------------------------------

class Writer {
public:
    void Raw(const void* data, int size) { out_.append(static_cast<const char*>(data), size); }
    void Byte(std::uint8_t b) { out_.append(static_cast<char>(b)); }
    void Le(std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) Byte(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
    }
    // Picks the narrowest signed width that holds v, and Le keeps its low bytes in two's
    // complement. For example, -1 becomes kInt8 FF, and 200 becomes kInt16 C8 00.
    void Integer(std::int32_t v) {
        if (v >= -128 && v <= 127) {
            Byte(kInt8);
            Le(static_cast<std::uint32_t>(v), 1);
        } else if (v >= -32768 && v <= 32767) {
            Byte(kInt16);
            Le(static_cast<std::uint32_t>(v), 2);
        } else {
            Byte(kInt32);
            Le(static_cast<std::uint32_t>(v), 4);
        }
    }
    void Boolean(bool v) { Byte(v ? kTrue : kFalse); }
    // Up to 255 bytes get a one-byte length after kString; longer data gets a four-byte length
    // after kLongString. The bytes follow with no terminator.
    void Bytes(const QByteArray& s) {
        if (s.size() <= 255) {
            Byte(kString);
            Byte(static_cast<std::uint8_t>(s.size()));
        } else {
            Byte(kLongString);
            Le(static_cast<std::uint32_t>(s.size()), 4);
        }
        out_.append(s);
    }
    // Always written as UTF-8; Reader::String copes with files that hold other text.
    void String(const QString& s) { Bytes(s.toUtf8()); }
    void Float(double v) {
        Byte(kExtended);
        PutExtended(out_, v);
    }
    // Raw IEEE float bits with no tag, so only position tells the reader that a float comes next.
    // Colours and vectors are untagged groups of these.
    void Single(float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        Le(bits, 4);
    }
    void Rgb(const TColor4& c) {
        Single(c.r);
        Single(c.g);
        Single(c.b);
    }
    void Rgba(const TColor4& c) {
        Rgb(c);
        Single(c.a);
    }
    void Vector(const TVector3& v) {
        Single(v.x);
        Single(v.y);
        Single(v.z);
    }
    [[nodiscard]] const QByteArray& Data() const { return out_; }

private:
    QByteArray out_;
};

// The order must match ReadFaceColours followed by ReadFaceRest. Shininess is a bare byte, while
// the polygon mode is a tagged integer.
void WriteFace(Writer& w, const TFaceProperties& f) {
    w.Rgb(f.ambient);
    w.Rgba(f.diffuse);
    w.Rgb(f.emission);
    w.Rgb(f.specular);
    w.Byte(f.shininess);
    w.Integer(f.polygonMode);
}

// This order is the archive layout and must stay in step with ReadTexture line for line.
void WriteTexture(Writer& w, const TTextureParams& t) {
    w.Integer(t.border);
    w.Rgba(t.borderColor);
    w.Integer(t.compression);
    w.Integer(t.depthTextureMode);
    w.Rgba(t.envColor);
    w.Integer(t.filteringQuality);
    w.Integer(t.imageAlpha);
    w.Float(t.imageBrightness);
    w.Float(t.imageGamma);
    w.Integer(t.magFilter);
    w.Integer(t.mappingMode);
    w.Rgba(t.mappingS);
    w.Rgba(t.mappingT);
    w.Integer(t.minFilter);
    w.Float(t.normalMapScale);
    w.Integer(t.compareFunc);
    w.Integer(t.compareMode);
    w.Integer(t.textureFormat);
    w.Integer(t.textureMode);
    w.Integer(t.textureWrap);
    w.Integer(t.wrapR);
    w.Integer(t.wrapS);
    w.Integer(t.wrapT);
}

// Always the newest layout. The texture flag decides whether the image bytes and texture
// parameters follow.
void WriteMaterial(Writer& w, const TMaterial& m) {
    w.String(m.name);
    w.Boolean(m.HasTexture());
    if (m.HasTexture()) {
        w.Bytes(m.textureImage);
        WriteTexture(w, m.texture);
    }
    WriteFace(w, m.front);
    WriteFace(w, m.back);
    w.Integer(m.blendingMode);
    // The custom blending block sits behind a flag so the reader knows whether it is present.
    const bool custom = m.blendingMode == bmCustom;
    w.Boolean(custom);
    if (custom) {
        w.Float(m.blending.alphaFuncRef);
        w.Integer(m.blending.alphaFunc);
        w.Integer(m.blending.blendDstFactor);
        w.Integer(m.blending.blendSrcFactor);
        w.Boolean(m.blending.useAlphaFunc);
        w.Boolean(m.blending.useBlendFunc);
    }
    w.Integer(m.faceCulling);
    // The options form a counted block: a count of 1, then the flag byte.
    w.Integer(1);
    w.Byte(m.options);
    w.Vector(m.textureOffset);
    w.Vector(m.textureScale);
    w.String(m.secondTexture);
    // Each extra texture carries a presence flag for its image, then its unit, offset and scale.
    w.Integer(static_cast<std::int32_t>(m.extraTextures.size()));
    for (const TExtraTexture& x : m.extraTextures) {
        w.Boolean(!x.image.isEmpty());
        if (!x.image.isEmpty()) w.Bytes(x.image);
        w.Integer(x.unit);
        w.Vector(x.offset);
        w.Vector(x.scale);
    }
}

// ---- reading ---------------------------------------------------------------

// Thrown inside the reader only; Read turns it into the error text.
struct Damaged {
    // The failure message, carrying the byte offset where reading stopped.
    QString what;
};

// Points into the caller's QByteArray, which must outlive the reader. Every read goes through
// Take, so pos_ never passes size_.
class Reader {
public:
    explicit Reader(const QByteArray& data)
        : p_(reinterpret_cast<const unsigned char*>(data.constData())),
          size_(static_cast<qint64>(data.size())) {}

    // Comparing with size_ - pos_ instead of pos_ + n cannot overflow for a huge n. The returned
    // pointer stays valid only while the data lives.
    const unsigned char* Take(qint64 n) {
        // Lengths come from the file: checked against what is left before
        // anything is allocated for them.
        if (n < 0 || n > size_ - pos_)
            throw Damaged{QStringLiteral("unexpected end of data at byte %1").arg(pos_)};
        const unsigned char* at = p_ + pos_;
        pos_ += n;
        return at;
    }
    std::uint8_t Byte() { return *Take(1); }
    std::uint32_t Le(int bytes) {
        const unsigned char* b = Take(bytes);
        std::uint32_t v = 0;
        // Byte 0 is least significant.
        for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[i];
        return v;
    }
    // The casts sign-extend, so kInt8 followed by FF reads as -1. The error reports the offset of
    // the tag, not of the payload.
    std::int32_t Integer() {
        const qint64 at = pos_;
        switch (Byte()) {
        case kInt8:
            return static_cast<std::int8_t>(Le(1));
        case kInt16:
            return static_cast<std::int16_t>(Le(2));
        case kInt32:
            return static_cast<std::int32_t>(Le(4));
        default:
            throw Damaged{QStringLiteral("integer expected at byte %1").arg(at)};
        }
    }
    bool Boolean() {
        const qint64 at = pos_;
        const std::uint8_t tag = Byte();
        if (tag == kTrue) return true;
        if (tag == kFalse) return false;
        throw Damaged{QStringLiteral("boolean expected at byte %1").arg(at)};
    }
    QByteArray Bytes() {
        const qint64 at = pos_;
        const std::uint8_t tag = Byte();
        qint64 length = 0;
        if (tag == kString)
            length = Byte();
        else if (tag == kLongString)
            length = static_cast<std::int32_t>(Le(4));
        else
            throw Damaged{QStringLiteral("string expected at byte %1").arg(at)};
        const unsigned char* b = Take(length);
        // The int cast is exact, since Take has already bounded length by the data's size.
        return {reinterpret_cast<const char*>(b), static_cast<int>(length)};
    }
    QString String() {
        const QByteArray bytes = Bytes();
        // Older files hold 8-bit Windows text rather than UTF-8.
        QTextCodec::ConverterState state;
        const QString text =
            QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
        return state.invalidChars > 0 ? QString::fromLatin1(bytes) : text;
    }
    double Float() {
        const qint64 at = pos_;
        const std::uint8_t tag = Byte();
        if (tag == kExtended) return ExtendedToDouble(Take(10));
        // A whole number may be stored as an integer item.
        if (tag == kInt8 || tag == kInt16 || tag == kInt32) {
            // Rewinding to the tag lets Integer read and check the item again. For example, kInt8
            // then 05 reads as 5.0.
            pos_ = at;
            return Integer();
        }
        throw Damaged{QStringLiteral("number expected at byte %1").arg(at)};
    }
    // The value is not checked, so NaN or infinity can come through; Unit deals with them before
    // rendering.
    float Single() {
        std::uint32_t bits = Le(4);
        float v = 0;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    void Rgb(TColor4& c) {
        c.r = Single();
        c.g = Single();
        c.b = Single();
    }
    void Rgba(TColor4& c) {
        Rgb(c);
        c.a = Single();
    }
    void Vector(TVector3& v) {
        v.x = Single();
        v.y = Single();
        v.z = Single();
    }
    [[nodiscard]] bool AtEnd() const { return pos_ == size_; }
    [[nodiscard]] qint64 Pos() const { return pos_; }

private:
    const unsigned char* p_;
    qint64 size_;
    qint64 pos_ = 0;
};

// Accepts only 0 through last inclusive; anything else throws with the field's name and the tag's
// offset.
std::int32_t Enumerated(Reader& r, std::int32_t last, const char* what) {
    const qint64 at = r.Pos();
    const std::int32_t v = r.Integer();
    if (v < 0 || v > last)
        throw Damaged{QStringLiteral("%1 %2 out of range at byte %3")
                          .arg(QLatin1String(what))
                          .arg(v)
                          .arg(at)};
    return v;
}

// Split from ReadFaceRest because a version 0 material ends right after the front colours.
void ReadFaceColours(Reader& r, TFaceProperties& f) {
    r.Rgb(f.ambient);
    r.Rgba(f.diffuse);
    r.Rgb(f.emission);
    r.Rgb(f.specular);
}

void ReadFaceRest(Reader& r, TFaceProperties& f) {
    f.shininess = r.Byte();
    f.polygonMode = Enumerated(r, pmPoints, "polygon mode");
}

void ReadTexture(Reader& r, TTextureParams& t) {
    t.border = r.Integer();
    r.Rgba(t.borderColor);
    t.compression = r.Integer();
    t.depthTextureMode = r.Integer();
    r.Rgba(t.envColor);
    t.filteringQuality = r.Integer();
    t.imageAlpha = r.Integer();
    t.imageBrightness = r.Float();
    t.imageGamma = r.Float();
    t.magFilter = r.Integer();
    t.mappingMode = r.Integer();
    r.Rgba(t.mappingS);
    r.Rgba(t.mappingT);
    t.minFilter = r.Integer();
    t.normalMapScale = r.Float();
    t.compareFunc = r.Integer();
    t.compareMode = r.Integer();
    t.textureFormat = r.Integer();
    t.textureMode = r.Integer();
    t.textureWrap = r.Integer();
    t.wrapR = r.Integer();
    t.wrapS = r.Integer();
    t.wrapT = r.Integer();
}

// Rejects only negative counts. A huge count fails later, on the first item that is missing from
// the data.
std::int32_t Count(Reader& r, const char* what) {
    const qint64 at = r.Pos();
    const std::int32_t n = r.Integer();
    if (n < 0)
        throw Damaged{
            QStringLiteral("negative %1 %2 at byte %3").arg(QLatin1String(what)).arg(n).arg(at)};
    return n;
}

// By version: 0 holds the name, the texture image and the front colours. 1 adds the rest of the
// front face, the back face, the blending mode, the options, the texture offset and scale, and the
// second texture. 2 adds the extra textures. 3 adds the texture parameters, the custom blending
// block and face culling.
TMaterial ReadMaterial(Reader& r, std::int32_t version) {
    TMaterial m;
    m.name = r.String();
    if (r.Boolean()) {
        m.textureImage = r.Bytes();
        // Below version 3 the image is read, but its parameters keep their defaults.
        if (version >= 3) ReadTexture(r, m.texture);
    }
    ReadFaceColours(r, m.front);
    if (version < 1) return m;
    ReadFaceRest(r, m.front);
    ReadFaceColours(r, m.back);
    ReadFaceRest(r, m.back);
    m.blendingMode = Enumerated(r, bmCustom, "blending mode");
    if (version >= 3) {
        // The block follows the file's flag, not the blending mode just read.
        if (r.Boolean()) {
            m.blending.alphaFuncRef = r.Float();
            m.blending.alphaFunc = r.Integer();
            m.blending.blendDstFactor = r.Integer();
            m.blending.blendSrcFactor = r.Integer();
            m.blending.useAlphaFunc = r.Boolean();
            m.blending.useBlendFunc = r.Boolean();
        }
        m.faceCulling = Enumerated(r, fcNoCull, "face culling");
    }
    // Counted option bytes: the first holds the flags, any further are skipped.
    const std::int32_t optionBytes = Count(r, "option byte count");
    // Take skips every counted byte. Only two bits of the first byte are kept, and a count of 0
    // leaves the options at 0.
    const unsigned char* options = r.Take(optionBytes);
    m.options = optionBytes > 0 ? static_cast<std::uint8_t>(options[0] & 0x03) : 0;
    r.Vector(m.textureOffset);
    r.Vector(m.textureScale);
    m.secondTexture = r.String();
    if (version >= 2) {
        // No reserve from the count: each item must really be in the data.
        const std::int32_t extra = Count(r, "texture count");
        for (std::int32_t i = 0; i < extra; ++i) {
            TExtraTexture x;
            if (r.Boolean()) x.image = r.Bytes();
            x.unit = r.Integer();
            r.Vector(x.offset);
            r.Vector(x.scale);
            m.extraTextures.push_back(std::move(x));
        }
    }
    return m;
}

// Everything but the name and transparency blending keeps TMaterial's defaults.
TMaterial Transparent(const QString& name) {
    TMaterial m;
    m.name = name;
    m.blendingMode = bmTransparency;
    return m;
}

// NaN and infinities become 0, and the rest is clamped to [0, 1]; for example, 1.5f gives 1.0 and
// -0.2f gives 0.
double Unit(float v) {
    if (!std::isfinite(v)) return 0;
    return std::clamp(static_cast<double>(v), 0.0, 1.0);
}

void ApplyFace(const TFaceProperties& face, std::int32_t blendingMode, vtkProperty* p) {
    // Fixed-function lighting adds emission and the ambient colour times the
    // default scene ambient (0.2); VTK's ambient term is added as is.
    constexpr double kSceneAmbient = 0.2;
    p->SetAmbient(1.0);
    // Ambient is weighted 1, so this colour is the whole term. For the default Microphone's red:
    // 0.141 + 0.2 × 0.2 = 0.181.
    p->SetAmbientColor(std::min(1.0, Unit(face.emission.r) + kSceneAmbient * Unit(face.ambient.r)),
                       std::min(1.0, Unit(face.emission.g) + kSceneAmbient * Unit(face.ambient.g)),
                       std::min(1.0, Unit(face.emission.b) + kSceneAmbient * Unit(face.ambient.b)));
    p->SetDiffuse(1.0);
    p->SetDiffuseColor(Unit(face.diffuse.r), Unit(face.diffuse.g), Unit(face.diffuse.b));
    // Specular lighting is on only if some specular channel is positive.
    const bool shiny = face.specular.r > 0 || face.specular.g > 0 || face.specular.b > 0;
    p->SetSpecular(shiny ? 1.0 : 0.0);
    p->SetSpecularColor(Unit(face.specular.r), Unit(face.specular.g), Unit(face.specular.b));
    // Shininess is clamped to 1..128; for example, 0 gives 1 and 200 gives 128.
    p->SetSpecularPower(std::max<double>(1, std::min<int>(face.shininess, 128)));
    // Alpha tests either draw or drop a fragment: no partial opacity.
    const bool opaque =
        blendingMode == bmOpaque || blendingMode == bmAlphaTest50 || blendingMode == bmAlphaTest100;
    // Other modes use the diffuse alpha; the default Room's faces get an opacity of 0.2.
    p->SetOpacity(opaque ? 1.0 : Unit(face.diffuse.a));
    // pmLines draws a wireframe, pmPoints draws points, and any other mode draws a surface.
    switch (face.polygonMode) {
    case pmLines:
        p->SetRepresentationToWireframe();
        break;
    case pmPoints:
        p->SetRepresentationToPoints();
        break;
    default:
        p->SetRepresentationToSurface();
        break;
    }
}

} // namespace

// Returns the first exact, case-sensitive match, so a later duplicate name is never found. The
// pointer stays valid only until materials_ changes.
const TMaterial* TMaterialLibrary::Find(const QString& name) const {
    for (const TMaterial& m : materials_)
        if (m.name == name) return &m;
    return nullptr;
}

// Shares the const lookup; the cast is sound because this object is non-const here.
TMaterial* TMaterialLibrary::Find(const QString& name) {
    return const_cast<TMaterial*>(std::as_const(*this).Find(name));
}

// Writes the version, the material count, then each material in list order.
QByteArray TMaterialLibrary::Write() const {
    Writer w;
    w.Integer(kArchiveVersion);
    w.Integer(static_cast<std::int32_t>(materials_.size()));
    for (const TMaterial& m : materials_) WriteMaterial(w, m);
    return w.Data();
}

// The list is parsed into a separate vector and moved in only on success, so a failure leaves
// materials_ untouched. Error is set only when false is returned.
bool TMaterialLibrary::Read(const QByteArray& archive, QString& error) {
    try {
        Reader r(archive);
        const std::int32_t version = r.Integer();
        // Only versions 0 through kArchiveVersion are accepted.
        if (version < 0 || version > kArchiveVersion) {
            error = kClassName + QStringLiteral(" : unknown archive version ") +
                    QString::number(version);
            return false;
        }
        const std::int32_t count = Count(r, "material count");
        std::vector<TMaterial> read;
        // As with the extra textures, nothing is reserved from the count, so a huge count ends in
        // Damaged rather than a huge allocation.
        for (std::int32_t i = 0; i < count; ++i) read.push_back(ReadMaterial(r, version));
        materials_ = std::move(read);
        return true;
    } catch (const Damaged& d) {
        error = kClassName + QStringLiteral(" : damaged material library: ") + d.what;
        return false;
    }
}

// Checks in order: a regular file, opening it, the size limit, and then reading. Each failure
// names the path.
bool TMaterialLibrary::LoadFromFile(const QString& path, QString& error) {
    if (const QString why = NotARegularFile(path); !why.isEmpty()) {
        error = QStringLiteral("Cannot open the material library %1: %2").arg(path, why);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error =
            QStringLiteral("Cannot open the material library %1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.size() > kMaxFileSize) {
        error = QStringLiteral("%1 is too large for a material library").arg(path);
        return false;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error =
            QStringLiteral("Cannot read the material library %1: %2").arg(path, file.errorString());
        return false;
    }
    // Read adds its own class prefix to any error.
    return Read(data, error);
}

bool TMaterialLibrary::SaveToFile(const QString& path, QString& error) const {
    // Written aside and renamed, so a failed save keeps the previous library.
    QString reason;
    // The whole archive is built in memory before anything is written.
    if (!WriteFileSafely(path, Write(), reason)) {
        error = QStringLiteral("Cannot write the material library %1: %2").arg(path, reason);
        return false;
    }
    return true;
}

// Five materials in fixed order: Room, Enclosure, Microphone, Driver and Layers. The last two keep
// the defaults apart from transparency blending. Room's front face is drawn as lines, with no
// culling.
TMaterialLibrary TMaterialLibrary::Defaults() {
    TMaterialLibrary library;
    TMaterial room = Transparent(QStringLiteral("Room"));
    room.front.diffuse = {0.8f, 0.8f, 0.8f, 0.2f};
    room.back.diffuse = {0.8f, 0.8f, 0.8f, 0.2f};
    room.front.polygonMode = pmLines;
    room.faceCulling = fcNoCull;
    TMaterial enclosure = Transparent(QStringLiteral("Enclosure"));
    enclosure.front.diffuse = {0.831f, 0.808f, 0.467f, 0.802f};
    TMaterial microphone = Transparent(QStringLiteral("Microphone"));
    microphone.front.ambient = {0.2f, 0.184f, 0.2f, 1};
    microphone.front.diffuse = {0.937f, 0.549f, 0.063f, 1};
    microphone.front.emission = {0.141f, 0.078f, 0, 1};
    library.materials_ = {room, enclosure, microphone, Transparent(QStringLiteral("Driver")),
                          Transparent(QStringLiteral("Layers"))};
    return library;
}

// A null property changes nothing. back is optional and gets the back face under the same blending
// mode; culling is set only on property.
void ApplyMaterial(const TMaterial& material, vtkProperty* property, vtkProperty* back) {
    if (property == nullptr) return;
    ApplyFace(material.front, material.blendingMode, property);
    // Buffer default is the 3D kit's default: back faces culled.
    property->SetBackfaceCulling(material.faceCulling != fcNoCull);
    property->SetFrontfaceCulling(false);
    // The moNoLighting bit turns lighting off on both properties.
    property->SetLighting((material.options & moNoLighting) == 0);
    if (back != nullptr) {
        ApplyFace(material.back, material.blendingMode, back);
        back->SetLighting((material.options & moNoLighting) == 0);
    }
}

// Empty data, an invalid declared size or an oversized picture all give a null image, as does a
// failed read. The format is sensed from the data itself.
QImage DecodeTextureImage(const QByteArray& bmp) {
    if (bmp.isEmpty()) return {};
    QBuffer buffer;
    buffer.setData(bmp);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The declared size comes from the file: checked before decoding.
    const QSize size = reader.size();
    // The pixel count is computed in 64 bits. For example, 8192×8192 passes and 8193×8192 is
    // refused.
    if (!size.isValid() || qint64{size.width()} * size.height() > kMaxPicturePixels) return {};
    return reader.read();
}

// A null image gives empty bytes; anything else is saved as BMP.
QByteArray EncodeTextureImage(const QImage& image) {
    if (image.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

} // namespace aurivo
