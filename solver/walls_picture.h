// Diagnostic picture of the walls: the x1-x3 slice through the diaphragm
// centre as an 8-bit grey bitmap.
#pragma once

#include "grid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

// Where the picture goes: $TARVO_WALLS_BMP, else walls.bmp in the user's cache
// folder for this program (created owner-only). Empty when there is none.
std::string WallsPicturePath();

// The bitmap file's bytes: 0 wall, 127 air, 255 the diaphragm centre.
std::vector<uint8_t> WallsPicture(const Grid& g, const uint8_t* walls, int32_t x1, int32_t x2,
                                  int32_t x3);

// Writes the picture; failures are silent, the run goes on.
void WriteWallsPicture(const Grid& g, const uint8_t* walls, int32_t x1, int32_t x2, int32_t x3);

} // namespace tarvo
