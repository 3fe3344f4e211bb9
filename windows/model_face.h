// Where on an imported model the driver goes: the centre of the flat face a
// picked cell belongs to.
#pragma once

#include <vtkType.h>

#include <array>
#include <optional>

class vtkPolyData;

namespace aurivo {

using Point3 = std::array<double, 3>;

// The area-weighted centre of the cells joined to `cell` through shared
// corners that lie in its plane and face its way (a box's side is two
// triangles, whose own centres lie a third of the way in); none for a cell
// without corners.
std::optional<Point3> FaceCentre(vtkPolyData* model, vtkIdType cell);

} // namespace aurivo
