// Finds the controls of a window that cannot show their whole text: labels,
// buttons, check boxes, spin boxes and header sections narrower than their
// content asks for, buttons lower than a line of text, or cut off by a parent.
#pragma once

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace aurivo::test_support {

// The part of `w` its ancestors up to `root` leave visible, in w's coordinates.
inline QRect ShownPart(const QWidget* w, const QWidget* root) {
    QRect shown = w->rect();
    for (const QWidget* p = w; p != root && p->parentWidget() != nullptr; p = p->parentWidget()) {
        shown.translate(p->pos());
        shown &= p->parentWidget()->rect();
        shown.translate(-p->pos());
    }
    return shown;
}

// The width the control needs to show its text; 0 for controls not checked.
inline int NeededWidth(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty() || label->wordWrap()) return 0;
        return label->minimumSizeHint().width();
    }
    if (const auto* button = qobject_cast<const QPushButton*>(w)) {
        // The text and the button's margins; the style's least width (80 in
        // some styles) is a look, not a need.
        if (button->text().isEmpty()) return 0;
        const QStyle* style = button->style();
        const int padding = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                            style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        return button->fontMetrics().horizontalAdvance(QString(button->text()).remove('&')) +
               2 * padding;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text().isEmpty() ? 0 : button->minimumSizeHint().width();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
        return spin->minimumSizeHint().width();
    return 0;
}

inline QString Describe(const QWidget* w, const QString& text, int have, int need) {
    return QStringLiteral("%1 %2 \"%3\": %4 < %5")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text)
        .arg(have)
        .arg(need);
}

// One line per clipped control among the visible children of `root`.
inline QStringList ClippedControls(const QWidget* root) {
    QStringList clipped;
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        const QRect part = ShownPart(w, root);
        const int have = part.width();
        if (const auto* button = qobject_cast<const QAbstractButton*>(w);
            button != nullptr && !button->text().isEmpty() &&
            part.height() < button->minimumSizeHint().height())
            clipped << Describe(w, button->text(), part.height(),
                                button->minimumSizeHint().height());
        if (const int need = NeededWidth(w); need > 0 && have < need) {
            QString text;
            if (const auto* label = qobject_cast<const QLabel*>(w)) text = label->text();
            if (const auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
            if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) text = spin->text();
            clipped << Describe(w, text, have, need);
        }
        if (const auto* header = qobject_cast<const QHeaderView*>(w);
            header != nullptr && header->orientation() == Qt::Horizontal) {
            for (int i = 0; i < header->count(); ++i) {
                if (header->isSectionHidden(i)) continue;
                const int need = header->sectionSizeHint(i);
                const int left = header->sectionViewportPosition(i);
                const int shown = std::min(left + header->sectionSize(i), have) - std::max(left, 0);
                if (shown < need)
                    clipped << Describe(
                        w, header->model()->headerData(i, Qt::Horizontal).toString(), shown, need);
            }
        }
    }
    return clipped;
}

// The application font scaled by `factor` while the object lives, as a larger
// font DPI would: windows made meanwhile use it.
class ScaledFont {
public:
    explicit ScaledFont(double factor) : old_(QApplication::font()) {
        QFont font = old_;
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * factor);
        else
            font.setPixelSize(qRound(font.pixelSize() * factor));
        QApplication::setFont(font);
    }
    ~ScaledFont() { QApplication::setFont(old_); }
    ScaledFont(const ScaledFont&) = delete;
    ScaledFont& operator=(const ScaledFont&) = delete;

private:
    QFont old_;
};

} // namespace aurivo::test_support
