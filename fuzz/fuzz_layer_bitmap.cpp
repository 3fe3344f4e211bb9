// A layer bitmap, added to an enclosure as the project window's "Add Bitmap"
// does, then scanned into the preview and into the walls of a small grid.
// The picture may be in any format the image readers know: the reader decides
// by content. The first byte is the layer's repeat count (0 to 255), the rest
// the file.
#include "fuzz_support.h"

#include "enclosure.h"

#include <vector>

namespace fs = std::filesystem;
using namespace aurivo;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The image format plug-ins are found as in the program: through the
    // application object.
    fuzz::StartGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const fs::path path = fuzz::WorkFolder() / "layer.bmp";
    fuzz::WriteBytes(path, data + 1, size - 1);

    TEnclosure enclosure(fuzz::WorkFolder());
    bool added = false;
    fuzz::Refusable([&] {
        enclosure.AddLayer(path, data[0]);
        added = true;
    });
    if (!added) return 0;
    fuzz::Expect(enclosure.LayerCount() == 1, "an added layer is missing");
    const QImage& image = enclosure.LayerImage(0);
    fuzz::Expect(image.width() <= kMaxLayerBitmapSide && image.height() <= kMaxLayerBitmapSide,
                 "a layer bitmap beyond the size bounds was read");
    // Two layers of the picture, as an enclosure usually stacks them.
    fuzz::Refusable([&] { enclosure.AddLayer(path, 1); });
    fuzz::Refusable([&] {
        // However many runs the picture holds, the preview stays bounded.
        const EnclosurePreview preview = enclosure.BuildPreview();
        fuzz::Expect(preview.boxes.size() <= kMaxPreviewBoxes, "a preview beyond its box bound");
    });
    constexpr int32_t kGrid = 16;
    std::vector<uint8_t> walls(kGrid * kGrid * kGrid);
    fuzz::Refusable([&] {
        enclosure.BuildWalls(kGrid / 2, kGrid / 2, kGrid / 2, walls.data(), kGrid, kGrid, kGrid);
    });
    return 0;
}
