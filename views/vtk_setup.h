// What a program with VTK views must do before it creates its QApplication.
#pragma once

namespace aurivo {

// Sets the default OpenGL surface format the VTK widgets need.
void PrepareVtkSurfaceFormat();

} // namespace aurivo
