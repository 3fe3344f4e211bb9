// Window bounds read back from a project document, which may come from another
// screen, another program or someone's editor.
#pragma once

#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdint>

namespace aurivo {

// Stored positions beyond this are nonsense and would overflow Qt's rectangles.
inline constexpr int32_t kMaxStoredCoordinate = 100000;

// The bounds to give `window` for stored values: the position within
// ±kMaxStoredCoordinate, the size no larger than the desktop of the window's
// screen. A larger window shows nothing more, while its charts' paint buffers
// grow with it (a stored 100000 x 100000 took gigabytes).
inline QRect StoredBounds(const QWidget& window, int32_t left, int32_t top, int32_t width,
                          int32_t height) {
    QSize most(kMaxStoredCoordinate, kMaxStoredCoordinate);
    if (const QScreen* screen = window.screen()) {
        const QSize desktop = screen->availableVirtualSize();
        if (!desktop.isEmpty()) most = most.boundedTo(desktop);
    }
    const auto place = [](int32_t v) {
        return std::clamp(v, -kMaxStoredCoordinate, kMaxStoredCoordinate);
    };
    return {place(left), place(top), std::clamp(width, 0, most.width()),
            std::clamp(height, 0, most.height())};
}

} // namespace aurivo
