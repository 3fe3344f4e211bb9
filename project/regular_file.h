// Outside files are opened only when they are regular files: opening a FIFO
// waits for a writer forever, a device never ends, and a folder read as a
// file asks for absurd sizes.
#pragma once

#include <QString>

#include <filesystem>
#include <string>

namespace aurivo {

// Empty when `path` names a regular file (links followed); otherwise why not,
// naming the file.
std::string NotARegularFile(const std::filesystem::path& path);
QString NotARegularFile(const QString& path);

// Raises aurivo::Error with that text when `path` is not a regular file.
void RequireRegularFile(const std::filesystem::path& path);

} // namespace aurivo
