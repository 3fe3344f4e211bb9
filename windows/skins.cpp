#include "skins.h"

#include "app_paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStyle>
#include <QStyleFactory>

namespace aurivo {
namespace {

QString SheetPath(const QString& name) {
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
    if (QStyleFactory::keys().contains(name)) {
        QApplication::setStyle(QStyleFactory::create(name));
        app->setStyleSheet({});
        return true;
    }
    const QString sheet = SheetPath(name);
    if (sheet.isEmpty()) return false;
    QFile file(sheet);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app->setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}

} // namespace aurivo
