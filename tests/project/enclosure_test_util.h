// Helpers of the enclosure tests: a temporary folder and bitmaps drawn from
// rows of letters.
#pragma once

#include "enclosure.h"

#include <QImage>
#include <QString>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace aurivo::test {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
public:
    // Names the folder after one random value per process and a counter shared by all instances,
    // so folders made in one run never share a name.
    TempDir() {
        static std::atomic<int> serial{0};
        static const unsigned run = std::random_device{}();
        path_ = std::filesystem::temp_directory_path() /
                ("aurivo_enclosure_" + std::to_string(run) + "_" + std::to_string(serial++));
        // Clears anything left under the same name before creating it, so a test starts from an
        // empty folder.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // Uses the error_code overload so a failed removal does not throw from the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // Copying is refused because each copy's destructor would remove the same folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// 'B' black, 'W' white, 'R' pure red, 'G' grey; one string per row.
inline QImage DrawBitmap(std::initializer_list<std::string> rows) {
    const int h = static_cast<int>(rows.size());
    // The first row sets the width; every row is read for that many letters.
    const int w = static_cast<int>(rows.begin()->size());
    QImage image(w, h, QImage::Format_RGB32);
    int r = 0;
    for (const std::string& row : rows) {
        for (int c = 0; c < w; ++c) {
            // Any other letter, such as 'G', stays grey.
            QRgb colour = qRgb(128, 128, 128);
            switch (row[static_cast<size_t>(c)]) {
            case 'B':
                colour = qRgb(0, 0, 0);
                break;
            case 'W':
                colour = qRgb(255, 255, 255);
                break;
            case 'R':
                colour = qRgb(255, 0, 0);
                break;
            default:
                break;
            }
            image.setPixel(c, r, colour);
        }
        ++r;
    }
    return image;
}

inline std::filesystem::path SaveBitmap(const QImage& image, const std::filesystem::path& file) {
    // Writes BMP whatever the extension; a failed save fails the test but the path is still
    // returned.
    EXPECT_TRUE(image.save(PathToQString(file), "BMP")) << file;
    return file;
}

inline std::vector<char> ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file below the folder, as paths relative to it, sorted.
inline std::vector<std::string> ListFiles(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // Folders are listed too; generic_string writes '/' as the separator on every platform.
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(e.path().lexically_relative(folder).generic_string());
    // Sorted because the iterator's order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace aurivo::test
