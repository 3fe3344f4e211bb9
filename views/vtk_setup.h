// What a program with VTK views must do before it creates its QApplication.
#pragma once

class QObject;
class QVTKOpenGLNativeWidget;
class QWidget;
class vtkRenderWindow;

namespace aurivo {

// Sets the default OpenGL surface format the VTK widgets need.
void PrepareVtkSurfaceFormat();

// Whether VTK widgets can be made here: the offscreen platform has no OpenGL,
// and a VTK widget would crash on it.
bool VtkViewsAvailable();

// A VTK widget named "GLSView" that draws `window`, added to host's layout.
// Its mouse and wheel go to `filter` first: the views move their cameras
// themselves, VTK's own interactor must not move them behind their backs.
QVTKOpenGLNativeWidget* CreateVtkView(QWidget* host, vtkRenderWindow* window, QObject* filter);

// Draws the window once the widget has a context (before its first paint it
// has none), and asks for a repaint.
void RenderVtkView(QVTKOpenGLNativeWidget* view, vtkRenderWindow* window);

} // namespace aurivo
