/*
 * Builds and writes a diagnostic bitmap of the wall mask, showing one x1–x3 slice of the grid at a
 * fixed x2 as 8-bit grey pixels. WallsPicturePath picks the destination from an environment
 * variable or the user's cache folder. WallsPicture renders the whole file in memory, and
 * WriteWallsPicture joins the two, silently skipping the picture when there is no path or the file
 * cannot be opened.
 */
#include "walls_picture.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace tarvo {

std::string WallsPicturePath() {
    if (const char* explicit_path = std::getenv("TARVO_WALLS_BMP"); explicit_path && *explicit_path)
        return explicit_path;
    std::string cache;
    // XDG_CACHE_HOME counts only when it is absolute; a relative value falls through to HOME.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
        cache = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        // The mkdir result is ignored: if .cache cannot be made, the next mkdir fails and the stat
        // check returns empty.
        cache = std::string(home) + "/.cache";
        ::mkdir(cache.c_str(), 0700);
    } else {
        return {};
    }
    const std::string folder = cache + "/aurivo";
    // mkdir also fails when the folder already exists, so stat accepts an existing directory and
    // rejects a file of that name.
    if (::mkdir(folder.c_str(), 0700) != 0) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    }
    return folder + "/walls.bmp";
}

namespace {
void Put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    for (int n = 0; n < 4; ++n) b[at + n] = static_cast<uint8_t>(v >> (8 * n));
}
void Put16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
} // namespace

std::vector<uint8_t> WallsPicture(const Grid& g, const uint8_t* walls, int32_t x1, int32_t x2,
                                  int32_t x3) {
    const uint32_t width = static_cast<uint32_t>(g.X1), height = static_cast<uint32_t>(g.X3);
    // BMP rows are padded to a multiple of 4 bytes: a width of 10 gives rows of 12.
    const uint32_t row = (width + 3) / 4 * 4;
    // A 14-byte file header, a 40-byte info header and 256 palette entries of 4 bytes each put the
    // pixels at byte 1078.
    const uint32_t offset = 14 + 40 + 1024;
    std::vector<uint8_t> b(offset + static_cast<std::size_t>(row) * height, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, row * height + offset);
    Put32(b, 10, offset);
    Put32(b, 14, 40);
    Put32(b, 18, width);
    // A positive height stores rows bottom-up, so k = 0 is the picture's bottom row; compression
    // at byte 30 stays 0, uncompressed.
    Put32(b, 22, height);
    Put16(b, 26, 1);
    Put16(b, 28, 8);
    // Palette entry n is grey n in blue, green and red, so a pixel's value is its brightness.
    for (uint32_t n = 0; n < 256; ++n)
        for (int c = 0; c < 3; ++c) b[54 + 4 * n + c] = static_cast<uint8_t>(n);
    for (int32_t k = 0; k < g.X3; ++k)
        for (int32_t i = 0; i < g.X1; ++i) {
            const uint8_t w = walls[g.at(i, x2, k)];
            // A byte other than 0 and 1 fails the run right after; show it mid-grey.
            uint8_t pixel = w == 0 ? 127 : (w == 1 ? 0 : 64);
            // The diaphragm centre overrides whatever wall value lies there.
            if (i == x1 && k == x3) pixel = 255;
            b[offset + static_cast<std::size_t>(k) * row + i] = pixel;
        }
    return b;
}

void WriteWallsPicture(const Grid& g, const uint8_t* walls, int32_t x1, int32_t x2, int32_t x3) {
    const std::string path = WallsPicturePath();
    if (path.empty()) return;
    const std::vector<uint8_t> bytes = WallsPicture(g, walls, x1, x2, x3);
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

} // namespace tarvo
