/*
 * Computes the grid size and the driver and microphone cells of a project, either around its
 * enclosure or from the grid alone, and builds the sample project from these.
 */
#include "placement.h"

#include "enclosure_generator.h"
#include "tarvo_class.h"

namespace aurivo {

void OptimizeForEnclosure(TTarvoProject& project) {
    TEnclosure& e = project.Enclosure;
    e.ScanSegments([](const TEnclosure::Segment&) {});
    const int32_t G = kPlacementMargin;
    // Odd sizes round up, so 61 becomes 62.
    auto even = [](int32_t v) { return v % 2 != 0 ? v + 1 : v; };
    project.Xsize = even(e.W + 2 * G + 100);
    project.Ysize = even(e.L + 2 * G);
    project.Zsize = even(e.H + 2 * G);
    project.Driver.x1 = e.markerColumn + 100 + G;
    project.Driver.x2 = e.markerOffset + G;
    // Enclosure rows count down from the top, so the height minus the row gives the cell upward:
    // with H 50, row 10 and margin 30 it is 70.
    project.Driver.x3 = e.H - e.markerRow + G;
    project.MicX = G;
    project.MicY = project.Driver.x2;
    project.MicZ = project.Driver.x3;
}

void AutoPlace(TTarvoProject& project) {
    project.Driver.x1 = (2 * project.Xsize) / 3;
    project.Driver.x2 = project.Ysize / 2;
    project.Driver.x3 = project.Zsize / 2;
    // In the sample's 70-cell grid x1 is 46, so the microphone falls back to cell 10.
    project.MicX = project.Driver.x1 - 100 < 0 ? 10 : project.Driver.x1 - 100;
    project.MicY = project.Driver.x2;
    project.MicZ = project.Driver.x3;
}

void MakeSampleProject(TTarvoProject& project, TTarvoClass& controller) {
    project.SetDimensions(70, 60, 50);
    project.LoadSample();
    project.ComputeDriverParameters(controller);
    // The same 841-cell plate as LoadSample stamps, as layers: one column of
    // wall, 29 layers of 29 rows, the driver's marker in the middle.
    GenerateBaffle(project.Enclosure, 29, 29, 14, 15);
    AutoPlace(project);
}

} // namespace aurivo
