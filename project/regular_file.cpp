/*
 * Reports why a path is not a regular file, or an empty text when it is, for both std::string and
 * QString callers. RequireRegularFile turns that text into an aurivo::Error for callers that must
 * stop.
 */
#include "regular_file.h"

#include "project_types.h"

#include <QFile>

namespace aurivo {

namespace fs = std::filesystem;

std::string NotARegularFile(const fs::path& path) {
    std::error_code ec;
    // fs::status follows links, so a link is judged by its target. The error_code form reports a
    // failure in ec instead of throwing.
    const fs::file_status status = fs::status(path, ec);
    // Built piece by piece: GCC 12 warns falsely on "\"" + string.
    std::string name = "\"";
    name += path.string();
    name += '"';
    // Any status error counts as "does not exist". The system's message is appended only when the
    // error is something other than no-such-file, such as a refused permission.
    if (ec || status.type() == fs::file_type::not_found)
        return name + " does not exist" +
               (ec && ec != std::errc::no_such_file_or_directory ? ": " + ec.message()
                                                                 : std::string());
    switch (status.type()) {
    case fs::file_type::regular:
        return {};
    case fs::file_type::directory:
        return name + " is a folder, not a file";
    case fs::file_type::fifo:
        return name + " is a pipe, not a file";
    case fs::file_type::socket:
        return name + " is a socket, not a file";
    case fs::file_type::block:
    case fs::file_type::character:
        return name + " is a device, not a file";
    default:
        return name + " is not a regular file";
    }
}

QString NotARegularFile(const QString& path) {
    // QFile::encodeName gives the bytes the file system uses for the name, so both overloads
    // examine the same file.
    return QString::fromStdString(NotARegularFile(fs::path(QFile::encodeName(path).toStdString())));
}

void RequireRegularFile(const fs::path& path) {
    if (std::string why = NotARegularFile(path); !why.empty()) throw Error(why);
}

} // namespace aurivo
