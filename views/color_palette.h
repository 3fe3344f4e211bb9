// Colour maps: the program-wide colour table, the built-in spectral map
// "Default", the *.map files and the creator's gradient arithmetic.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace aurivo {

struct Rgba {
    uint8_t r, g, b, a;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct Rgb {
    uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

using ColorTableArray = std::array<Rgba, 256>;

// Name of list entry 0, the map computed from the visible spectrum.
inline constexpr const char* kDefaultColorMapName = "Default";
// The transparency slider's range and start position (alpha = position / 10).
inline constexpr int kMaxColorTransparency = 10;
inline constexpr int kInitialColorTransparency = 9;

// The one colour table of the program, read by every 3D view. Filled with
// "Default" at the initial transparency at first use. Main thread only.
ColorTableArray& ColorTable();

// Spectral colours.
Rgb WavelengthToRGB(double wavelength_nm);
Rgb SpectrumColor(double t); // black outside [0, 1] and for NaN
int SpectrumIntensity(double channel, double falloff);

// "Default": entry i is SpectrumColor(i / 255); alpha = 255 × transparency / 10.
void FillDefaultMap(ColorTableArray& table, int transparency = kMaxColorTransparency);

// Reads a *.map file into `table`. Entries the file does not reach keep their
// values; on an error the entries read so far stay, `error` says what went
// wrong and the result is false. Opacity bytes are scaled by transparency / 10.
bool LoadColorMap(const QString& path, ColorTableArray& table, QString& error,
                  int transparency = kMaxColorTransparency);

// Full paths of the *.map files in `folders` (searched in order; a name found in
// an earlier folder hides the same name later), sorted by name within a folder.
QStringList ColorMapPaths(const QStringList& folders);
// The file names (with extension) of ColorMapPaths, in the same order.
QStringList ColorMapNames(const QStringList& folders);

// Loads list entry `index` (0 = "Default", k ≥ 1 = mapPaths[k − 1]) into
// ColorTable(). False with `error` set when the file cannot be read.
bool ApplyColorMap(int index, const QStringList& mapPaths, int transparency, QString& error);

// Entry Round(v × 255) (halves to even) of ColorTable() into `colour`; an index
// outside 0..255 (or NaN) leaves `colour` as it is and returns false.
bool ColorFromTable(double v, Rgba& colour);

// The colour bar's picture: 39 × 255, entry i as row 255 − i (entry 0 falls
// outside), alpha not shown.
QImage ColorBarImage(const ColorTableArray& table);

// The creator's gradient.
struct ColorMarker {
    int position = 0; // 0..255 on the strip
    QColor color;
};
// Per channel Trunc(a × t) + Trunc(b × (1 − t)).
Rgb BlendColors(const QColor& a, const QColor& b, double t);
// Inserts `marker` keeping the list sorted by position (after equal positions).
void InsertMarker(std::vector<ColorMarker>& markers, const ColorMarker& marker);
// The file lines the creator writes for `markers` (position of the last marker
// + 1 lines; markers sharing a position contribute once).
std::vector<Rgb> ColorMapLines(const std::vector<ColorMarker>& markers);
// The creator's strip, `width` × `height` pixels.
QImage ColorStripImage(const std::vector<ColorMarker>& markers, int width = 255, int height = 28);
// Writes the map of `markers` ("r g b 255" CR LF per line). False with `error`
// set when the file cannot be written.
bool SaveColorMap(const QString& path, const std::vector<ColorMarker>& markers, QString& error);

} // namespace aurivo
