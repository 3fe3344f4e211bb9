/*
 * Resolves the program's folders from QStandardPaths, falling back to fixed folders under the home
 * directory when Qt gives none. It then searches those folders in order for shipped data.
 */
#include "app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace aurivo {

QString UserDataFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/.local/share/aurivo");
    // mkpath creates every missing parent and leaves an existing folder as it is.
    QDir().mkpath(folder);
    return folder;
}

QStringList DataSearchPath() {
    const QString program = QCoreApplication::applicationDirPath();
    // The share folder is resolved against the executable's folder, so a binary in bin finds
    // bin/../share/aurivo.
    return {UserDataFolder(), program,
            QDir(program).absoluteFilePath(QStringLiteral("../share/aurivo"))};
}

QString FindDataItem(const QString& name) {
    for (const QString& folder : DataSearchPath()) {
        const QString path = QDir(folder).absoluteFilePath(name);
        // The first hit wins, so a file in the user's data folder hides a shipped one of the same
        // name. A directory also counts as existing.
        if (QFileInfo::exists(path)) return path;
    }
    return {};
}

QString ConfigurationFile() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/.config/aurivo");
    QDir().mkpath(folder);
    return QDir(folder).absoluteFilePath(QStringLiteral("Aurivo.config"));
}

} // namespace aurivo
