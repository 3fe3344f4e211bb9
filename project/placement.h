// Placing the grid, the driver and the microphone: the project window's
// Optimize and Auto as plain model operations.
#pragma once

#include "tarvo_project.h"

namespace aurivo {

// Margin of air around an enclosure, in cells.
inline constexpr int32_t kPlacementMargin = 30;

// Fits the grid around the project's enclosure (rescanned first), with 100
// extra cells in front of it, and puts the driver on the enclosure's marker and
// the microphone in front.
void OptimizeForEnclosure(TTarvoProject& project);

// Puts the driver at two thirds along x1 in the middle of the other two axes,
// and the microphone 100 cells in front of it (or at cell 10 along x1).
void AutoPlace(TTarvoProject& project);

// The sample project: a 70 x 60 x 50 grid with the sample driver and job, its
// 29 x 29 baffle kept as enclosure layers (so that it is stamped again at
// every run; their bitmaps reach the data folder when the project is saved),
// and the driver completed through the solver.
void MakeSampleProject(TTarvoProject& project, TTarvoClass& controller);

} // namespace aurivo
