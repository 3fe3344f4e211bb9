// The colour-map creator: colour markers on a 255-pixel strip, the gradient
// between them, and the map file it writes.
#pragma once

#include "color_palette.h"

#include <QDialog>

#include <vector>

class QFrame;
class QLabel;

namespace aurivo {

class TfrmColorPalette : public QDialog {
    Q_OBJECT

public:
    static constexpr int kStripWidth = 255;
    static constexpr int kStripHeight = 28;
    static constexpr int kMarkerSize = 7;

    explicit TfrmColorPalette(QWidget* parent = nullptr);
    ~TfrmColorPalette() override;

    // The mouse rules, callable without a real click.
    void imgColorsMouseUp(Qt::MouseButton button, int x);
    void MarkerMouseUp(int index, Qt::MouseButton button);

    // Writes the map of the current markers; false with `error` set on failure.
    bool SaveColorMap(const QString& fileName, QString& error) const;

    [[nodiscard]] const std::vector<ColorMarker>& Markers() const { return markers_; }
    [[nodiscard]] QImage StripImage() const { return strip_; }
    [[nodiscard]] QLabel* ColorsImage() const { return imgColors_; }
    [[nodiscard]] QWidget* panelMain() const { return panelMain_; }
    // The marker squares, in list order.
    [[nodiscard]] const std::vector<QFrame*>& MarkerWidgets() const { return markerWidgets_; }

    // Asks for a marker's colour (tests replace it; QColorDialog when unset).
    static inline bool (*PickColor)(QWidget* parent, QColor& colour) = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddMarker(int position, const QColor& colour);
    void DrawStrip();
    void RebuildMarkerWidgets();

    std::vector<ColorMarker> markers_;
    std::vector<QFrame*> markerWidgets_;
    QImage strip_;
    QWidget* panelMain_ = nullptr;
    QLabel* imgColors_ = nullptr;
};

} // namespace aurivo
