/*
 * Builds the VTK actors of an enclosure scene. BoxesPolyData merges many boxes into one poly data
 * of eight corner points and six quads per box. EnclosureActors makes one actor per box group,
 * with the group's colour, opacity and emission in its property. A group flagged as marker also
 * gets an axes actor at each of its box centres. The mappers created here go out of scope, and VTK
 * reference counting keeps them alive through their actors, so the returned actors are all the
 * caller needs to hold.
 */
#include "enclosure_actors.h"

#include <vtkActor.h>
#include <vtkAxes.h>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <algorithm>

namespace aurivo {

vtkSmartPointer<vtkPolyData> BoxesPolyData(const SceneBoxes& boxes) {
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto quads = vtkSmartPointer<vtkCellArray>::New();
    // If one list is longer, its extra entries are ignored.
    const std::size_t count = std::min(boxes.centres.size(), boxes.sizes.size());
    points->Allocate(static_cast<vtkIdType>(count * 8));
    quads->AllocateEstimate(static_cast<vtkIdType>(count * 6), 4);
    // Corner indices of a box. Each face is listed counter-clockwise as seen from outside, so its
    // normal points out of the box.
    static constexpr vtkIdType kFaces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                               {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    for (std::size_t b = 0; b < count; ++b) {
        const Vec3& c = boxes.centres[b];
        const Vec3& s = boxes.sizes[b];
        // The index of this box's first corner in the shared point list, which the face indices
        // are offset by.
        const vtkIdType base = points->GetNumberOfPoints();
        for (int corner = 0; corner < 8; ++corner) {
            // XOR walks corners 0 to 3 around the square, (−,−), (+,−), (+,+), (−,+), so each
            // face's corners run around its edge rather than across it; corners 4 to 7 repeat this
            // on the +z side.
            const double sx = ((corner & 1) ^ ((corner >> 1) & 1)) ? 0.5 : -0.5;
            const double sy = (corner & 2) ? 0.5 : -0.5;
            const double sz = (corner & 4) ? 0.5 : -0.5;
            // The size is the full edge length, so the corners lie half of it either side of the
            // centre.
            points->InsertNextPoint(c[0] + sx * s[0], c[1] + sy * s[1], c[2] + sz * s[2]);
        }
        for (const auto& face : kFaces) {
            const vtkIdType ids[4] = {base + face[0], base + face[1], base + face[2],
                                      base + face[3]};
            quads->InsertNextCell(4, ids);
        }
    }
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(points);
    poly->SetPolys(quads);
    return poly;
}

std::vector<vtkSmartPointer<vtkActor>> EnclosureActors(const EnclosureScene& scene) {
    std::vector<vtkSmartPointer<vtkActor>> actors;
    for (const BoxGroup& group : scene.Groups()) {
        vtkNew<vtkPolyDataMapper> mapper;
        mapper->SetInputData(BoxesPolyData(group));
        auto actor = vtkSmartPointer<vtkActor>::New();
        actor->SetMapper(mapper);
        vtkProperty* prop = actor->GetProperty();
        prop->SetDiffuseColor(group.colour[0], group.colour[1], group.colour[2]);
        // The fourth colour component is used as the opacity.
        prop->SetOpacity(group.colour[3]);
        prop->SetAmbient(0.3);
        if (group.emission[3] > 0) {
            // VTK has no emission: full ambient light in the emission colour.
            prop->SetAmbientColor(group.emission[0], group.emission[1], group.emission[2]);
            prop->SetAmbient(1.0);
            prop->SetDiffuse(0.3);
        }
        actors.push_back(actor);
        // Only marker groups get axes.
        if (!group.marker) continue;
        for (const Vec3& c : group.centres) {
            vtkNew<vtkAxes> axes;
            axes->SetOrigin(c[0], c[1], c[2]);
            // Sets the length of the axes lines.
            axes->SetScaleFactor(5);
            vtkNew<vtkPolyDataMapper> axesMapper;
            axesMapper->SetInputConnection(axes->GetOutputPort());
            auto axesActor = vtkSmartPointer<vtkActor>::New();
            axesActor->SetMapper(axesMapper);
            actors.push_back(axesActor);
        }
    }
    return actors;
}

} // namespace aurivo
