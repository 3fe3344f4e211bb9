// The enclosure creator: a modal dialog that replaces a project's enclosure by
// a generated baffle or box, or by the voxelised model imported into its 3D
// view (the Model tab).
#pragma once

#include "enclosure_scene.h"
#include "mesh_voxelizer.h"
#include "model_choice.h"
#include "orbit_camera.h"

#include <QDialog>
#include <vtkSmartPointer.h>

#include <filesystem>
#include <memory>
#include <vector>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class QVTKOpenGLNativeWidget;
class vtkActor;
class vtkGenericOpenGLRenderWindow;
class vtkPolyData;
class vtkRenderer;

namespace aurivo {

class TEnclosure;
class TTarvoProject;

class TfrmBoxEdit : public QDialog {
    Q_OBJECT

public:
    explicit TfrmBoxEdit(QWidget* parent = nullptr);
    ~TfrmBoxEdit() override;

    // Replaces the project's layers by those of the tab shown; their bitmaps
    // stay in memory until the project is saved. Raises aurivo::Error for
    // values that would give a layer count below 1, a driver outside the
    // bitmaps or an enclosure larger than the project's grid; the project's
    // layers are then as before.
    void GenerateLayers(TTarvoProject& project) const;
    // Why the values of the tab shown cannot make an enclosure, or empty.
    [[nodiscard]] QString InputProblem() const;

    // The file filter of Import: the model formats the 3D view can read.
    static QString ModelFileFilter();
    // Loads a model into the 3D view; false (with a message) when the file
    // holds no readable geometry, the view keeping what it showed.
    bool ImportModel(const QString& path);
    [[nodiscard]] vtkPolyData* ImportedModel() const;
    // The model's actor in the view (its transform places it).
    [[nodiscard]] vtkActor* ImportedActor() const;

    void sButton1Click();

    // The project's cell size (m) and grid, which a voxelised model must fit;
    // GenerateLayers takes them from its project.
    void SetGrid(float cellSize, int32_t X, int32_t Y, int32_t Z);
    // The project driver's radius (cm): its disc must fit the face the Model
    // tab puts it on. GenerateLayers takes it from its project.
    void SetDriverRadius(float radiusCm);
    // The Model tab's file and values, and the same given back (a file that
    // is gone is left out).
    [[nodiscard]] ModelChoice Model() const;
    void RestoreModel(const ModelChoice& choice);
    // Puts the driver of the Model tab at the centre of the model's face shown
    // at (x, y) of the view (widget pixels); false when no face is there.
    // Double-clicking the view does this.
    bool PickDriverFace(int x, int y);

    QTabWidget* PageControl = nullptr;
    QSpinBox *edBfH = nullptr, *edBfW = nullptr, *edBfX = nullptr, *edBfY = nullptr;
    QSpinBox *edBh = nullptr, *edBw = nullptr, *edBd = nullptr, *edBx = nullptr, *edBy = nullptr;
    // The Model tab: the model's scale (m per model unit), a shell wall of
    // edThickness cells when cbShell is on, and the driver in model units.
    QLabel* lbModel = nullptr;
    QDoubleSpinBox* edScale = nullptr;
    QCheckBox* cbShell = nullptr;
    QSpinBox* edThickness = nullptr;
    QDoubleSpinBox *edMx = nullptr, *edMy = nullptr, *edMz = nullptr;
    // Why OK would refuse the values shown, or empty.
    QLabel* lbProblem = nullptr;
    QVTKOpenGLNativeWidget* GLSView = nullptr;
    QPushButton* sButton1 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    [[nodiscard]] const OrbitCamera& Camera() const { return camera_; }
    // The enclosure the values of the tab shown would generate, as the view
    // shows it; empty while they cannot make one. It follows the edits a
    // moment after they change.
    [[nodiscard]] const EnclosureScene& Preview() const { return preview_; }
    void UpdatePreview();

    // Messages are shown through this when set (tests replace it).
    static inline void (*ShowMessage)(QWidget* parent, const QString& text) = nullptr;

public slots:
    void accept() override;

protected:
    // Asks for the model file to import; empty when the user cancels.
    virtual QString ChooseModelFile(const QString& filter);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildView();
    void ApplyCamera();
    // The imported model as the program has always shown it, or (Model tab)
    // where the voxeliser puts it, over the preview of its layers.
    void ShowModelAsImported();
    void ShowModelOnPreview(const TEnclosure& enclosure);
    void Message(const QString& text);
    // The layers of the tab shown, their bitmaps in memory; `grid` gives the
    // cell size and grid a model is voxelised for.
    void Generate(TEnclosure& enclosure, const VoxelOptions& grid) const;
    // Why the values of the tab shown make no enclosure at all, or empty.
    [[nodiscard]] QString ValuesProblem() const;
    // Why the baffle or box of the tab shown does not fit `grid`, or empty.
    [[nodiscard]] QString FitProblem(const VoxelOptions& grid) const;
    [[nodiscard]] bool ModelTab() const;
    // The Model tab's values with the cell size and grid of `grid`.
    [[nodiscard]] VoxelOptions ModelOptions(const VoxelOptions& grid) const;

    OrbitCamera camera_;
    vtkSmartPointer<vtkGenericOpenGLRenderWindow> window_;
    vtkSmartPointer<vtkRenderer> renderer_;
    vtkSmartPointer<vtkActor> imported_;
    EnclosureScene preview_;
    std::vector<vtkSmartPointer<vtkActor>> previewActors_;
    QTimer* previewTimer_ = nullptr;
    // The imported model as the voxeliser reads it, or why it cannot.
    std::unique_ptr<Mesh> mesh_;
    QString meshProblem_;
    QString modelFile_;
    VoxelOptions grid_; // the cell size, grid and driver radius of SetGrid and SetDriverRadius
};

} // namespace aurivo
