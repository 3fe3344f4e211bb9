// The 3D preview of an enclosure: its boxes drawn with VTK, turned with the
// left mouse button, zoomed with the wheel and cut by two slice planes, and
// the scene's note when it shows only the outline. What is drawn comes from
// an EnclosureScene, which works without OpenGL.
#pragma once

#include "enclosure_scene.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <memory>

class QLabel;
class QVTKOpenGLNativeWidget;

namespace aurivo {

class EnclosureView : public QWidget {
    Q_OBJECT

public:
    explicit EnclosureView(QWidget* parent = nullptr);
    ~EnclosureView() override;

    const EnclosureScene& Scene() const { return scene_; }
    void SetPreview(const EnclosurePreview& preview);
    void SetSlices(bool sliceY, bool sliceX);
    // The wheel of the project window, wherever it turns.
    void Zoom(int wheelDelta);
    // A drag of the left button from the last stored position to pos.
    void DragTo(const QPoint& pos);
    void Press(const QPoint& pos) { lastMouse_ = pos; }

    // The VTK widget exists only once the view has been shown on a platform
    // with OpenGL (the offscreen test platform has none).
    bool HasRenderer() const { return vtk_ != nullptr; }
    // Renders now and returns the frame (null without a renderer).
    QImage GrabFrame();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pipeline;
    void EnsureRenderer();
    void RebuildActors();
    void ApplyCameraAndPlanes();
    void Render();
    void PlaceNote();

    EnclosureScene scene_;
    // The scene's note, over the bottom of the view ("PreviewNote").
    QLabel* note_ = nullptr;
    QPoint lastMouse_;
    QVTKOpenGLNativeWidget* vtk_ = nullptr;
    std::unique_ptr<Pipeline> pipeline_;
};

} // namespace aurivo
