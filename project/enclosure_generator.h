// Layer lists of the enclosure creator: a flat baffle or a closed box with one
// driver, drawn as a few bitmaps. Without a folder the bitmaps stay in memory
// until the project is saved; with one they are written there at once.
#pragma once

#include "enclosure.h"

#include <cstdint>
#include <filesystem>
#include <string>

class QImage;

namespace aurivo {

// H: height, W: layers in all, X: layers before the driver's layer, Y: height
// of the driver above the bottom (all in cells). Draws "box.bmp" and
// "driver.bmp" (2 x H) and replaces the enclosure's layers; on an error the
// enclosure is as it was.
void GenerateBaffle(TEnclosure& enclosure, int H, int W, int X, int Y);
void GenerateBaffle(TEnclosure& enclosure, const std::filesystem::path& dataFolder, int H, int W,
                    int X, int Y);

// H: height, W: layers in all, D: depth (bitmap width), X: layer offset of the
// driver's layer, Y: height of the driver above the bottom. Draws "wall.bmp",
// "box.bmp" and "driver.bmp" (D x H) and replaces the enclosure's layers; on
// an error the enclosure is as it was.
void GenerateBox(TEnclosure& enclosure, int H, int W, int D, int X, int Y);
void GenerateBox(TEnclosure& enclosure, const std::filesystem::path& dataFolder, int H, int W,
                 int D, int X, int Y);

// The enclosure's outside in cells along the grid's axes: bitmap width (X),
// layers (Y) and bitmap height (Z).
struct EnclosureExtent {
    int64_t x = 0, y = 0, z = 0;
};
EnclosureExtent GeneratedBaffleExtent(int H, int W);
EnclosureExtent GeneratedBoxExtent(int H, int W, int D);
// Why an enclosure of this extent cannot stand in a grid of X x Y x Z cells
// (`what` names it: "The baffle"), or empty.
std::string GridFitProblem(const char* what, EnclosureExtent extent, int32_t X, int32_t Y,
                           int32_t Z);

// Creates the data folder when it is not there; raises aurivo::Error.
void PrepareDataFolder(const std::filesystem::path& dataFolder);
// Writes a layer bitmap as BMP, replacing `file` only once it is complete;
// raises aurivo::Error.
void WriteLayerBitmap(const QImage& image, const std::filesystem::path& file);

} // namespace aurivo
