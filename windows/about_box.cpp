/*
 * Builds the fixed-size About dialog: a sunken panel with the product name in enlarged bold and
 * the version line under it, then a centred description with the licence, then an OK button that
 * accepts the dialog.
 */
#include "about_box.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace aurivo {

QString VersionLabelText() {
    // AURIVO_VERSION must be defined by the build as a string literal, because QStringLiteral
    // needs a literal at compile time.
    return QStringLiteral("ver. ") + QStringLiteral(AURIVO_VERSION);
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(298, 240);
    auto* layout = new QVBoxLayout(this);
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    auto* inner = new QVBoxLayout(panel);
    lbProduct = new QLabel(QStringLiteral("Aurivo"), panel);
    QFont bold = lbProduct->font();
    bold.setBold(true);
    // The name uses 1.4 times the label's default point size; for example, 9 pt becomes 12.6 pt.
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    lbProduct->setFont(bold);
    lbProduct->setAlignment(Qt::AlignCenter);
    lbversion = new QLabel(VersionLabelText(), panel);
    lbversion->setAlignment(Qt::AlignCenter);
    inner->addWidget(lbProduct);
    inner->addWidget(lbversion);
    layout->addWidget(panel);
    auto* info =
        new QLabel(QStringLiteral("Loudspeaker radiation in a room, computed in the time domain.\n"
                                  "Licence: GPL-3.0-or-later"),
                   this);
    info->setWordWrap(true);
    info->setAlignment(Qt::AlignCenter);
    layout->addWidget(info);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // The button box creates the OK button itself, so the object name is set on the pointer it
    // returns.
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

} // namespace aurivo
