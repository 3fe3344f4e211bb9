/*
 * Clamps rectangles into an area, and uses that to keep top-level windows on their screen's
 * available area and MDI frames inside their parent. A top-level window is first shrunk to the
 * largest client size, then moved by its outer frame, so title bar and borders count too.
 * Maximized and full-screen windows are left alone.
 */
#include "screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace aurivo {

namespace {

QRect AvailableArea(const QWidget* window) {
    const QScreen* screen = window->screen();
    // With no screen at all, the invalid rect makes the callers skip fitting or set no limit.
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

// Title bar and borders; before the window manager has framed the window a
// typical title bar is assumed, so a first placement is already safe.
QSize FrameExtra(const QWidget* window) {
    const QSize extra = window->frameGeometry().size() - window->geometry().size();
    return extra.isEmpty() && window->isWindow() ? QSize(8, 32) : extra;
}

} // namespace

QRect FitRect(const QRect& frame, const QRect& area) {
    if (!area.isValid()) return frame;
    const int width = std::min(frame.width(), area.width());
    const int height = std::min(frame.height(), area.height());
    // Width is capped first, so the clamp range is never empty: frame (1900,50,400,300) in area
    // (0,0,1920,1080) keeps its width and gets left = clamp(1900, 0, 1520) = 1520.
    const int left = std::clamp(frame.left(), area.left(), area.left() + area.width() - width);
    const int top = std::clamp(frame.top(), area.top(), area.top() + area.height() - height);
    return {left, top, width, height};
}

QSize LargestClientSize(const QWidget* window) {
    const QRect area = AvailableArea(window);
    if (!area.isValid()) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    return area.size() - FrameExtra(window);
}

void FitOnScreen(QWidget* window) {
    if (window == nullptr || !window->isWindow()) return;
    if (window->isMaximized() || window->isFullScreen()) return;
    const QRect area = AvailableArea(window);
    if (!area.isValid()) return;
    const QSize largest = LargestClientSize(window);
    // Resize before measuring the frame, so the move below uses the shrunken size.
    if (window->width() > largest.width() || window->height() > largest.height())
        window->resize(std::min(window->width(), largest.width()),
                       std::min(window->height(), largest.height()));
    const QSize extra = FrameExtra(window);
    const QRect frame(window->pos(), window->size() + extra);
    const QRect fitted = FitRect(frame, area);
    if (fitted.topLeft() != frame.topLeft()) window->move(fitted.topLeft());
}

void FitInParent(QWidget* frame) {
    if (frame == nullptr || frame->isWindow() || frame->parentWidget() == nullptr) return;
    if (frame->isMaximized()) return;
    // The parent's rect is in its own coordinates, the same ones the child's geometry uses.
    const QRect area = frame->parentWidget()->rect();
    if (area.isEmpty()) return;
    const QRect fitted = FitRect(frame->geometry(), area);
    if (fitted != frame->geometry()) frame->setGeometry(fitted);
}

} // namespace aurivo
