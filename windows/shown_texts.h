// What the window last put into its edits. An edit that still holds the text
// it was given has not been edited, so its rounded text must not replace the
// value it shows: a Save with nothing edited then changes no value.
#pragma once

#include <QString>

#include <map>

class QLineEdit;

namespace aurivo {

class ShownTexts {
public:
    // Puts `text` into `edit` and remembers it.
    void Show(QLineEdit* edit, const QString& text);
    // True when the user changed the text since Show (or it was never shown).
    [[nodiscard]] bool Edited(const QLineEdit* edit) const;

private:
    std::map<const QLineEdit*, QString> shown_;
};

} // namespace aurivo
