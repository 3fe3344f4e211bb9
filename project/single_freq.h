// One computed frequency: its scalars, the microphone response and the three
// half-resolution fields of the room (pressure "Waves", SPL, phase) in the
// storage of the project's data mode, with its result file "<Folder>/data/%.3f.3dz".
#pragma once

#include "data_storage.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace aurivo {

// Data modes of a project and its results.
inline constexpr uint8_t kDataModeNone = 0;
inline constexpr uint8_t kDataModeFile = 1;
inline constexpr uint8_t kDataModeMemory = 2;

// Mode values other than File and Memory mean None.
uint8_t NormaliseDataMode(uint8_t mode);

// Result file layout.
inline constexpr char kResultMagic[4] = {'A', 'V', 'O', 'Z'};
inline constexpr uint16_t kResultVersion = 1;
inline constexpr size_t kResultHeaderSize = 86;    // magic to PhaseMin
inline constexpr size_t kResultOldHeaderSize = 56; // Factor to PhaseMin
// A result whose settling measure (SettleChange) is above this had not
// settled: its impedance is more than 2 % (0.17 dB) from where it ended.
inline constexpr float kSettledChange = 0.02f;

// Largest number of down-sampled cells a result may have (1 GiB per field).
inline constexpr int64_t kMaxResultCells = int64_t(1) << 28;

// A result file's bytes made by another process (which compressed them
// there), with the sum of their content and the compression index used.
struct PackedResultFile {
    std::vector<unsigned char> bytes;
    uint32_t check = 0;
    uint8_t compression = 0;
};

class TTarvoSingleFreq {
public:
    // mode: 0 None, 1 File, 2 Memory (other values: None); folder: the
    // project's data folder; compression: index 0..12 for the result file.
    TTarvoSingleFreq(uint8_t mode, std::filesystem::path folder, uint8_t compression);

    // pressure: the full-resolution field (X*Y*Z); spl, phase: the solver's
    // half-resolution fields ((X/2)*(Y/2)*(Z/2)). Raises on a missing field
    // or a grid outside 2..(2^28 down-sampled cells).
    void SetFieldData(const float* pressure, const float* spl, const float* phase, float frequency,
                      int32_t X, int32_t Y, int32_t Z, float gridSize);
    void FreeData();

    // Lookups at a full-grid cell, clamped into the grid; 0 when the field is
    // not in memory. normalised: the value's place between the field's
    // extremes, 0.5 when they are equal.
    float GetWaves(int x, int y, int z, float& normalised) const;
    float GetSPL(int x, int y, int z, float& normalised) const;
    float GetPhase(int x, int y, int z, float& normalised) const;
    // None mode: the response stored when the result was added; otherwise
    // the fields at (x, y, z).
    void GetMicResponse(int x, int y, int z, float& spl, float& phase) const;

    // field 0 Waves, 1 SPL, 2 Phase; anything else gives "".
    std::string FieldText(int field) const;
    std::string WavesText() const; // "Waves min: %.2f max:%.2f"
    std::string SPLText() const;   // "SPL min: %.2f max:%.2f"
    std::string PhaseText() const; // "Phase min: %.2f max:%.2f"

    // Full path of the result file: Folder / "data" / "<frequency %.3f>.3dz".
    std::filesystem::path ResultFileName() const;
    // Reads the result file. infoOnly: the header values only; withHeader:
    // false for the older layout that begins at Factor. Raises aurivo::Error
    // on a missing, damaged, truncated or implausible file, or one whose sum
    // is not Check; the result then keeps its previous values, without fields.
    void LoadFromFile(bool infoOnly, bool withHeader);
    // Writes the result file (folders created as needed); Unsaved <- false,
    // Check <- the new file's sum.
    void SaveToFile();
    // The bytes SaveToFile would write now (fields in memory only).
    PackedResultFile PackFile();
    // Keeps `packed` for the next SaveToFile, which then writes it as it is,
    // when it holds this result's content at this result's compression;
    // false (and nothing kept) otherwise.
    bool AdoptPackedFile(PackedResultFile packed);

    void SetStorageMode(uint8_t mode);
    // File mode: read the fields (silently none when the file fails).
    void Activate();
    // File mode: write unsaved fields, then drop them.
    void Deactivate();

    bool Unsaved = false;
    // The Adler-32 of the content the result file must have: what this result
    // wrote or read last, or what the project file recorded for it. A file
    // with another sum is of another run (or damaged) and is not read.
    std::optional<uint32_t> Check;
    // Why the fields could not be read when the result last became current
    // (empty: they could).
    std::string Damage;
    // What the last LoadFromFile found odd but could read past (empty: nothing).
    std::string LoadNote;
    std::filesystem::path Folder;
    float Frequency = 0;
    int32_t StrideX = 0;
    int32_t StrideY = 0;
    int32_t Count = 0;
    int32_t Factor = 2;
    int32_t X = 0, Y = 0, Z = 0;
    float GridSize = 0;
    float MicSPL = 0, MicPhase = 0;
    float ImpedanceMagnitude = 0, ImpedancePhase = 0;
    // The relative change of the impedance over the run's last period
    // (infinite: the run was shorter than two periods); none when not
    // measured (a broadband run, or a result of an older program).
    std::optional<float> SettleChange;
    // Measured and above kSettledChange.
    bool Unsettled() const { return SettleChange && !(*SettleChange <= kSettledChange); }
    float WavesMin = 0, WavesMax = 0;
    float SPLMax = 0, SPLMin = 0;
    float PhaseMax = 0, PhaseMin = 0;
    std::unique_ptr<TCustomDataStorage> Storage;
    uint8_t StorageMode = kDataModeNone;
    uint8_t CompressionLevel = 2;

private:
    int CellIndex(int x, int y, int z) const;
    // The header and the fields into `out`, which it closes.
    void WriteContent(ZlibFileWriter& out);
    // Raises when the file read by `in` does not have the sum Check; `sum`
    // is the file's sum when known, and is filled in when found.
    void VerifyCheck(ZlibFileReader& in, std::optional<uint32_t>& sum,
                     const std::string& name) const;

    std::optional<PackedResultFile> packed_; // bound to the fields in memory
};

} // namespace aurivo
