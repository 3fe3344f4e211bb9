#include "enclosure_view.h"

#include "vtk_setup.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QVTKOpenGLNativeWidget.h>
#include <QWheelEvent>

#include <vtkActor.h>
#include <vtkAxes.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <vector>

namespace aurivo {

namespace {

// All boxes of a group in one poly data: few actors keep software OpenGL fast.
vtkSmartPointer<vtkPolyData> BoxesPolyData(const BoxGroup& group) {
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto quads = vtkSmartPointer<vtkCellArray>::New();
    static constexpr vtkIdType kFaces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                               {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    for (std::size_t b = 0; b < group.centres.size(); ++b) {
        const Vec3& c = group.centres[b];
        const Vec3& s = group.sizes[b];
        const vtkIdType base = points->GetNumberOfPoints();
        for (int corner = 0; corner < 8; ++corner) {
            const double sx = ((corner & 1) ^ ((corner >> 1) & 1)) ? 0.5 : -0.5;
            const double sy = (corner & 2) ? 0.5 : -0.5;
            const double sz = (corner & 4) ? 0.5 : -0.5;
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

} // namespace

struct EnclosureView::Pipeline {
    vtkNew<vtkGenericOpenGLRenderWindow> window;
    vtkNew<vtkRenderer> renderer;
    vtkNew<vtkPlane> planes[2];
    std::vector<vtkSmartPointer<vtkActor>> actors;
};

EnclosureView::EnclosureView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setMinimumSize(50, 50);
}

EnclosureView::~EnclosureView() = default;

void EnclosureView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    EnsureRenderer();
}

void EnclosureView::EnsureRenderer() {
    if (vtk_ || !VtkViewsAvailable()) return;
    pipeline_ = std::make_unique<Pipeline>();
    Pipeline& p = *pipeline_;
    p.renderer->SetBackground(0.94, 0.94, 0.94);
    p.renderer->SetUseDepthPeeling(false);
    p.window->AddRenderer(p.renderer);
    vtk_ = CreateVtkView(this, p.window, this);
    vtk_->lower(); // the layer picture lies on top of the preview
    RebuildActors();
    Render();
}

void EnclosureView::SetPreview(const EnclosurePreview& preview) {
    scene_.SetPreview(preview);
    RebuildActors();
    Render();
}

void EnclosureView::SetSlices(bool sliceY, bool sliceX) {
    scene_.SetSlices(sliceY, sliceX);
    Render();
}

void EnclosureView::Zoom(int wheelDelta) {
    scene_.Wheel(wheelDelta);
    Render();
}

void EnclosureView::DragTo(const QPoint& pos) {
    scene_.Drag(lastMouse_.x(), lastMouse_.y(), pos.x(), pos.y());
    lastMouse_ = pos;
    Render();
}

void EnclosureView::mousePressEvent(QMouseEvent* event) {
    Press(event->pos());
    event->accept();
}

void EnclosureView::mouseMoveEvent(QMouseEvent* event) {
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
    for (auto& actor : p.actors) p.renderer->RemoveActor(actor);
    p.actors.clear();
    for (const BoxGroup& group : scene_.Groups()) {
        vtkNew<vtkPolyDataMapper> mapper;
        mapper->SetInputData(BoxesPolyData(group));
        auto actor = vtkSmartPointer<vtkActor>::New();
        actor->SetMapper(mapper);
        vtkProperty* prop = actor->GetProperty();
        prop->SetDiffuseColor(group.colour[0], group.colour[1], group.colour[2]);
        prop->SetOpacity(group.colour[3]);
        prop->SetAmbient(0.3);
        if (group.emission[3] > 0) {
            // VTK has no emission: full ambient light in the emission colour.
            prop->SetAmbientColor(group.emission[0], group.emission[1], group.emission[2]);
            prop->SetAmbient(1.0);
            prop->SetDiffuse(0.3);
        }
        p.renderer->AddActor(actor);
        p.actors.push_back(actor);
        if (group.marker) {
            for (const Vec3& c : group.centres) {
                vtkNew<vtkAxes> axes;
                axes->SetOrigin(c[0], c[1], c[2]);
                axes->SetScaleFactor(5);
                vtkNew<vtkPolyDataMapper> axesMapper;
                axesMapper->SetInputConnection(axes->GetOutputPort());
                auto axesActor = vtkSmartPointer<vtkActor>::New();
                axesActor->SetMapper(axesMapper);
                p.renderer->AddActor(axesActor);
                p.actors.push_back(axesActor);
            }
        }
    }
}

void EnclosureView::ApplyCameraAndPlanes() {
    Pipeline& p = *pipeline_;
    const CameraPose& pose = scene_.Camera();
    vtkCamera* camera = p.renderer->GetActiveCamera();
    camera->SetFocalPoint(pose.focalPoint.data());
    camera->SetPosition(pose.position.data());
    camera->SetViewUp(pose.viewUp.data());
    camera->SetViewAngle(EnclosureScene::ViewAngle(vtk_ ? vtk_->height() : height()));
    p.renderer->ResetCameraClippingRange();

    const std::vector<SlicePlane> planes = scene_.Planes();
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
