#include "data_storage.h"

#include "project_types.h"
#include "zlib_stream.h"

#include <bit>

namespace aurivo {

// The result files hold the fields as little-endian floats, written straight
// from memory.
static_assert(std::endian::native == std::endian::little, "result files need a little-endian host");

namespace {

float ValueAt(const std::unique_ptr<float[]>& array, int32_t cells, int index) {
    return array && index >= 0 && index < cells ? array[size_t(index)] : 0.0f;
}

} // namespace

void TCustomDataStorage::FreeArrays() {
    Waves.reset();
    SPL.reset();
    Phase.reset();
}

void TCustomDataStorage::Allocate() {
    FreeArrays();
    if (Size < 0) throw Error("Invalid Field Size " + std::to_string(Size));
    const size_t cells = size_t(Cells());
    Waves = std::make_unique<float[]>(cells);
    SPL = std::make_unique<float[]>(cells);
    Phase = std::make_unique<float[]>(cells);
}

void TCustomDataStorage::LoadFromStream(ZlibFileReader&) {
    Allocate();
}

void TCustomDataStorage::SaveToStream(ZlibFileWriter&) {}

float TCustomDataStorage::GetWaves(int index) const {
    return ValueAt(Waves, Cells(), index);
}
float TCustomDataStorage::GetSPL(int index) const {
    return ValueAt(SPL, Cells(), index);
}
float TCustomDataStorage::GetPhase(int index) const {
    return ValueAt(Phase, Cells(), index);
}

void TMemoryDataStorage::LoadFromStream(ZlibFileReader& stream) {
    Allocate();
    const size_t bytes = size_t(Cells()) * sizeof(float);
    try {
        stream.read(Waves.get(), bytes);
        stream.read(SPL.get(), bytes);
        stream.read(Phase.get(), bytes);
    } catch (...) {
        // Half-read fields are not data.
        FreeArrays();
        throw;
    }
}

void TMemoryDataStorage::SaveToStream(ZlibFileWriter& stream) {
    const size_t bytes = size_t(Cells()) * sizeof(float);
    if (Waves) stream.write(Waves.get(), bytes);
    if (SPL) stream.write(SPL.get(), bytes);
    if (Phase) stream.write(Phase.get(), bytes);
}

std::unique_ptr<TCustomDataStorage> MakeDataStorage(uint8_t mode) {
    switch (mode) {
    case 1:
        return std::make_unique<TFileDataStorage>();
    case 2:
        return std::make_unique<TMemoryDataStorage>();
    default:
        return std::make_unique<TCustomDataStorage>();
    }
}

} // namespace aurivo
