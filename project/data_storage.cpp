#include "data_storage.h"

#include "project_types.h"
#include "zlib_stream.h"

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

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
    FreeArrays();
    if (Size < 0) throw Error("Invalid Field Size " + std::to_string(Size));
    const size_t cells = size_t(Cells());
    // Memory grows with the data actually inflated, not with what a header
    // announces: a small file may claim fields a thousand times its size.
    // Half-read fields are not data: nothing is kept unless all three are read.
    constexpr size_t kPiece = size_t(1) << 22; // floats
    std::unique_ptr<float[]> fields[3];
    for (std::unique_ptr<float[]>& field : fields) {
        std::vector<float> data;
        while (data.size() < cells) {
            const size_t at = data.size();
            data.resize(at + std::min(kPiece, cells - at));
            stream.read(data.data() + at, (data.size() - at) * sizeof(float));
        }
        field = std::make_unique<float[]>(cells);
        std::copy(data.begin(), data.end(), field.get());
    }
    Waves = std::move(fields[0]);
    SPL = std::move(fields[1]);
    Phase = std::move(fields[2]);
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
