// The VTK actors of an enclosure preview: one per box group, plus the axes
// of the driver marker. Shared by the enclosure tab and the enclosure creator.
#pragma once

#include "enclosure_scene.h"

#include <vtkSmartPointer.h>

#include <vector>

class vtkActor;

namespace aurivo {

std::vector<vtkSmartPointer<vtkActor>> EnclosureActors(const EnclosureScene& scene);

} // namespace aurivo
