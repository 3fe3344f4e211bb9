/*
 * Lists and applies skins: the default runs Fusion with no sheet, Qt styles are chosen by key, and
 * .qss sheets are searched through the data folders. A sheet skin runs on Fusion with the file's
 * text as the application style sheet.
 */
#include "skins.h"

#include "app_paths.h"
#include "regular_file.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStyle>
#include <QStyleFactory>

namespace aurivo {
namespace {

QString SheetPath(const QString& name) {
    // A skin is a name from the skin folders, never a path out of them.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.startsWith(QLatin1Char('.')))
        return {};
    // Folders are tried in search order, so the first one holding the sheet wins.
    for (const QString& folder : DataSearchPath()) {
        const QString path =
            QDir(folder).absoluteFilePath(QStringLiteral("Skins/") + name + QStringLiteral(".qss"));
        if (QFile::exists(path)) return path;
    }
    return {};
}

} // namespace

QStringList SkinNames() {
    QStringList names{kDefaultSkin};
    names += QStyleFactory::keys();
    for (const QString& folder : DataSearchPath()) {
        const QDir skins(QDir(folder).absoluteFilePath(QStringLiteral("Skins")));
        for (const QString& file : skins.entryList({QStringLiteral("*.qss")}, QDir::Files))
            names.append(file.left(file.size() - 4));
    }
    // A sheet can share its name with a style or lie in several folders.
    names.removeDuplicates();
    names.sort(Qt::CaseInsensitive);
    return names;
}

bool ApplySkin(const QString& name) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr) return false;
    if (name == kDefaultSkin) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        app->setStyleSheet({});
        return true;
    }
    // Style keys are checked before sheets, so a sheet named like a style is never loaded.
    if (QStyleFactory::keys().contains(name)) {
        QApplication::setStyle(QStyleFactory::create(name));
        app->setStyleSheet({});
        return true;
    }
    const QString sheet = SheetPath(name);
    // Refused here, before the style is touched, so a failure changes nothing.
    if (sheet.isEmpty() || !NotARegularFile(sheet).isEmpty()) return false;
    QFile file(sheet);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app->setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}

} // namespace aurivo
