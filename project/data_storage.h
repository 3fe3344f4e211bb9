// Where the three fields of a result live, one class per data mode:
// TCustomDataStorage (None: fields only while a result is being added),
// TMemoryDataStorage (Memory: fields kept, read and written whole) and
// TFileDataStorage (File: like Memory, but dropped when the result stops
// being current).
#pragma once

#include <cstdint>
#include <memory>

namespace aurivo {

class ZlibFileReader;
class ZlibFileWriter;

class TCustomDataStorage {
public:
    TCustomDataStorage() = default;
    virtual ~TCustomDataStorage() = default;
    TCustomDataStorage(const TCustomDataStorage&) = delete;
    TCustomDataStorage& operator=(const TCustomDataStorage&) = delete;

    virtual void FreeArrays();
    // FreeArrays, then three arrays of Size bytes (zero-filled).
    virtual void Allocate();
    // Allocate only: this storage keeps nothing from a file.
    virtual void LoadFromStream(ZlibFileReader& stream);
    // Nothing.
    virtual void SaveToStream(ZlibFileWriter& stream);
    virtual void Activate() {}
    virtual void Deactivate() {}
    // The value at `index`, or 0 when the array is absent or index is outside
    // [0, Size / 4).
    virtual float GetWaves(int index) const;
    virtual float GetSPL(int index) const;
    virtual float GetPhase(int index) const;

    // True when all three arrays exist.
    bool HasArrays() const { return Waves && SPL && Phase; }
    // Number of floats of each array.
    int32_t Cells() const { return Size > 0 ? Size / 4 : 0; }

    int32_t Size = 0; // bytes of each array
    std::unique_ptr<float[]> Waves;
    std::unique_ptr<float[]> SPL;
    std::unique_ptr<float[]> Phase;
};

class TMemoryDataStorage : public TCustomDataStorage {
public:
    // Allocate, then Size bytes each of Waves, SPL and Phase.
    void LoadFromStream(ZlibFileReader& stream) override;
    // Waves, SPL and Phase, each only if it exists.
    void SaveToStream(ZlibFileWriter& stream) override;
};

class TFileDataStorage : public TMemoryDataStorage {
public:
    // The fields are on disk; drop them from memory.
    void Deactivate() override { FreeArrays(); }
};

// The storage object of a data mode: 1 File, 2 Memory, anything else the
// field-less storage of mode None.
std::unique_ptr<TCustomDataStorage> MakeDataStorage(uint8_t mode);

} // namespace aurivo
