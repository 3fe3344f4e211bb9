// Layer lists of the enclosure creator: a flat baffle or a closed box with one
// driver, drawn as a few bitmaps saved into the project's data folder.
#pragma once

#include "enclosure.h"

#include <filesystem>

class QImage;

namespace aurivo {

// H: height, W: layers in all, X: layers before the driver's layer, Y: height
// of the driver above the bottom (all in cells). Writes "box.bmp" and
// "driver.bmp" (2 x H) and replaces the enclosure's layers.
void GenerateBaffle(TEnclosure& enclosure, const std::filesystem::path& dataFolder, int H, int W,
                    int X, int Y);

// H: height, W: layers in all, D: depth (bitmap width), X: layer offset of the
// driver's layer, Y: height of the driver above the bottom. Writes "wall.bmp",
// "box.bmp" and "driver.bmp" (D x H) and replaces the enclosure's layers.
void GenerateBox(TEnclosure& enclosure, const std::filesystem::path& dataFolder, int H, int W,
                 int D, int X, int Y);

// Creates the data folder when it is not there; raises aurivo::Error.
void PrepareDataFolder(const std::filesystem::path& dataFolder);
// Writes a layer bitmap as BMP, replacing `file` only once it is complete;
// raises aurivo::Error.
void WriteLayerBitmap(const QImage& image, const std::filesystem::path& file);

} // namespace aurivo
