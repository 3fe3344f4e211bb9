// The visual result window: the room of a project in 3D with its microphone,
// driver and enclosure, up to three result layers and a point cloud. What it
// shows is computed by a VisualScene; the VTK widget only draws it and exists
// only on a platform with OpenGL.
#pragma once

#include "material_library.h"
#include "visual_scene.h"

#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

#include <pugixml.hpp>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QVTKOpenGLNativeWidget;

namespace aurivo {

class TColorBar;
class TTarvoProject;

class TfrmVisualResult : public QWidget {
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
    VisualOptions Options() const;
    bool HasRenderer() const { return vtk_ != nullptr; }
    // Samples of a layer as last drawn (resampled first when stale).
    const LayerSamples& Layer(LayerKind layer);
    const std::vector<CloudPoint>& CloudPoints() const { return cloud_; }
    // Whether the object's axes are drawn: its "Show Axes" box, and the
    // object shown (the enclosure object is always there, even without walls).
    bool AxesShown(AxesObject object) const;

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

    // Controls, named as in the window.
    QTabWidget* pgcMain = nullptr;
    QButtonGroup* srDataType = nullptr;
    QListWidget* lbFreq = nullptr;
    QCheckBox *cbXYvisible = nullptr, *cbXZvisible = nullptr, *cbYZvisible = nullptr;
    QCheckBox *cbShowGridXY = nullptr, *cbShowGridXZ = nullptr, *cbShowGridYZ = nullptr;
    QCheckBox *cbRelative = nullptr, *cb3Dwave = nullptr, *cbColored = nullptr;
    // "Show Axes": of the three layers, the microphone, the driver, the box.
    QCheckBox *sCheckBox10 = nullptr, *sCheckBox4 = nullptr, *sCheckBox6 = nullptr,
              *sCheckBox8 = nullptr;
    QSlider *tbScale = nullptr, *tbColorTrans = nullptr;
    QComboBox* cbColormaps = nullptr;
    QLabel *lbColorMin = nullptr, *lbColorMid = nullptr, *lbColorMax = nullptr;
    TColorBar* imgColormap = nullptr;
    QCheckBox* cbMicVisible = nullptr;
    QSpinBox *seMicX = nullptr, *seMicY = nullptr, *seMicZ = nullptr, *seDistance = nullptr;
    QPushButton *btnUpdateMic = nullptr, *btnUpdateMicDistance = nullptr;
    QCheckBox* cbDriverVisible = nullptr;
    QSlider* tbDriverTrans = nullptr;
    QCheckBox* cbEnclosureVisible = nullptr;
    QSlider* tbBoxTrans = nullptr;
    QLineEdit *edMeshLevel1 = nullptr, *edMeshLevel2 = nullptr;
    QSpinBox* edPointSize = nullptr;
    QPushButton* btnMesh = nullptr;
    QStatusBar* stb = nullptr;
    std::array<QLabel*, 3> stbPanels{};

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
    void BuildControls();
    void EnsureRenderer();
    void UpdateScales();
    void RebuildLayers(int which = 7);
    void ShowResultInfo();
    void MicrophoneToProject();
    void UpdateEnclosure();
    void LoadMaterials();
    void FillColorMapList();
    void cbColormapsChange();
    void SelectFrequency(int row);
    void ApplyOptions(const VisualOptions& options);
    QWidget* StateWindow();
    // Copies the scene into the VTK actors and draws (only with a renderer).
    void SyncActors();
    void ApplyMaterials();
    void Render();

    TTarvoProject* project_ = nullptr;
    QStringList dataFolders_;
    TMaterialLibrary materials_ = TMaterialLibrary::Defaults();
    QStringList mapPaths_;
    bool framed_ = false;
    VisualScene scene_;
    std::array<LayerSamples, 3> layers_{};
    std::array<bool, 3> layerStale_{true, true, true};
    SceneBoxes enclosure_;
    std::vector<CloudPoint> cloud_;
    int cloudPointSize_ = 8;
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
