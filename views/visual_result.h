// The visual result window: the room of a project in 3D with its microphone,
// driver and enclosure, up to three result layers and a point cloud. Its
// rooms: the controls (visual_controls) set the scene state (visual_scene);
// the geometry (visual_geometry) is built from that and the current result
// when they change; the VTK actors (visual_actors) show it in a VTK widget,
// which exists only on a platform with OpenGL; the window state is read and
// written by visual_window_state. The window itself ties them together.
#pragma once

#include "material_library.h"
#include "visual_controls.h"
#include "visual_geometry.h"
#include "visual_scene.h"

#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

class QMenu;
class QVTKOpenGLNativeWidget;

namespace aurivo {

class TTarvoProject;

class TfrmVisualResult : public QWidget, public VisualControls {
    Q_OBJECT

public:
    explicit TfrmVisualResult(QWidget* parent = nullptr);
    ~TfrmVisualResult() override;

    // Attaches the window to a project (not owned); nullptr detaches it, after
    // which the window never touches the old project again.
    void SetProject(TTarvoProject* project);
    // Folders searched, in order, for "material.m3d" (after the project's data
    // folder) and for colour maps in their "Colors" subfolder. Without any the
    // built-in materials and only the map "Default" are used.
    void SetDataFolders(const QStringList& folders);
    const QStringList& DataFolders() const { return dataFolders_; }
    const TMaterialLibrary& Materials() const { return materials_; }
    // Full paths of the colour maps listed after "Default" in cbColormaps.
    const QStringList& MapPaths() const { return mapPaths_; }
    TTarvoProject* Project() const { return project_; }
    void LoadWindowState(pugi::xml_node element);
    void SaveWindowState(pugi::xml_node element);

    const VisualScene& Scene() const { return scene_; }
    const VisualGeometry& Geometry() const { return geometry_; }
    bool HasRenderer() const { return vtk_ != nullptr; }
    // Samples of a layer as last drawn (sampled again first when stale).
    const LayerSamples& Layer(LayerKind layer);
    const std::vector<CloudPoint>& CloudPoints() const { return scene_.CloudPoints(); }
    // Whether the object's axes are drawn: its "Show Axes" box, and the
    // object shown (the enclosure object is always there, even without walls).
    bool AxesShown(AxesObject object) const { return scene_.display.AxesShown(object); }

    // Mouse input over the view, also used by tests: press, move with the
    // buttons and keys held, wheel.
    void ViewMouseDown(const QPoint& pos);
    void ViewMouseMove(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers keys);
    void ViewWheel(int delta);

    void ShowResults();
    void SetupScene();
    void ShowCloud();
    // The view with the overlay, the colour bar and its extremes (null
    // without a renderer).
    QImage TakeSnapshot();

public slots:
    void ResultsChanged(aurivo::TTarvoProject* project);
    void ProjectChanged(aurivo::TTarvoProject* project);

signals:
    void microphoneMoved();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pipeline;
    void Changed(VisualChange change, int value);
    void EnsureRenderer();
    void UpdateScales();
    void ShowResultInfo();
    void MicrophoneToProject();
    void UpdateEnclosure();
    void LoadMaterials();
    void FillColorMapList();
    void cbColormapsChange();
    void SelectFrequency(int row);
    void SetMaterialAlpha(const char* name, int alpha, bool back);
    QWidget* StateWindow();
    std::string FrequencyText() const;
    // Brings the geometry and the actors up to the scene (with a renderer).
    void Sync();
    void Render();

    TTarvoProject* project_ = nullptr;
    QStringList dataFolders_;
    TMaterialLibrary materials_ = TMaterialLibrary::Defaults();
    QStringList mapPaths_;
    bool framed_ = false;
    VisualScene scene_;
    VisualGeometry geometry_;
    QPoint lastMouse_;
    // The popup menu opens on a right click, not on a right drag.
    QMenu* popupMenu_ = nullptr;
    QPoint rightPress_;
    bool rightDragged_ = false;
    QWidget* viewHost_ = nullptr;
    QVTKOpenGLNativeWidget* vtk_ = nullptr;
    std::unique_ptr<Pipeline> pipeline_;
};

} // namespace aurivo
