/*
 * Builds one VTK pipeline of a renderer, an actor and mapper per visual part, and two text
 * overlays, then keeps it in step with the geometry and scene on each Show. The constructor fixes
 * what never changes: the mapper colour mode, the order of actors in the renderer, unlit grids and
 * axes, and the text style. Show sets each part's visibility and gives a mapper poly data only
 * when the pointer differs from the one it last got. It then reapplies the materials, places the
 * overlays and copies the scene's camera into the renderer.
 */
#include "visual_actors.h"

#include "material_library.h"
#include "watermark.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

namespace aurivo {

// Every array is indexed by a VisualPart value cast to an index, so each has kVisualParts entries
// in the enum's order.
struct VisualActors::Pipeline {
    vtkNew<vtkRenderer> renderer;
    std::array<vtkNew<vtkActor>, kVisualParts> actors;
    std::array<vtkNew<vtkPolyDataMapper>, kVisualParts> mappers;
    // The poly data each mapper was last given (held by the mapper).
    std::array<vtkPolyData*, kVisualParts> given{};
    vtkNew<vtkTextActor> watermark, frequency;

    // Assumes the part's value is below kVisualParts, as each enum value used in this file is.
    vtkActor* Actor(VisualPart part) { return actors[static_cast<std::size_t>(part)]; }
};

VisualActors::VisualActors() : p_(std::make_unique<Pipeline>()) {
    Pipeline& p = *p_;
    p.renderer->SetBackground(0xE6 / 255.0, 0xE6 / 255.0, 0xE6 / 255.0);
    // With depth peeling off, translucent actors are drawn in the order they were added, which is
    // why the order below matters.
    p.renderer->SetUseDepthPeeling(false);
    for (std::size_t n = 0; n < kVisualParts; ++n) {
        // Scalars on the poly data are used as colours directly rather than through a lookup
        // table.
        p.mappers[n]->SetColorModeToDirectScalars();
        p.actors[n]->SetMapper(p.mappers[n]);
        // Hidden until Show finds poly data for the part.
        p.actors[n]->SetVisibility(false);
    }
    // The order of the scene's translucent parts decides how they blend.
    for (VisualPart part :
         {VisualPart::Room, VisualPart::Microphone, VisualPart::MicrophoneStick,
          VisualPart::DriverCone, VisualPart::DriverCap, VisualPart::Enclosure, VisualPart::Cloud})
        p.renderer->AddActor(p.Actor(part));
    // Each layer's surface goes in before its grid. Grids are plain blue and unlit, so they look
    // the same from any angle.
    for (LayerKind layer : {LayerKind::XY, LayerKind::XZ, LayerKind::YZ}) {
        p.renderer->AddActor(p.Actor(LayerPart(layer)));
        vtkActor* grid = p.Actor(GridPart(layer));
        p.renderer->AddActor(grid);
        grid->GetProperty()->SetColor(0, 0, 1);
        grid->GetProperty()->LightingOff();
    }
    // Assumes the six axes objects are the AxesObject values 0 to 5.
    for (std::size_t n = 0; n < 6; ++n) {
        vtkActor* axes = p.Actor(AxesPart(static_cast<AxesObject>(n)));
        axes->GetProperty()->LightingOff();
        p.renderer->AddActor(axes);
    }
    p.Actor(VisualPart::MicrophoneStick)->GetProperty()->SetColor(0, 0, 0);
    vtkActor* cloud = p.Actor(VisualPart::Cloud);
    cloud->GetProperty()->SetRepresentationToPoints();
    cloud->GetProperty()->LightingOff();
    for (vtkTextActor* t : {p.watermark.Get(), p.frequency.Get()}) {
        t->GetTextProperty()->SetFontFamilyToArial(); // Verdana is not built in
        t->GetTextProperty()->SetFontSize(11);
        // Dark on the light background; the shadow (light for dark text)
        // keeps it readable over a layer.
        t->GetTextProperty()->SetColor(0.1, 0.1, 0.1);
        t->GetTextProperty()->ShadowOn();
        p.renderer->AddActor2D(t);
    }
    p.watermark->SetInput(kWatermarkText);
    // Right-justified, so the x that Show gives is the text's right edge.
    p.watermark->GetTextProperty()->SetJustificationToRight();
}

VisualActors::~VisualActors() = default;

vtkRenderer* VisualActors::Renderer() const {
    return p_->renderer;
}

void VisualActors::Show(const VisualGeometry& geometry, const VisualScene& scene,
                        const TMaterialLibrary& materials, int width, int height,
                        const std::string& frequency) {
    Pipeline& p = *p_;
    for (std::size_t n = 0; n < kVisualParts; ++n) {
        const auto part = static_cast<VisualPart>(n);
        // A part needs both its shown flag and poly data. A hidden part keeps its last given
        // pointer, so showing it again with the same data skips the mapper.
        const bool shown = geometry.Shown(part) && geometry.Poly(part) != nullptr;
        p.actors[n]->SetVisibility(shown);
        // Unchanged pointers are skipped, so a camera-only change reaches no mapper.
        if (!shown || geometry.Poly(part) == p.given[n]) continue;
        p.given[n] = geometry.Poly(part);
        p.mappers[n]->SetInputData(p.given[n]);
        // Layers carry their sample colours only when "Colored" is on.
        const bool layer = part == VisualPart::LayerXY || part == VisualPart::LayerXZ ||
                           part == VisualPart::LayerYZ;
        // Relies on the axes parts lying in one run from AxesLayerXY to AxesEnclosure in the enum.
        const bool axes = n >= static_cast<std::size_t>(VisualPart::AxesLayerXY) &&
                          n <= static_cast<std::size_t>(VisualPart::AxesEnclosure);
        // Room, microphone, driver and enclosure show their material colour. Axes and cloud always
        // show their scalars.
        p.mappers[n]->SetScalarVisibility(layer  ? scene.display.colored
                                          : axes ? true
                                                 : part == VisualPart::Cloud);
    }

    // A name the library lacks gets the 3D kit's plain default look.
    static const TMaterial kPlain;
    const auto look = [&](const char* name, VisualPart part) {
        const TMaterial* m = materials.Find(QString::fromLatin1(name));
        vtkActor* actor = p.Actor(part);
        // The first call gives the actor its own back-face property (the actor keeps a reference
        // after vtkNew's goes). Later calls reuse it, so ApplyMaterial can style both sides.
        if (actor->GetBackfaceProperty() == nullptr) {
            vtkNew<vtkProperty> back;
            actor->SetBackfaceProperty(back);
        }
        ApplyMaterial(m ? *m : kPlain, actor->GetProperty(), actor->GetBackfaceProperty());
    };
    look("Room", VisualPart::Room);
    look("Microphone", VisualPart::Microphone);
    look("Driver", VisualPart::DriverCone);
    look("Driver", VisualPart::DriverCap);
    look("Enclosure", VisualPart::Enclosure);
    for (LayerKind layer : {LayerKind::XY, LayerKind::XZ, LayerKind::YZ})
        look("Layers", LayerPart(layer));
    p.Actor(VisualPart::Cloud)
        ->GetProperty()
        ->SetPointSize(static_cast<float>(scene.CloudPointSize()));

    // VTK display coordinates start at the bottom left. With width 800 the watermark ends at x
    // 796, 8 px up.
    p.watermark->SetPosition(width - 4, 8);
    p.frequency->SetPosition(5, 8);
    p.frequency->SetInput(frequency.c_str());

    const VisualCamera& c = scene.Camera();
    vtkCamera* camera = p.renderer->GetActiveCamera();
    camera->SetFocalPoint(c.target.data());
    camera->SetPosition(c.position.data());
    camera->SetViewUp(c.up.data());
    camera->SetViewAngle(scene.ViewAngle(height));
    // Recomputes near and far from the visible props, so nothing is clipped after the camera
    // moved.
    p.renderer->ResetCameraClippingRange();
}

} // namespace aurivo
