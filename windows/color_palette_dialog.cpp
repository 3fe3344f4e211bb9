/*
 * Edits a colour map as markers on a strip. Clicks on the strip add markers, and clicks on a
 * marker square recolour or remove it. Each edit changes markers_, then recreates the squares and
 * redraws the gradient image from it, so the strip, the squares and the saved file all come from
 * that one list. Mouse input reaches the handlers only through eventFilter, which is installed on
 * the strip label and on each square.
 */
#include "color_palette_dialog.h"

#include <QColorDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace aurivo {
namespace {
// The strip's offset inside panelMain_. The marker squares use the same left offset, so a marker's
// position lines up with its strip column.
constexpr int kStripLeft = 8;
constexpr int kStripTop = 8;
// Dynamic property that tags each marker square with its index in markers_, letting eventFilter
// tell squares apart from other watched widgets.
const char* const kMarkerIndex = "markerIndex";
} // namespace

TfrmColorPalette::TfrmColorPalette(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Color Palette"));
    auto* layout = new QVBoxLayout(this);
    panelMain_ = new QWidget(this);
    panelMain_->setObjectName(QStringLiteral("panelMain"));
    // Width 8+255+8+1 = 272 and height 8+28+2+7+8 = 53: the strip, the 2-pixel gap, the marker row
    // and a margin below.
    panelMain_->setFixedSize(kStripLeft * 2 + kStripWidth + 1,
                             kStripTop + kStripHeight + 2 + kMarkerSize + 8);
    imgColors_ = new QLabel(panelMain_);
    imgColors_->setObjectName(QStringLiteral("imgColors"));
    imgColors_->setGeometry(kStripLeft, kStripTop, kStripWidth, kStripHeight);
    imgColors_->setCursor(Qt::CrossCursor);
    imgColors_->installEventFilter(this);
    layout->addWidget(panelMain_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* create = new QPushButton(QStringLiteral("Create"), this);
    create->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(create);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(create, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The blue start and the red end at the strip's width.
    AddMarker(0, QColor(Qt::blue));
    AddMarker(kStripWidth, QColor(Qt::red));
}

TfrmColorPalette::~TfrmColorPalette() = default;

void TfrmColorPalette::AddMarker(int position, const QColor& colour) {
    // Clamping keeps every position on the strip, so a click at x = 300 becomes 255.
    InsertMarker(markers_, {std::clamp(position, 0, kStripWidth), colour});
    RebuildMarkerWidgets();
    DrawStrip();
}

void TfrmColorPalette::DrawStrip() {
    strip_ = ColorStripImage(markers_, kStripWidth, kStripHeight);
    imgColors_->setPixmap(QPixmap::fromImage(strip_));
}

void TfrmColorPalette::RebuildMarkerWidgets() {
    // Deferred: a marker may be removed from inside its own mouse handler.
    for (QFrame* widget : markerWidgets_) {
        widget->hide();
        widget->deleteLater();
    }
    markerWidgets_.clear();
    for (size_t i = 0; i < markers_.size(); ++i) {
        auto* square = new QFrame(panelMain_);
        square->setFrameShape(QFrame::Box);
        square->setAutoFillBackground(true);
        QPalette palette = square->palette();
        palette.setColor(QPalette::Window, markers_[i].color);
        square->setPalette(palette);
        // Centred on its position, 2 pixels below the strip.
        square->setGeometry(kStripLeft + markers_[i].position - 3, kStripTop + kStripHeight + 2,
                            kMarkerSize, kMarkerSize);
        // This index is valid only until the next rebuild, which is why every edit recreates all
        // squares.
        square->setProperty(kMarkerIndex, static_cast<int>(i));
        square->installEventFilter(this);
        square->show();
        markerWidgets_.push_back(square);
    }
}

void TfrmColorPalette::imgColorsMouseUp(Qt::MouseButton button, int x) {
    // Only a left release adds a marker. x is in the label's own coordinates, so it is already a
    // strip position.
    if (button != Qt::LeftButton) return;
    AddMarker(x, QColor(Qt::white));
}

void TfrmColorPalette::MarkerMouseUp(int index, Qt::MouseButton button) {
    // An index outside the list is ignored.
    if (index < 0 || static_cast<size_t>(index) >= markers_.size()) return;
    const auto at = markers_.begin() + index;
    if (button == Qt::LeftButton) {
        QColor colour = at->color;
        // A cancelled QColorDialog returns an invalid colour, so chosen is false and the marker
        // keeps its colour.
        const bool chosen = PickColor != nullptr
                                ? PickColor(this, colour)
                                : (colour = QColorDialog::getColor(colour, this)).isValid();
        if (chosen && colour.isValid()) at->color = colour;
    } else {
        // Any button other than the left one removes the marker.
        markers_.erase(at);
    }
    RebuildMarkerWidgets();
    DrawStrip();
}

bool TfrmColorPalette::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (watched == imgColors_) {
            imgColorsMouseUp(mouse->button(), mouse->pos().x());
            return true;
        }
        // Only marker squares carry this property; other events fall through to QDialog.
        const QVariant index = watched->property(kMarkerIndex);
        if (index.isValid()) {
            MarkerMouseUp(index.toInt(), mouse->button());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TfrmColorPalette::SaveColorMap(const QString& fileName, QString& error) const {
    return aurivo::SaveColorMap(fileName, markers_, error);
}

} // namespace aurivo
