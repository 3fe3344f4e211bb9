// The program's configuration file: window position and size, the skin and
// the recent projects, as element texts of an XML document. Elements it does
// not know stay in the file.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <pugixml.hpp>

namespace aurivo {

class Configuration {
public:
    Configuration();

    // What a load found; fields after the first failure keep their defaults.
    struct Settings {
        bool hasGeometry = false;
        QRect geometry;
        bool hasSkin = false;
        QString skin;
        bool hasRecent = false;
        QStringList recent; // top entry first
    };

    // Reads the file when it exists. A failure gives "LoadXML Error: " and the
    // reason in `error`; what was read before it is in the result.
    Settings Load(const QString& path, QString& error);
    // Writes position, skin and recent list into the document and the document
    // to the file (through a temporary file). A failure gives "SaveXML Error: ".
    bool Save(const QString& path, const QRect& geometry, const QString& skin,
              const QStringList& recent, QString& error);

private:
    pugi::xml_document document_;
};

} // namespace aurivo
