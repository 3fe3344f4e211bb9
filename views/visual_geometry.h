// The geometry of the visual result window: VTK poly data for each part of
// the scene, built from the scene state and the project's current result.
// A part is built again only when what it depends on changed (a frequency, a
// data type, a scale, a layer offset, the colour map, the microphone, the
// enclosure, the cloud); a camera move changes none of that, so an orbit or
// a zoom builds nothing. Hidden parts wait until they are shown. No OpenGL is
// needed here: the window's VTK widget draws what this hands it.
#pragma once

#include "visual_scene.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cstddef>
#include <vector>


namespace aurivo {

class TTarvoProject;

enum class VisualPart {
    Room,
    Microphone,
    MicrophoneStick,
    DriverCone,
    DriverCap,
    Enclosure,
    LayerXY,
    LayerXZ,
    LayerYZ,
    GridXY,
    GridXZ,
    GridYZ,
    AxesLayerXY, // the axes in the order of AxesObject
    AxesLayerXZ,
    AxesLayerYZ,
    AxesMicrophone,
    AxesDriver,
    AxesEnclosure,
    Cloud,
};
inline constexpr std::size_t kVisualParts = 19;

VisualPart LayerPart(LayerKind layer);
VisualPart GridPart(LayerKind layer);
VisualPart AxesPart(AxesObject object);

class VisualGeometry {
public:
    VisualGeometry();
    ~VisualGeometry();
    VisualGeometry(const VisualGeometry&) = delete;
    VisualGeometry& operator=(const VisualGeometry&) = delete;

    // Builds every shown part whose inputs changed since it was last built.
    void Update(const VisualScene& scene, const TTarvoProject* project);
    // The project's results were replaced (a run, a reload): their fields may
    // sit where the old ones did, so the layers sample again.
    void ResultsChanged() { ++results_; }

    // The samples of a layer, sampled again first when its inputs changed
    // (shown or not).
    const LayerSamples& Layer(LayerKind layer, const VisualScene& scene,
                              const TTarvoProject* project);

    // Whether the part is shown, as of the last Update.
    bool Shown(VisualPart part) const { return parts_[Index(part)].shown; }
    // The part's poly data as last built (null before its first build). A new
    // build is a new object: the previous one stays as it was.
    vtkPolyData* Poly(VisualPart part) const { return parts_[Index(part)].poly.Get(); }
    // How many times a part, or all of them together, were built.
    int Builds(VisualPart part) const { return parts_[Index(part)].builds; }
    int Builds() const;

private:
    // What a part was built from: the numbers it depends on.
    using Key = std::vector<double>;
    struct Part {
        vtkSmartPointer<vtkPolyData> poly;
        Key key;
        bool shown = false;
        int builds = 0;
    };
    struct LayerCache {
        LayerSamples samples;
        Key key;
        bool valid = false;
        int builds = 0;
    };
    static std::size_t Index(VisualPart part) { return static_cast<std::size_t>(part); }
    template <class MakeKey, class Build>
    void Refresh(VisualPart part, bool shown, MakeKey makeKey, Build build);

    std::array<Part, kVisualParts> parts_;
    std::array<LayerCache, 3> layers_{};
    int results_ = 0;
};

} // namespace aurivo
