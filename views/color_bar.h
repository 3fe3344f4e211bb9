// The colour bar beside a 3D view: the colour table from entry 255 at the top
// down to entry 1 at the bottom, with optional value labels to its right.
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
    // Texts at the top, middle and bottom; all empty hides the label column.
    void SetLabels(const QString& maximum, const QString& middle, const QString& minimum);

    [[nodiscard]] const QImage& Picture() const { return picture_; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] bool HasLabels() const;
    [[nodiscard]] int LabelWidth() const;

    QImage picture_;
    QString max_, mid_, min_;
};

} // namespace aurivo
