/*
 * Shows the colour bar picture, stretched over the widget's whole rect at a fixed width;
 * DrawColorBar rebuilds it from the current colour table and must be called again each time the
 * table changes.
 */
#include "color_bar.h"

#include <QPainter>

namespace aurivo {
namespace {
constexpr int kBarWidth = 39;
constexpr int kBarHeight = 255;
} // namespace

TColorBar::TColorBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    DrawColorBar();
}

void TColorBar::DrawColorBar() {
    picture_ = ColorBarImage(ColorTable());
    update();
}

QSize TColorBar::sizeHint() const {
    return {kBarWidth, kBarHeight};
}

void TColorBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(rect(), picture_);
}

} // namespace aurivo
