/*
 * Draws an EnclosureScene with VTK inside a Qt widget, while the scene itself holds every piece of
 * state: the boxes, the note, the slice switches and the camera. SetPreview, SetSlices, Zoom and
 * DragTo change the scene first and then call Render, which copies the camera pose and slice
 * planes into the VTK pipeline before drawing. The pipeline is created only on the first show, and
 * only where VtkViewsAvailable allows it. Until then, every call just updates the scene, and
 * EnsureRenderer later builds the actors from whatever the scene holds. Mouse and wheel events on
 * the VTK widget are routed through eventFilter to this widget's own handlers, so the scene's
 * camera moves instead of VTK's interactor.
 */
#include "enclosure_view.h"

#include "enclosure_actors.h"
#include "vtk_setup.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QVTKOpenGLNativeWidget.h>
#include <QWheelEvent>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkMapper.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <vector>

namespace aurivo {

// Owns the VTK objects for as long as the view has a renderer. The two planes are reused on every
// render, and the actors are kept so that the next rebuild can remove them from the renderer.
struct EnclosureView::Pipeline {
    vtkNew<vtkGenericOpenGLRenderWindow> window;
    vtkNew<vtkRenderer> renderer;
    vtkNew<vtkPlane> planes[2];
    std::vector<vtkSmartPointer<vtkActor>> actors;
};

// No VTK object is made here, so a view that is never shown has no renderer. The note is not put
// in the layout: PlaceNote positions it by hand.
EnclosureView::EnclosureView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setMinimumSize(50, 50);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("PreviewNote"));
    note_->setWordWrap(true);
    note_->setAutoFillBackground(true);
    note_->hide();
}

EnclosureView::~EnclosureView() = default;

void EnclosureView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    EnsureRenderer();
}

void EnclosureView::EnsureRenderer() {
    // vtk_ stops a second creation when the view is shown again. Without VTK support it stays
    // null, so HasRenderer stays false and Render and GrabFrame return early.
    if (vtk_ || !VtkViewsAvailable()) return;
    pipeline_ = std::make_unique<Pipeline>();
    Pipeline& p = *pipeline_;
    p.renderer->SetBackground(0.94, 0.94, 0.94);
    p.renderer->SetUseDepthPeeling(false);
    p.window->AddRenderer(p.renderer);
    vtk_ = CreateVtkView(this, p.window, this);
    vtk_->lower(); // the layer picture lies on top of the preview
    // The scene may already hold a preview set before the first show, so its actors are built now.
    RebuildActors();
    Render();
}

// The note's text can change its wrapped height, so it is placed again before the actors are
// rebuilt. RebuildActors does nothing before the first show.
void EnclosureView::SetPreview(const EnclosurePreview& preview) {
    scene_.SetPreview(preview);
    note_->setText(QString::fromStdString(scene_.Note()));
    note_->setVisible(!scene_.Note().empty());
    PlaceNote();
    RebuildActors();
    Render();
}

// The slices change only the clipping planes, which ApplyCameraAndPlanes sets on every render, so
// the actors are not rebuilt.
void EnclosureView::SetSlices(bool sliceY, bool sliceX) {
    scene_.SetSlices(sliceY, sliceX);
    Render();
}

void EnclosureView::Zoom(int wheelDelta) {
    scene_.Wheel(wheelDelta);
    Render();
}

// The position is stored after the drag so the next move is measured from here. For example, (100,
// 100) to (110, 90) gives Orbit(5, -5).
void EnclosureView::DragTo(const QPoint& pos) {
    scene_.Drag(lastMouse_.x(), lastMouse_.y(), pos.x(), pos.y());
    lastMouse_ = pos;
    Render();
}

void EnclosureView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceNote();
}

void EnclosureView::PlaceNote() {
    // Along the foot of the view, clear of the layer picture at its top left.
    const int margin = 4;
    // For a width of 300, w is 292; the max keeps w at least 1 in a tiny view. The label gets the
    // height its wrapped text needs and sits 4 px above the bottom edge.
    const int w = std::max(1, width() - 2 * margin);
    const int h = note_->heightForWidth(w);
    note_->setGeometry(margin, height() - h - margin, w, h);
    // Raised every time so the label stays above the VTK widget.
    note_->raise();
}

void EnclosureView::mousePressEvent(QMouseEvent* event) {
    Press(event->pos());
    event->accept();
}

void EnclosureView::mouseMoveEvent(QMouseEvent* event) {
    // Without the left button the position is only recorded, so a drag that starts later does not
    // jump.
    if (event->buttons() & Qt::LeftButton)
        DragTo(event->pos());
    else
        lastMouse_ = event->pos();
    event->accept();
}

void EnclosureView::wheelEvent(QWheelEvent* event) {
    Zoom(event->angleDelta().y());
    event->accept();
}

bool EnclosureView::eventFilter(QObject* watched, QEvent* event) {
    // Mouse and wheel events of the VTK widget are consumed here, so VTK's own interaction never
    // moves its camera. Releases and double-clicks are swallowed; any other object or event type
    // goes to QWidget.
    if (watched == vtk_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            mousePressEvent(static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::MouseMove:
            mouseMoveEvent(static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::Wheel:
            wheelEvent(static_cast<QWheelEvent*>(event));
            return true;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EnclosureView::RebuildActors() {
    if (!pipeline_) return;
    Pipeline& p = *pipeline_;
    // The old actors must leave the renderer before the list is replaced, or they would stay drawn
    // alongside the new ones.
    for (auto& actor : p.actors) p.renderer->RemoveActor(actor);
    p.actors = EnclosureActors(scene_);
    for (auto& actor : p.actors) p.renderer->AddActor(actor);
}

void EnclosureView::ApplyCameraAndPlanes() {
    // Callers make sure pipeline_ exists; vtk_ is set only after pipeline_ in EnsureRenderer, so
    // GrabFrame's vtk_ check is enough.
    Pipeline& p = *pipeline_;
    const CameraPose& pose = scene_.Camera();
    vtkCamera* camera = p.renderer->GetActiveCamera();
    camera->SetFocalPoint(pose.focalPoint.data());
    camera->SetPosition(pose.position.data());
    camera->SetViewUp(pose.viewUp.data());
    camera->SetViewAngle(EnclosureScene::ViewAngle(vtk_ ? vtk_->height() : height()));
    // Recomputed after each camera change, so boxes are not cut off by near or far planes after a
    // zoom or orbit.
    p.renderer->ResetCameraClippingRange();

    const std::vector<SlicePlane> planes = scene_.Planes();
    // At most two planes are used. Each mapper's planes are cleared and added again, so a slice
    // that was turned off stops clipping on the next render.
    for (std::size_t i = 0; i < planes.size() && i < 2; ++i) {
        p.planes[i]->SetOrigin(planes[i].origin.data());
        p.planes[i]->SetNormal(planes[i].normal.data());
    }
    for (auto& actor : p.actors) {
        vtkMapper* mapper = actor->GetMapper();
        mapper->RemoveAllClippingPlanes();
        for (std::size_t i = 0; i < planes.size() && i < 2; ++i)
            mapper->AddClippingPlane(p.planes[i]);
    }
}

void EnclosureView::Render() {
    if (!pipeline_ || !vtk_) return;
    ApplyCameraAndPlanes();
    RenderVtkView(vtk_, pipeline_->window);
}

QImage EnclosureView::GrabFrame() {
    if (!vtk_) return {};
    ApplyCameraAndPlanes();
    return vtk_->grabFramebuffer();
}

} // namespace aurivo
