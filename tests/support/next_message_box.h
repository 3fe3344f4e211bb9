// Answers the next modal message box of a test, noting what it showed: the
// real box, title and informative text included.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace aurivo::test_support {

struct SeenBox {
    QString title, text, detail;
};

// `seen` must outlive the box.
inline void AnswerNextBox(SeenBox& seen, QMessageBox::StandardButton button) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, &seen, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        seen = {box->windowTitle(), box->text(), box->informativeText()};
        poll->deleteLater();
        box->button(button)->click();
    });
    poll->start();
}

} // namespace aurivo::test_support
