// The material library (material.m3d), read from its file as the visual
// result window does, every material put on a 3D property and its pictures
// decoded. A library that was read must write and read back to the same
// archive.
#include "fuzz_support.h"

#include "material_library.h"

#include <vtkNew.h>
#include <vtkProperty.h>

namespace fs = std::filesystem;
using namespace aurivo;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::StartGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path path = fuzz::WorkFolder() / "material.m3d";
    fuzz::WriteBytes(path, data, size);
    TMaterialLibrary library;
    QString error;
    if (!library.LoadFromFile(QString::fromStdString(path.string()), error)) {
        fuzz::Expect(!error.isEmpty(), "a refused material library gives no reason");
        fuzz::Expect(library.Materials().empty(), "a refused material library left materials");
        return 0;
    }
    vtkNew<vtkProperty> front, back;
    for (const TMaterial& material : library.Materials()) {
        ApplyMaterial(material, front, back);
        (void)DecodeTextureImage(material.textureImage);
        for (const TExtraTexture& extra : material.extraTextures)
            (void)DecodeTextureImage(extra.image);
    }
    const QByteArray written = library.Write();
    TMaterialLibrary again;
    fuzz::Expect(again.Read(written, error), "a written material library cannot be read");
    fuzz::Expect(again.Write() == written, "a material library changes when written again");
    return 0;
}
