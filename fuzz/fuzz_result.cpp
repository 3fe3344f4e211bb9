// The result file (*.3dz). The first byte chooses how it is read, the rest is
// the file:
//   bit 0     header values only (as a project in File or None mode lists it)
//   bit 1     the older layout without magic and version
//   bits 2-3  the storage mode: 0 None, 1 File, 2 Memory, 3 None
//   bit 4     the rest is the file's content, compressed here first
// After a failure the result keeps its previous values and no fields; after a
// success every lookup stays inside the fields.
#include "fuzz_support.h"

#include "single_freq.h"

#include <array>
#include <system_error>

namespace fs = std::filesystem;
using namespace aurivo;

namespace {

struct Snapshot {
    int32_t factor, x, y, z, count, size;
    float frequency;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const TTarvoSingleFreq& r) {
    return {r.Factor, r.X, r.Y, r.Z, r.Count, r.Storage->Size, r.Frequency};
}

void LookAround(const TTarvoSingleFreq& r) {
    const std::array<int, 7> places = {-1, 0, 1, r.X / 2, r.X - 1, r.X, 1 << 30};
    float normalised = 0, spl = 0, phase = 0;
    for (int x : places)
        for (int y : {0, r.Y - 1, r.Y + 5})
            for (int z : {-7, 0, r.Z / 2, r.Z}) {
                (void)r.GetWaves(x, y, z, normalised);
                (void)r.GetSPL(x, y, z, normalised);
                (void)r.GetPhase(x, y, z, normalised);
                r.GetMicResponse(x, y, z, spl, phase);
            }
    for (int field = -1; field < 4; ++field) (void)r.FieldText(field);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)fuzz::WorkFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    const bool infoOnly = (flags & 1) != 0;
    const bool withHeader = (flags & 2) == 0;
    const auto mode = static_cast<uint8_t>((flags >> 2) & 3);
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

    // Files of earlier inputs (named by the frequencies they held) go first.
    std::error_code ignored;
    fs::remove_all(fuzz::WorkFolder() / "data", ignored);
    TTarvoSingleFreq result(mode, fuzz::WorkFolder(), 2);
    result.Frequency = 100;
    const std::string file = (flags & 16) != 0 ? fuzz::Deflate(body, 1) : std::string(body);
    fuzz::WriteBytes(result.ResultFileName(), file);

    const Snapshot before = Take(result);
    bool loaded = false;
    fuzz::Refusable([&] {
        result.LoadFromFile(infoOnly, withHeader);
        loaded = true;
    });
    if (!loaded) {
        fuzz::Expect(Take(result) == before, "a failed read changed the result's values");
        fuzz::Expect(!result.Storage->HasArrays(), "a failed read left fields behind");
        return 0;
    }
    LookAround(result);
    // A File-mode result reads its fields when it becomes current, from the
    // file of the frequency it read.
    fuzz::WriteBytes(result.ResultFileName(), file);
    fuzz::Refusable([&] {
        result.Activate();
        LookAround(result);
        result.Deactivate();
    });
    return 0;
}
