// The walls of the room: a reflection factor per face of the grid, in the
// solver's order (x1 low, x1 high, x2 low, x2 high, x3 low, x3 high), 0 for an
// absorbing face (the default), 1 for a rigid one.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace aurivo {

using FaceWalls = std::array<float, 6>;

// Elements of the project section, in the face order; absent means 0.
inline constexpr std::array<const char*, 6> kFaceElements = {"FaceXmin", "FaceXmax", "FaceYmin",
                                                             "FaceYmax", "FaceZmin", "FaceZmax"};

// True when every face absorbs, as in projects without walls.
bool AllAbsorbing(const FaceWalls& faces);

// "R" when all six are equal, else "R1,R2,R3,R4,R5,R6", as the project file
// writes each value.
std::string FormatFaces(const FaceWalls& faces);

// One number for all faces or six in the face order, separated by commas,
// each from 0 to 1. Empty on success, else why the text was refused (the
// faces unchanged).
std::string ParseFaces(std::string_view text, FaceWalls& faces);

} // namespace aurivo
