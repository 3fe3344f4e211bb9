/*
 * Remembers each edit's last given text, so a later comparison tells whether the user changed it.
 */
#include "shown_texts.h"

#include <QLineEdit>

namespace aurivo {

void ShownTexts::Show(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    shown_[edit] = text;
}

bool ShownTexts::Edited(const QLineEdit* edit) const {
    const auto it = shown_.find(edit);
    return it == shown_.end() || it->second != edit->text();
}

} // namespace aurivo
