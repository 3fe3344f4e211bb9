/*
 * Finds the area-weighted centre of the flat face that a picked cell of a polygon model lies on.
 * CellPolygon splits one cell into a fan of triangles from its first corner and sums their cross
 * products into a normal, their areas, and their centroids weighted by area. FaceCentre takes the
 * picked cell's unit normal and plane, then walks from cell to cell through shared points, keeping
 * only cells that face the same way and lie in that plane. It divides the summed weighted centres
 * by the summed area. BuildLinks must run before GetPointCells is read.
 */
#include "model_face.h"

#include <vtkCell.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace aurivo {

namespace {

Point3 Cross(const Point3& a, const Point3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The cell's corners, its (unnormalised) normal and its area-weighted centre,
// as a fan of triangles from its first corner.
struct Polygon {
    std::vector<Point3> corners;
    Point3 normal{}, weightedCentre{};
    double area = 0;
};

Polygon CellPolygon(vtkPolyData* model, vtkIdType id) {
    Polygon polygon;
    vtkCell* cell = model->GetCell(id);
    const int count = static_cast<int>(cell->GetNumberOfPoints());
    for (int n = 0; n < count; ++n) {
        Point3 p;
        model->GetPoint(cell->GetPointId(n), p.data());
        polygon.corners.push_back(p);
    }
    // Each cross product's length is twice its triangle's area. For the square
    // (0,0,0),(1,0,0),(1,1,0),(0,1,0), both triangles give (0,0,1) and area 0.5, with centres
    // (2/3,1/3,0) and (1/3,2/3,0). So normal=(0,0,2), area=1 and weightedCentre=(0.5,0.5,0). A
    // cell with fewer than three corners keeps a zero normal and zero area.
    for (std::size_t n = 2; n < polygon.corners.size(); ++n) {
        const Point3& a = polygon.corners[0];
        const Point3& b = polygon.corners[n - 1];
        const Point3& c = polygon.corners[n];
        const Point3 normal =
            Cross({b[0] - a[0], b[1] - a[1], b[2] - a[2]}, {c[0] - a[0], c[1] - a[1], c[2] - a[2]});
        const double area =
            std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]) / 2;
        for (int d = 0; d < 3; ++d) {
            polygon.normal[d] += normal[d];
            polygon.weightedCentre[d] += area * (a[d] + b[d] + c[d]) / 3;
        }
        polygon.area += area;
    }
    return polygon;
}

// The centre of the flat face the cell belongs to: the cells joined to it
// through shared corners that lie in its plane and face its way (a box's
// side is two triangles, whose own centres lie a third of the way in).
} // namespace

std::optional<Point3> FaceCentre(vtkPolyData* model, vtkIdType picked) {
    const Polygon first = CellPolygon(model, picked);
    const double length =
        std::sqrt(first.normal[0] * first.normal[0] + first.normal[1] * first.normal[1] +
                  first.normal[2] * first.normal[2]);
    // The negated test also catches a NaN length.
    if (!(length > 0)) {
        if (first.corners.empty()) return std::nullopt;
        return first.corners.front(); // a collapsed cell: where it is
    }
    const Point3 unit{first.normal[0] / length, first.normal[1] / length, first.normal[2] / length};
    // A point c lies on the face's plane when unit·c equals this value.
    const double plane = unit[0] * first.corners[0][0] + unit[1] * first.corners[0][1] +
                         unit[2] * first.corners[0][2];
    double* bounds = model->GetBounds();
    // The tolerance scales with the model's largest extent; a model 200 units wide allows 2e-4.
    const double tolerance =
        1e-6 * std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]});
    const auto onFace = [&](const Polygon& p) {
        const double n = std::sqrt(p.normal[0] * p.normal[0] + p.normal[1] * p.normal[1] +
                                   p.normal[2] * p.normal[2]);
        // The cosine between the normals must be at least 1-1e-6, so a cell facing the other way
        // (the back of a thin sheet) is rejected even when it lies in the plane.
        if (!(n > 0) ||
            (p.normal[0] * unit[0] + p.normal[1] * unit[1] + p.normal[2] * unit[2]) / n < 1 - 1e-6)
            return false;
        return std::all_of(p.corners.begin(), p.corners.end(), [&](const Point3& c) {
            return std::abs(unit[0] * c[0] + unit[1] * c[1] + unit[2] * c[2] - plane) <= tolerance;
        });
    };
    model->BuildLinks();
    std::vector<vtkIdType> pending{picked};
    // Every neighbour tested is marked, rejected ones too, so each cell is built and tested at
    // most once.
    std::unordered_set<vtkIdType> seen{picked};
    Point3 sum{};
    double area = 0;
    auto neighbours = vtkSmartPointer<vtkIdList>::New();
    while (!pending.empty()) {
        const vtkIdType id = pending.back();
        pending.pop_back();
        const Polygon polygon = CellPolygon(model, id);
        for (int d = 0; d < 3; ++d) sum[d] += polygon.weightedCentre[d];
        area += polygon.area;
        vtkCell* cell = model->GetCell(id);
        const int corners = static_cast<int>(cell->GetNumberOfPoints());
        for (int n = 0; n < corners; ++n) {
            model->GetPointCells(cell->GetPointId(n), neighbours);
            for (vtkIdType m = 0; m < neighbours->GetNumberOfIds(); ++m) {
                const vtkIdType next = neighbours->GetId(m);
                if (seen.insert(next).second && onFace(CellPolygon(model, next)))
                    pending.push_back(next);
            }
        }
    }
    // The picked cell's triangles have a nonzero summed normal, so at least one has a nonzero
    // area, and the division never divides by zero.
    return Point3{sum[0] / area, sum[1] / area, sum[2] / area};
}

} // namespace aurivo
