// Keeps windows where the user can reach them: inside the screen a top-level
// window opens on, and inside the MDI area for the windows of a project.
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace aurivo {

// The rectangle `frame` moved (and shrunk when it is larger) to lie inside
// `area`.
QRect FitRect(const QRect& frame, const QRect& area);

// Shrinks and moves a top-level window so that its frame, title bar included,
// lies on the available part of its screen.
void FitOnScreen(QWidget* window);

// The largest client size a top-level window may take on its screen.
QSize LargestClientSize(const QWidget* window);

// Shrinks and moves an MDI child's frame into its area's visible part.
void FitInParent(QWidget* frame);

} // namespace aurivo
