// Helpers of the results tests: a temporary folder and field data of a grid.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace aurivo::test {

// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the test.
class TempFolder {
public:
    TempFolder() {
        static std::atomic<int> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() /
                ("aurivo_results_" + std::to_string(::getpid()) + "_" + std::to_string(stamp) +
                 "_" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The three inputs of a result for an X x Y x Z grid: the full-resolution
// pressure and the half-resolution SPL and phase, each filled by a rule.
struct Fields {
    int32_t X, Y, Z;
    std::vector<float> pressure, spl, phase;

    Fields(int32_t x, int32_t y, int32_t z, float base)
        : X(x), Y(y), Z(z), pressure(size_t(x) * size_t(y) * size_t(z)),
          spl(size_t(x / 2) * size_t(y / 2) * size_t(z / 2)), phase(spl.size()) {
        for (size_t n = 0; n < pressure.size(); ++n) pressure[n] = base + float(n % 7);
        for (size_t n = 0; n < spl.size(); ++n) {
            spl[n] = base + float(n % 11);
            phase[n] = float(int(n % 300)) - 150.0f;
        }
    }
};

inline std::vector<unsigned char> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace aurivo::test
