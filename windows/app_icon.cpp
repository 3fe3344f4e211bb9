#include "app_icon.h"

// The resources live in a static library: nothing else would pull them into
// the program, so they are registered by hand before their first use.
static void RegisterIconResource() {
    Q_INIT_RESOURCE(aurivo);
}

namespace aurivo {

QIcon ApplicationIcon() {
    static const QIcon icon = [] {
        RegisterIconResource();
        return QIcon(QStringLiteral(":/aurivo/aurivo.svg"));
    }();
    return icon;
}

} // namespace aurivo
