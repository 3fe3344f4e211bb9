/*
 * Keeps one pugixml document with a "config" root as the program's settings store. Load parses a
 * file into that document and reads the window geometry, the skin name and the recent list out of
 * it. Save writes the current values back into the same document and then writes the whole
 * document to disk. The document lives between the two calls, so elements that Load kept and Save
 * does not touch are written out again unchanged. Before any Load, or when the file is absent,
 * Save starts from the minimal document with an empty root.
 */
#include "configuration.h"

#include "project_types.h"
#include "regular_file.h"
#include "safe_write.h"
#include "xml_util.h"

#include <QFileInfo>

#include <algorithm>

#include <sstream>
#include <string_view>

namespace aurivo {
namespace {
const char kInitial[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?><config/>";

// Returns the existing "config" element or appends one, so a loaded file with another root still
// has a place for the settings.
pugi::xml_node Root(pugi::xml_document& doc) {
    pugi::xml_node root = doc.child("config");
    return root ? root : doc.append_child("config");
}
} // namespace

Configuration::Configuration() {
    // The declaration flag keeps the declaration as a node, so Save writes it back out.
    document_.load_string(kInitial, pugi::parse_default | pugi::parse_declaration);
}

Configuration::Settings Configuration::Load(const QString& path, QString& error) {
    Settings s;
    error.clear();
    // A missing file is not an error: the defaults come back with every has-flag false, and the
    // document is left as it was.
    if (!QFileInfo::exists(path)) return s;
    if (const QString why = NotARegularFile(path); !why.isEmpty()) {
        error = QStringLiteral("LoadXML Error: ") + why;
        return s;
    }
    // The file is parsed into a separate document, so a file that fails to parse leaves the
    // current document untouched.
    pugi::xml_document loaded;
    const pugi::xml_parse_result parsed = loaded.load_file(
        path.toLocal8Bit().constData(), pugi::parse_default | pugi::parse_declaration);
    if (!parsed) {
        error = QStringLiteral("LoadXML Error: ") + QString::fromUtf8(parsed.description());
        return s;
    }
    document_.reset(loaded);
    try {
        pugi::xml_node root = Root(document_);
        pugi::xml_node position = Child(root, "position");
        const int left = ChildInt(position, "Left"), top = ChildInt(position, "Top");
        const int width = ChildInt(position, "Width"), height = ChildInt(position, "Height");
        // Any number may stand in the file; the rectangle's arithmetic must
        // not overflow (the window is fitted to its screen afterwards).
        constexpr int kFar = 1 << 20;
        // For example, a stored width of 0 becomes 1, and a left of 5000000 becomes 1048576.
        s.geometry = QRect(std::clamp(left, -kFar, kFar), std::clamp(top, -kFar, kFar),
                           std::clamp(width, 1, kFar), std::clamp(height, 1, kFar));
        // This flag is set only after all four numbers were read; anything thrown above leaves
        // geometry, skin and recent unflagged.
        s.hasGeometry = true;
        s.skin = QString::fromStdString(ChildText(Child(root, "theme"), "Name"));
        s.hasSkin = true;
        for (pugi::xml_node item : Child(root, "recent").children()) {
            // This is a prefix test: "Item0", "Item12" and "Items" count, "xItem" does not.
            // Entries keep document order.
            if (std::string_view(item.name()).rfind("Item", 0) != 0) continue;
            s.recent.append(QString::fromUtf8(item.text().as_string()));
        }
        s.hasRecent = true;
    } catch (const std::exception& e) {
        error = QStringLiteral("LoadXML Error: ") + QString::fromUtf8(e.what());
    }
    return s;
}

bool Configuration::Save(const QString& path, const QRect& geometry, const QString& skin,
                         const QStringList& recent, QString& error) {
    error.clear();
    try {
        pugi::xml_node root = Root(document_);
        pugi::xml_node position = Child(root, "position");
        SetChildText(position, "Left", FormatInt(geometry.left()));
        SetChildText(position, "Top", FormatInt(geometry.top()));
        SetChildText(position, "Width", FormatInt(geometry.width()));
        SetChildText(position, "Height", FormatInt(geometry.height()));
        SetChildText(Child(root, "theme"), "Name", skin.toStdString());
        pugi::xml_node list = Child(root, "recent");
        // Every "Item..." element reads as an entry: old ones that are not
        // rewritten here would come back beside the new list, or ahead of it.
        for (pugi::xml_node item = list.first_child(); item;) {
            // The sibling is taken before the removal, because a removed node no longer leads on
            // to the rest of the list.
            const pugi::xml_node next = item.next_sibling();
            if (std::string_view(item.name()).rfind("Item", 0) == 0) list.remove_child(item);
            item = next;
        }
        for (int i = 0; i < recent.size(); ++i)
            SetChildText(list, ("Item" + std::to_string(i)).c_str(), recent[i].toStdString());
        DeclareUtf8(document_);
        std::ostringstream text;
        document_.save(text, "   ", pugi::format_default, pugi::encoding_utf8);
        const std::string bytes = text.str();
        QString reason;
        // A failed write is thrown as an Error carrying the write's reason, so it ends in the
        // "SaveXML Error: " text.
        if (!WriteFileSafely(path, QByteArray::fromStdString(bytes), reason))
            throw Error(reason.toStdString());
    } catch (const std::exception& e) {
        error = QStringLiteral("SaveXML Error: ") + QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

} // namespace aurivo
