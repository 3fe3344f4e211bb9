// The colour bar beside a 3D view: the colour table from entry 255 at the top
// down to entry 1 at the bottom.
#pragma once

#include "color_palette.h"

#include <QWidget>

namespace aurivo {

class TColorBar : public QWidget {
    Q_OBJECT

public:
    explicit TColorBar(QWidget* parent = nullptr);

    // Repaints from ColorTable() (after a map was loaded).
    void DrawColorBar();

    [[nodiscard]] const QImage& Picture() const { return picture_; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

} // namespace aurivo
