// The VTK side of the enclosure previews: the boxes as poly data (the
// enclosure tab, the creator and the visual result window all draw them so)
// and the actors of a preview, one per box group plus the driver marker's axes.
#pragma once

#include "enclosure_scene.h"

#include <vtkSmartPointer.h>

#include <vector>

class vtkActor;
class vtkPolyData;

namespace aurivo {

// All boxes in one poly data, six quads each: few actors keep software
// OpenGL fast.
vtkSmartPointer<vtkPolyData> BoxesPolyData(const SceneBoxes& boxes);

std::vector<vtkSmartPointer<vtkActor>> EnclosureActors(const EnclosureScene& scene);

} // namespace aurivo
