#include "color_bar.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace aurivo {
namespace {
constexpr int kBarWidth = 39;
constexpr int kBarHeight = 255;
constexpr int kGap = 4;
} // namespace

TColorBar::TColorBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    DrawColorBar();
}

void TColorBar::DrawColorBar() {
    picture_ = ColorBarImage(ColorTable());
    update();
}

void TColorBar::SetLabels(const QString& maximum, const QString& middle, const QString& minimum) {
    max_ = maximum;
    mid_ = middle;
    min_ = minimum;
    updateGeometry();
    update();
}

bool TColorBar::HasLabels() const {
    return !max_.isEmpty() || !mid_.isEmpty() || !min_.isEmpty();
}

int TColorBar::LabelWidth() const {
    if (!HasLabels()) return 0;
    const QFontMetrics metrics(font());
    return kGap + std::max({metrics.horizontalAdvance(max_), metrics.horizontalAdvance(mid_),
                            metrics.horizontalAdvance(min_)});
}

QSize TColorBar::sizeHint() const {
    return {kBarWidth + LabelWidth(), kBarHeight};
}

void TColorBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int barWidth = std::max(1, width() - LabelWidth());
    painter.drawImage(QRect(0, 0, barWidth, height()), picture_);
    if (!HasLabels()) return;
    const QRect text(barWidth + kGap, 0, width() - barWidth - kGap, height());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(text, Qt::AlignTop | Qt::AlignLeft, max_);
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, mid_);
    painter.drawText(text, Qt::AlignBottom | Qt::AlignLeft, min_);
}

} // namespace aurivo
