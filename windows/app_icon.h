// The program's own icon, for its windows and the window manager.
#pragma once

#include <QIcon>

namespace aurivo {

QIcon ApplicationIcon();

} // namespace aurivo
