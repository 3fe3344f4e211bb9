// Enclosure layers from a surface model: the model's wall volume (or a shell
// of a given thickness around its surface) in cells of the project's size,
// written as layer bitmaps with the driver marker at a point of the model.
//
// Axes: model x runs across the layers, model y across a bitmap's columns
// (column 0 at the smallest y) and model z up its rows (row 0 at the top), so
// a box of W x D x H cells gives the layers the Box generator makes for W, D
// and H, and a driver on its face y = min sits in column 0 as there.
#pragma once

#include "mesh_file.h"

#include <QImage>
#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace aurivo {

class TEnclosure;

struct VoxelOptions {
    double cellSize = 0.01; // m, the project's GridSize
    double scale = 1;       // model units times scale give metres
    // 0: the model is the wall volume and must be closed. N > 0: the wall is
    // N cells thick, inward from a closed surface, or around an open one.
    int thickness = 0;
    std::array<double, 3> driver{}; // model units, before the scale
    // The driver's radius (cm, as the project keeps it). Its disc lies across
    // y through the driver and the solver needs it on a wall one cell thick:
    // wall under the whole disc, air on both sides. 0: not checked.
    float driverRadiusCm = 0;
    // The project's grid: the model must fit in it (columns along X, layers
    // along Y, rows along Z).
    int32_t gridX = 0, gridY = 0, gridZ = 0;
};

struct VoxelLayers {
    int columns = 0, rows = 0;
    std::vector<QImage> images; // distinct bitmaps, the driver's one with its red pixel
    struct Run {
        int image;
        int count;
    };
    std::vector<Run> runs;           // the layers in order, as runs of one bitmap
    std::array<int, 3> driverCell{}; // layer, column, row
};

// All checks come first: raises aurivo::Error for an open model without a
// thickness, a model larger than the grid or than layer bitmaps may be, a
// model that gives no wall, a driver point outside the wall, and a driver
// disc that does not lie on a wall one cell thick (with the disc's and the
// face's sizes and what to change).
VoxelLayers VoxelizeMesh(const Mesh& mesh, const VoxelOptions& options);

// Replaces the enclosure's layers by the bitmaps, named "<stem>-N.bmp" and
// kept in memory until the project is saved; on an error the enclosure is as
// it was.
void SetVoxelLayers(TEnclosure& enclosure, const VoxelLayers& layers,
                    const std::string& stem = "model");
// The same with the bitmaps written into the data folder at once.
void WriteVoxelLayers(TEnclosure& enclosure, const std::filesystem::path& dataFolder,
                      const VoxelLayers& layers, const std::string& stem = "model");

} // namespace aurivo
