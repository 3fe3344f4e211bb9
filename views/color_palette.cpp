/*
 * Keeps the program's one colour table and fills it in place, either from the computed spectral
 * map or from a *.map file, and turns the creator's sorted markers into gradient lines, a preview
 * strip and a saved file. Both ways of filling the table scale opacity by the transparency step
 * through ScaledAlpha. ApplyColorMap chooses the source by list index, and ColorFromTable and
 * ColorBarImage read the table afterwards. ColorMapLines and ColorStripImage walk the markers in
 * order, blending each segment from the previous marker's colour, black before the first, to the
 * marker's own.
 */
#include "color_palette.h"

#include "regular_file.h"
#include "safe_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace aurivo {
namespace {

// alpha byte × transparency / 10, rounded; exact in integers up to the halves.
uint8_t ScaledAlpha(int alpha, int transparency) {
    // Clamping keeps the result within 0..alpha, so the byte cannot overflow.
    const int t = std::clamp(transparency, 0, kMaxColorTransparency);
    // 255 at step 9 gives 2295 / 10 = 229.5, which the default rounding mode takes to the even
    // 230.
    return static_cast<uint8_t>(
        std::nearbyint(static_cast<double>(alpha * t) / kMaxColorTransparency));
}

// Reads the integers of a map file the way a text-file integer read does: each
// skips blanks, tabs and line ends before it, and stops at the next of them.
class MapReader {
public:
    explicit MapReader(QFile& file) : file_(file) {}

    // Skips white space; true at the end of the file.
    bool AtEnd() {
        char c = 0;
        // Peeking leaves the first character that is not white space in the file for ReadInt.
        while (file_.peek(&c, 1) == 1) {
            if (!IsSpace(c)) return false;
            file_.getChar(&c);
        }
        return true;
    }

    bool ReadInt(long long& value, QString& error) {
        if (AtEnd()) {
            error = QStringLiteral("unexpected end of file");
            return false;
        }
        QByteArray token;
        char c = 0;
        while (file_.peek(&c, 1) == 1 && !IsSpace(c)) {
            file_.getChar(&c);
            // The whole token is consumed, but only its first 32 bytes are kept for parsing and
            // for the error text.
            if (token.size() < 32) token.append(c);
        }
        bool ok = false;
        value = token.toLongLong(&ok, 10);
        // Parsed in base 10 as a whole token, so text such as "3e2" or "12a" is an error; only
        // values within int32 range pass.
        if (!ok || value < std::numeric_limits<int32_t>::min() ||
            value > std::numeric_limits<int32_t>::max()) {
            error = QStringLiteral("invalid number \"%1\"").arg(QString::fromLatin1(token));
            return false;
        }
        return true;
    }

    // Drops the rest of the line after the fourth number, so anything written there is ignored; at
    // the end of the file it simply stops.
    void SkipLine() {
        char c = 0;
        while (file_.getChar(&c))
            if (c == '\n') return;
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    QFile& file_;
};

} // namespace

ColorTableArray& ColorTable() {
    // Built once, on the first call.
    static ColorTableArray table = [] {
        ColorTableArray t{};
        FillDefaultMap(t, kInitialColorTransparency);
        return t;
    }();
    return table;
}

int SpectrumIntensity(double channel, double falloff) {
    if (channel == 0.0) return 0;
    const double v = channel * falloff;
    // Example: channel 0.5 with falloff 1 gives 0.5^0.8 ≈ 0.574, times 255 ≈ 146.5, rounded to
    // 146.
    if (!(v > 0.0)) return 0; // also NaN: pow of a negative base has no real value
    return static_cast<int>(std::nearbyint(std::pow(std::min(v, 1.0), 0.8) * 255.0));
}

Rgb WavelengthToRGB(double w) {
    // Out of every band (and NaN) before truncating, so the cast stays defined.
    if (!(w >= 380.0 && w < 781.0)) return {0, 0, 0};
    // Bands are chosen by the whole nanometre, so 439.5 still falls in the first band, where w =
    // 400 gives red (440 − 400) / 60 ≈ 0.667 and full blue.
    const int n = static_cast<int>(w);
    double r = 0, g = 0, b = 0;
    if (n <= 439) {
        r = (440.0 - w) / 60.0;
        b = 1;
    } else if (n <= 489) {
        g = (w - 440.0) / 50.0;
        b = 1;
    } else if (n <= 509) {
        g = 1;
        b = (510.0 - w) / 20.0;
    } else if (n <= 579) {
        r = (w - 510.0) / 70.0;
        g = 1;
    } else if (n <= 644) {
        r = 1;
        g = (645.0 - w) / 65.0;
    } else {
        r = 1;
    }
    double f = 1;
    // Dims the ends of the spectrum, from 0.3 at 380 nm to 1 at 420 nm and from 1 at 700 nm down
    // to 0.3 at 780 nm; at 400 nm that gives 0.65.
    if (n <= 419)
        f = 0.3 + 0.7 * (w - 380.0) / 40.0;
    else if (n >= 701)
        f = 0.3 + 0.7 * (780.0 - w) / 80.0;
    return {static_cast<uint8_t>(SpectrumIntensity(r, f)),
            static_cast<uint8_t>(SpectrumIntensity(g, f)),
            static_cast<uint8_t>(SpectrumIntensity(b, f))};
}

Rgb SpectrumColor(double t) {
    if (!(t >= 0.0 && t <= 1.0)) return {0, 0, 0};
    // t = 1 maps to 780 nm, which is still inside the < 781 check, so the last table entry is not
    // black.
    return WavelengthToRGB(380.0 + 400.0 * t);
}

void FillDefaultMap(ColorTableArray& table, int transparency) {
    // The same alpha is used for every entry.
    const uint8_t alpha = ScaledAlpha(255, transparency);
    for (int i = 0; i < 256; ++i) {
        const Rgb c = SpectrumColor(i / 255.0);
        table[static_cast<size_t>(i)] = {c.r, c.g, c.b, alpha};
    }
}

bool LoadColorMap(const QString& path, ColorTableArray& table, QString& error, int transparency) {
    if (const QString why = NotARegularFile(path); !why.isEmpty()) {
        error = QStringLiteral("Cannot open color map %1: %2").arg(path, why);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open color map %1: %2").arg(path, file.errorString());
        return false;
    }
    MapReader reader(file);
    // At most 256 entries are read, so lines after the 256th are ignored.
    for (size_t i = 0; i < table.size(); ++i) {
        // Trailing blank lines end the map rather than adding an empty entry.
        if (reader.AtEnd()) break;
        long long v[4] = {};
        for (long long& value : v) {
            QString why;
            if (!reader.ReadInt(value, why)) {
                // Counts entries from 1; blank lines that AtEnd skipped before an entry are not
                // counted.
                error = QStringLiteral("Color map %1, line %2: %3").arg(path).arg(i + 1).arg(why);
                return false;
            }
        }
        // Modulo 256 as a byte, two's complement for negative numbers.
        auto byte = [](long long x) { return static_cast<uint8_t>(x & 0xFF); };
        // For example 256 becomes 0 and −1 becomes 255; the fourth number is the opacity, which is
        // then scaled.
        table[i] = {byte(v[0]), byte(v[1]), byte(v[2]), ScaledAlpha(byte(v[3]), transparency)};
        reader.SkipLine();
    }
    return true;
}

QStringList ColorMapPaths(const QStringList& folders) {
    QStringList paths;
    QSet<QString> seen;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        // Only readable regular files are listed, sorted by name.
        const QFileInfoList files =
            dir.entryInfoList({QStringLiteral("*.map")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo& info : files) {
            // Duplicates are found by file name alone, so the first folder in the list wins.
            if (seen.contains(info.fileName())) continue;
            seen.insert(info.fileName());
            paths.append(info.absoluteFilePath());
        }
    }
    return paths;
}

QStringList ColorMapNames(const QStringList& folders) {
    QStringList names;
    for (const QString& path : ColorMapPaths(folders)) names.append(QFileInfo(path).fileName());
    return names;
}

bool ApplyColorMap(int index, const QStringList& mapPaths, int transparency, QString& error) {
    // Index 0, a negative index or one past the list all fall back to the computed map, and this
    // branch cannot fail.
    if (index <= 0 || index > mapPaths.size()) {
        FillDefaultMap(ColorTable(), transparency);
        return true;
    }
    return LoadColorMap(mapPaths[index - 1], ColorTable(), error, transparency);
}

bool ColorFromTable(double v, Rgba& colour) {
    // v = 0.5 gives 127.5, which rounds to 128; v = 1.002 gives 255.51, which rounds to 256 and is
    // rejected.
    const double index = std::nearbyint(v * 255.0);
    if (!(index >= 0.0 && index <= 255.0)) return false;
    colour = ColorTable()[static_cast<size_t>(index)];
    return true;
}

QImage ColorBarImage(const ColorTableArray& table) {
    QImage image(39, 255, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int i = 1; i < 256; ++i) {
        const Rgba& c = table[static_cast<size_t>(i)];
        const QRgb rgb = qRgb(c.r, c.g, c.b);
        // A cast is valid because Format_RGB32 stores each pixel as one 32-bit QRgb.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(255 - i));
        std::fill(line, line + image.width(), rgb);
    }
    return image;
}

Rgb BlendColors(const QColor& a, const QColor& b, double t) {
    const QColor ca = a.toRgb();
    const QColor cb = b.toRgb();
    auto mix = [t](int x, int y) {
        // Example: channels 200 and 100 at t = 0.25 give trunc(50) + trunc(75) = 125.
        const double v = std::trunc(x * t) + std::trunc(y * (1.0 - t));
        return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
    };
    return {mix(ca.red(), cb.red()), mix(ca.green(), cb.green()), mix(ca.blue(), cb.blue())};
}

void InsertMarker(std::vector<ColorMarker>& markers, const ColorMarker& marker) {
    // upper_bound puts the new marker after markers with the same position.
    const auto at =
        std::upper_bound(markers.begin(), markers.end(), marker.position,
                         [](int position, const ColorMarker& m) { return position < m.position; });
    markers.insert(at, marker);
}

std::vector<Rgb> ColorMapLines(const std::vector<ColorMarker>& markers) {
    std::vector<Rgb> lines;
    QColor previous(Qt::black);
    int start = 0;
    for (const ColorMarker& marker : markers) {
        const int m = marker.position;
        // A marker at or before the last covered position adds nothing; sorted input reaches this
        // only for shared positions.
        if (m >= start) {
            for (int x = start; x <= m; ++x) {
                // t runs from 1 at the segment's start down to 1 / length at the marker. A first
                // marker at 3 gives four lines with t = 1, 0.75, 0.5 and 0.25, from pure black to
                // three quarters of the marker's colour.
                const double t = static_cast<double>(m - x + 1) / (m - start + 1);
                lines.push_back(BlendColors(previous, marker.color, t));
            }
            start = m + 1;
        }
        // A marker sharing a position adds no line but still starts the next
        // segment, as it does on the strip.
        previous = marker.color;
    }
    return lines;
}

QImage ColorStripImage(const std::vector<ColorMarker>& markers, int width, int height) {
    // Each side is at least 1 pixel.
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    image.fill(Qt::black);
    QColor previous(Qt::black);
    int p = 0;
    for (const ColorMarker& marker : markers) {
        const int m = marker.position;
        if (m >= p) {
            // Columns past the image's width are not drawn.
            for (int x = p; x <= m && x < image.width(); ++x) {
                const double t = static_cast<double>(m - x + 1) / (m - p + 1);
                const Rgb c = BlendColors(previous, marker.color, t);
                const QRgb rgb = qRgb(c.r, c.g, c.b);
                for (int y = 0; y < image.height(); ++y) image.setPixel(x, y, rgb);
            }
            // The next segment starts at this marker's own column and paints over it.
            p = m;
        }
        previous = marker.color;
    }
    return image;
}

bool SaveColorMap(const QString& path, const std::vector<ColorMarker>& markers, QString& error) {
    QByteArray text;
    // The opacity is always written as 255.
    for (const Rgb& c : ColorMapLines(markers))
        text += QByteArray::number(c.r) + ' ' + QByteArray::number(c.g) + ' ' +
                QByteArray::number(c.b) + " 255\r\n";
    // Written aside and renamed, so a failed write never leaves half a map.
    QString reason;
    if (!WriteFileSafely(path, text, reason)) {
        error = QStringLiteral("Cannot write color map %1: %2").arg(path, reason);
        return false;
    }
    return true;
}

} // namespace aurivo
