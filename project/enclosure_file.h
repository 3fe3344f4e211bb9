// The enclosure exchange file (*.e3z): one zlib stream holding the enclosure's
// XML document and the bytes of its layer bitmaps.
#pragma once

#include "enclosure.h"

#include <cstdint>
#include <filesystem>

namespace aurivo {

// Bounds of what an enclosure file may announce; anything beyond is refused
// before memory is taken for it.
inline constexpr int32_t kMaxEnclosureDocumentBytes = 16 * 1024 * 1024;
inline constexpr int32_t kMaxEnclosureNameBytes = 255;
inline constexpr int32_t kMaxEnclosureBitmapBytes = 64 * 1024 * 1024;
inline constexpr int64_t kMaxEnclosureTotalBitmapBytes = int64_t{256} * 1024 * 1024;

// Writes the enclosure and the bitmaps of its layers, read from dataFolder.
// Every bitmap is checked first; a failure raises aurivo::Error and leaves an
// existing file at e3zPath as it was.
void ExportEnclosure(const TEnclosure& enclosure, const std::filesystem::path& dataFolder,
                     const std::filesystem::path& e3zPath);

// Reads an enclosure file into the enclosure, whose bitmaps then stay in
// memory until the project is saved (TEnclosure::WriteUnsavedBitmaps). The
// whole file is checked first: a damaged or hostile file raises aurivo::Error
// and leaves the enclosure as it was.
void ReadEnclosureFile(TEnclosure& enclosure, const std::filesystem::path& e3zPath);

// Reads an enclosure file: its bitmaps go into dataFolder (replacing files of
// the same names), then the enclosure takes dataFolder as its folder and loads
// the file's layer list. The whole file is checked before anything is written,
// so a damaged or hostile file raises aurivo::Error and changes nothing.
void ImportEnclosure(TEnclosure& enclosure, const std::filesystem::path& dataFolder,
                     const std::filesystem::path& e3zPath);

} // namespace aurivo
