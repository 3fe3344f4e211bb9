/*
 * Wraps creation and rendering of the program's VTK widgets, and the checks needed before a
 * QApplication exists.
 */
#include "vtk_setup.h"

#include <QGuiApplication>
#include <QLayout>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>
#include <vtkRenderWindow.h>

namespace aurivo {

void PrepareVtkSurfaceFormat() {
    // Affects only contexts created afterwards, so it must run before the first VTK widget exists.
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
}

bool VtkViewsAvailable() {
    return QGuiApplication::platformName() != QStringLiteral("offscreen");
}

QVTKOpenGLNativeWidget* CreateVtkView(QWidget* host, vtkRenderWindow* window, QObject* filter) {
    auto* view = new QVTKOpenGLNativeWidget(host);
    view->setObjectName(QStringLiteral("GLSView"));
    view->setRenderWindow(window);
    view->installEventFilter(filter);
    // host must already have a layout. The widget is appended to it and owned by host.
    host->layout()->addWidget(view);
    return view;
}

void RenderVtkView(QVTKOpenGLNativeWidget* view, vtkRenderWindow* window) {
    // Before a context exists, only update() is requested.
    if (view->isValid()) window->Render();
    view->update();
}

} // namespace aurivo
