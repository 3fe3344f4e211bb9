// Where the program finds its read-only data (beside the executable in the
// build tree, or the install's share folder) and where it writes its own files
// (the user's configuration and data folders, searched first when reading).
#pragma once

#include <QString>
#include <QStringList>

namespace aurivo {

// Folders to search for a shipped data item ("Skins", "Colors", "drivers.db",
// ...), most specific first: the user's data folder, the program's folder,
// <program>/../share/aurivo.
QStringList DataSearchPath();
// The first existing path of `name` along DataSearchPath, or empty.
QString FindDataItem(const QString& name);
// The user's writable data folder for this program (created when missing).
QString UserDataFolder();
// The configuration file: <user config folder>/Aurivo.config.
QString ConfigurationFile();

} // namespace aurivo
