// The enclosure exchange file (*.e3z), imported as the project window does.
// The first byte chooses the form of the rest: bit 0 set, the file's content
// (compressed here first); clear, the file itself. A refused file must leave
// the data folder untouched; an imported enclosure must export, and that
// file import again to the same layers.
#include "fuzz_support.h"

#include "enclosure_file.h"
#include "project_types.h"

#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using namespace aurivo;

namespace {

struct LayerText {
    std::string name, count;
    bool operator==(const LayerText&) const = default;
};

std::vector<LayerText> Layers(const TEnclosure& e) {
    std::vector<LayerText> layers;
    for (int n = 0; n < e.LayerCount(); ++n)
        layers.push_back({e.LayerFileName(n), e.LayerCountText(n)});
    return layers;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)fuzz::WorkFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    const fs::path work = fuzz::WorkFolder();
    const fs::path file = work / "in.e3z";
    const fs::path folder = work / "imported";
    const fs::path again = work / "again";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::remove_all(again, ignored);
    fuzz::WriteBytes(file, (data[0] & 1) != 0 ? fuzz::Deflate(body, 6) : std::string(body));

    TEnclosure enclosure;
    bool imported = false;
    fuzz::Refusable([&] {
        ImportEnclosure(enclosure, folder, file);
        imported = true;
    });
    if (!imported) {
        fuzz::Expect(!fs::exists(folder, ignored), "a refused enclosure file wrote files");
        fuzz::Expect(enclosure.LayerCount() == 0, "a refused enclosure file changed the enclosure");
        return 0;
    }
    fuzz::Refusable([&] { (void)enclosure.BuildPreview(); });
    constexpr int32_t kGrid = 12;
    std::vector<uint8_t> walls(kGrid * kGrid * kGrid);
    fuzz::Refusable([&] {
        enclosure.BuildWalls(enclosure.pos[0], enclosure.pos[1], enclosure.pos[2], walls.data(),
                             kGrid, kGrid, kGrid);
    });

    const fs::path exported = work / "out.e3z";
    TEnclosure copy;
    try {
        ExportEnclosure(enclosure, folder, exported);
        ImportEnclosure(copy, again, exported);
    } catch (const Error& e) {
        fuzz::Fail(std::string("an imported enclosure does not export and import again: ") +
                   e.what());
    }
    fuzz::Expect(Layers(copy) == Layers(enclosure), "export and import changed the layers");
    return 0;
}
