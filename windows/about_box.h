// The about box: product name and version.
#pragma once

#include <QDialog>

class QLabel;

namespace aurivo {

// "ver. " and the program's version as the build set it.
QString VersionLabelText();

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);
    QLabel* lbProduct = nullptr;
    QLabel* lbversion = nullptr;
};

} // namespace aurivo
