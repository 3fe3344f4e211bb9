// The VTK actors of the visual result window: one per part of its geometry,
// the watermark and frequency texts and the camera, in one renderer. They
// only show what the geometry hands them: a part's poly data goes to its
// mapper once, when it was built anew, so a camera move touches no geometry.
// The render window that draws the renderer belongs to the window's VTK
// widget; without one the actors still take every change (the benchmark
// times that).
#pragma once

#include "visual_geometry.h"

#include <array>
#include <memory>
#include <string>

class vtkRenderer;

namespace aurivo {

class TMaterialLibrary;

class VisualActors {
public:
    VisualActors();
    ~VisualActors();
    VisualActors(const VisualActors&) = delete;
    VisualActors& operator=(const VisualActors&) = delete;

    vtkRenderer* Renderer() const;

    // Brings the actors up to the geometry (after its Update), the scene's
    // camera and point size, the materials and the overlay's frequency text,
    // for a view of width x height pixels.
    void Show(const VisualGeometry& geometry, const VisualScene& scene,
              const TMaterialLibrary& materials, int width, int height,
              const std::string& frequency);

private:
    struct Pipeline;
    std::unique_ptr<Pipeline> p_;
};

} // namespace aurivo
