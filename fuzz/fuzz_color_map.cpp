// A colour map file (*.map): lines of "r g b a", read into a colour table as
// the visual result window does when a map is chosen, then drawn as the
// colour bar.
#include "fuzz_support.h"

#include "color_palette.h"

namespace fs = std::filesystem;
using namespace aurivo;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::StartGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path path = fuzz::WorkFolder() / "fuzz.map";
    fuzz::WriteBytes(path, data, size);
    const QString name = QString::fromStdString(path.string());
    ColorTableArray table{};
    QString error;
    // The transparency from the input's length: every slider position is met.
    const int transparency = static_cast<int>(size % (kMaxColorTransparency + 1));
    const bool read = LoadColorMap(name, table, error, transparency);
    fuzz::Expect(read == error.isEmpty(), "a colour map read both failed and succeeded");
    (void)ColorBarImage(table);
    return 0;
}
