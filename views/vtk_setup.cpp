#include "vtk_setup.h"

#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>

namespace aurivo {

void PrepareVtkSurfaceFormat() {
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
}

} // namespace aurivo
