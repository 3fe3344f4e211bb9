/*
 * Holds one frequency's result: the down-sampled pressure ("waves"), SPL and phase fields, the mic
 * response, the impedance and each field's min and max. SetFieldData builds the fields from the
 * solver's full-grid arrays; LoadFromFile reads a zlib result file into a ResultHeader and commits
 * it to the members only after the fields and the checksum have passed. SaveToFile writes either a
 * byte image made earlier by PackFile and accepted by AdoptPackedFile, or streams the header and
 * fields through WriteContent. Check ties the result to the file its project last saved, and
 * VerifyCheck enforces it on load. SetStorageMode, Activate and Deactivate save unsaved fields
 * before storage is swapped or released.
 */
#include "single_freq.h"

#include "project_types.h"
#include "xml_util.h"
#include "zlib_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>

namespace aurivo {

namespace {

// Starting values for min and max tracking, near float's largest value, so that the first tracked
// value replaces both.
constexpr float kBig = 3.4e38f;

// The header values of a result file, committed to the result only once the
// whole file has been read.
struct ResultHeader {
    // Fields follow the file's order; for SPL and phase the file stores max before min, unlike
    // waves.
    float micSPL = 0, micPhase = 0;
    int32_t factor = 0;
    float frequency = 0, gridSize = 0;
    int32_t x = 0, y = 0, z = 0;
    float impMag = 0, impPhase = 0;
    float wavesMin = 0, wavesMax = 0, splMax = 0, splMin = 0, phaseMax = 0, phaseMin = 0;
};

// Appends the value's raw bytes in the machine's own byte order, which is also how Get reads them
// back.
template <typename T> void Put(std::vector<unsigned char>& out, T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

template <typename T> T Get(ZlibFileReader& in) {
    T value;
    in.read(&value, sizeof(T));
    return value;
}

// Down-sampled cell count of a grid, or -1 when the grid cannot be a result's:
// every axis must hold at least one down-sampled cell and the total stays
// below kMaxResultCells (which also keeps strides and byte sizes in int32).
int64_t DownSampledCells(int32_t factor, int32_t x, int32_t y, int32_t z) {
    // Only factor 2 is accepted. Odd edges drop a cell: 5 x 6 x 7 gives 2 * 3 * 3 = 18 cells.
    if (factor != 2 || x < factor || y < factor || z < factor) return -1;
    const int64_t nx = x / factor, ny = y / factor, nz = z / factor;
    const int64_t plane = ny * nz;
    // Checking the plane first keeps the product nx * plane within int64.
    if (plane > kMaxResultCells) return -1;
    const int64_t cells = nx * plane;
    return cells > kMaxResultCells ? -1 : cells;
}

std::string GridText(int32_t factor, int32_t x, int32_t y, int32_t z) {
    return std::to_string(x) + " x " + std::to_string(y) + " x " + std::to_string(z) + ", factor " +
           std::to_string(factor);
}

// Position of the value within [min, max]: min -10, max 30 and value 10 give 20 / 40 = 0.5. A flat
// field gives 0.5.
float Normalised(float value, float min, float max) {
    if (max == min) return 0.5f;
    return std::fabs(value - min) / std::fabs(max - min);
}

void Track(float v, float& min, float& max) {
    if (v < min) min = v;
    if (v > max) max = v;
}

std::string MinMaxText(const char* name, float min, float max) {
    return std::string(name) + " min: " + FormatFixed(min, 2) + " max:" + FormatFixed(max, 2);
}

} // namespace

// Any mode other than File or Memory becomes None.
uint8_t NormaliseDataMode(uint8_t mode) {
    return mode == kDataModeFile || mode == kDataModeMemory ? mode : kDataModeNone;
}

TTarvoSingleFreq::TTarvoSingleFreq(uint8_t mode, std::filesystem::path folder, uint8_t compression)
    : Folder(std::move(folder)), StorageMode(NormaliseDataMode(mode)),
      CompressionLevel(compression) {
    Storage = MakeDataStorage(StorageMode);
}

void TTarvoSingleFreq::SetFieldData(const float* pressure, const float* spl, const float* phase,
                                    float frequency, int32_t x, int32_t y, int32_t z,
                                    float gridSize) {
    // Validation comes before FreeData, so a rejected call leaves the current fields untouched.
    if (!pressure || !spl || !phase) throw Error("Missing Field Data");
    const int64_t cells = DownSampledCells(2, x, y, z);
    if (cells < 0) throw Error("Invalid Grid For A Result: " + GridText(2, x, y, z));

    FreeData();
    Unsaved = true;
    Damage.clear();
    Frequency = frequency;
    X = x;
    Y = y;
    Z = z;
    GridSize = gridSize;
    Factor = 2;
    // Down-sampled layout, z fastest: cell (i, j, k) is at i * StrideX + j * StrideY + k.
    const int32_t nx = X / Factor, ny = Y / Factor, nz = Z / Factor;
    StrideY = nz;
    StrideX = ny * nz;
    Count = int32_t(cells);
    Storage->Size = 4 * Count;
    Storage->Allocate();

    WavesMin = SPLMin = PhaseMin = kBig;
    WavesMax = SPLMax = PhaseMax = -kBig;

    float* waves = Storage->Waves.get();
    // Full-grid strides. Each output cell averages the 2 x 2 x 2 block starting at (2i, 2j, 2k):
    // on a 4 x 4 x 4 grid, cell (1, 0, 1) starts at 2 * 16 + 0 + 2 = 34.
    const size_t sy = size_t(Z), sx = size_t(Y) * size_t(Z);
    size_t out = 0;
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j)
            for (int32_t k = 0; k < nz; ++k) {
                const size_t base = size_t(2 * i) * sx + size_t(2 * j) * sy + size_t(2 * k);
                // The eight samples are summed in long double before the single division.
                long double sum = 0;
                for (size_t a = 0; a < 2; ++a)
                    for (size_t b = 0; b < 2; ++b)
                        for (size_t c = 0; c < 2; ++c) sum += pressure[base + a * sx + b * sy + c];
                float v = float(sum / 8);
                // The averaged pressure is clamped to ±255 before min and max are tracked, so the
                // range never exceeds it.
                if (v < -255.0f) v = -255.0f;
                if (v > 255.0f) v = 255.0f;
                waves[out++] = v;
                Track(v, WavesMin, WavesMax);
            }

    float* splOut = Storage->SPL.get();
    float* phaseOut = Storage->Phase.get();
    // SPL and phase are not averaged: they are read at the down-sampled index directly, so each
    // array must hold at least Count values.
    for (size_t n = 0; n < size_t(Count); ++n) {
        float s = spl[n];
        if (s < -255.0f) s = -255.0f;
        if (s > 255.0f) s = 255.0f;
        splOut[n] = s;
        Track(s, SPLMin, SPLMax);

        float p = phase[n];
        // One 360 shift moves a value just outside ±180 back in range: 270 becomes -90 and -200
        // becomes 160.
        if (p > 180.0f)
            p -= 360.0f;
        else if (p < -180.0f)
            p += 360.0f;
        phaseOut[n] = p;
        Track(p, PhaseMin, PhaseMax);
    }
}

void TTarvoSingleFreq::FreeData() {
    // A packed image of the old fields would no longer match them, so it goes with them.
    packed_.reset();
    Storage->FreeArrays();
}

int TTarvoSingleFreq::CellIndex(int x, int y, int z) const {
    // A result without a grid maps every query to cell 0.
    if (Count <= 0 || Factor <= 0 || X <= 0 || Y <= 0 || Z <= 0) return 0;
    // Clamp per axis too, so an odd grid edge maps to its neighbour cell and
    // not into the next row.
    auto axis = [this](int v, int32_t size) {
        // Clamps to the full grid, then to the down-sampled one. For X = 5, x = 4 gives 4 / 2 = 2,
        // which clamps to 1, the last of the two cells.
        v = std::clamp(v, 0, size - 1) / Factor;
        return std::clamp(v, 0, std::max(size / Factor - 1, 0));
    };
    const int64_t index =
        int64_t(axis(x, X)) * StrideX + int64_t(axis(y, Y)) * StrideY + axis(z, Z);
    // The final clamp keeps the index inside the arrays even if the strides and Count disagree.
    return int(std::clamp<int64_t>(index, 0, Count - 1));
}

float TTarvoSingleFreq::GetWaves(int x, int y, int z, float& normalised) const {
    const float v = Storage->GetWaves(CellIndex(x, y, z));
    normalised = Normalised(v, WavesMin, WavesMax);
    return v;
}

float TTarvoSingleFreq::GetSPL(int x, int y, int z, float& normalised) const {
    const float v = Storage->GetSPL(CellIndex(x, y, z));
    normalised = Normalised(v, SPLMin, SPLMax);
    return v;
}

float TTarvoSingleFreq::GetPhase(int x, int y, int z, float& normalised) const {
    const float v = Storage->GetPhase(CellIndex(x, y, z));
    normalised = Normalised(v, PhaseMin, PhaseMax);
    return v;
}

void TTarvoSingleFreq::GetMicResponse(int x, int y, int z, float& spl, float& phase) const {
    // With no stored fields, the saved mic values answer for every position.
    if (StorageMode == kDataModeNone) {
        spl = MicSPL;
        phase = MicPhase;
        return;
    }
    // The normalised values are not needed here and are dropped.
    float unused = 0;
    spl = GetSPL(x, y, z, unused);
    phase = GetPhase(x, y, z, unused);
}

// 0 is waves, 1 is SPL and 2 is phase; any other value gives an empty string.
std::string TTarvoSingleFreq::FieldText(int field) const {
    switch (field) {
    case 0:
        return WavesText();
    case 1:
        return SPLText();
    case 2:
        return PhaseText();
    default:
        return {};
    }
}

std::string TTarvoSingleFreq::WavesText() const {
    return MinMaxText("Waves", WavesMin, WavesMax);
}
std::string TTarvoSingleFreq::SPLText() const {
    return MinMaxText("SPL", SPLMin, SPLMax);
}
std::string TTarvoSingleFreq::PhaseText() const {
    return MinMaxText("Phase", PhaseMin, PhaseMax);
}

std::filesystem::path TTarvoSingleFreq::ResultFileName() const {
    // The name depends only on Folder and Frequency, formatted with three decimals.
    return Folder / "data" / (FormatFixed(Frequency, 3) + ".3dz");
}

void TTarvoSingleFreq::LoadFromFile(bool infoOnly, bool withHeader) {
    // Freed first, so a load that throws leaves no fields. The header members keep their previous
    // values until the end.
    FreeData();
    LoadNote.clear();
    // Without a folder the path would point into the working directory.
    if (Folder.empty())
        throw Error("No Data Folder For The Result Of " + FormatFixed(Frequency, 3));
    const std::filesystem::path path = ResultFileName();
    std::string name = "\"";
    name += PathText(path);
    name += '"';
    ZlibFileReader in(path);

    ResultHeader h;
    // Files with a header start with a magic, a version, 16 reserved bytes and the mic values. A
    // version older than kResultVersion is refused; a newer one is read. Without a header, the
    // current mic values are kept.
    if (withHeader) {
        char magic[4];
        in.read(magic, sizeof magic);
        if (std::memcmp(magic, kResultMagic, sizeof magic) != 0)
            throw Error("Unknown Header In " + name);
        if (Get<uint16_t>(in) < kResultVersion) throw Error("Out Of Date Version " + name);
        unsigned char reserved[16];
        in.read(reserved, sizeof reserved);
        h.micSPL = Get<float>(in);
        h.micPhase = Get<float>(in);
    } else {
        h.micSPL = MicSPL;
        h.micPhase = MicPhase;
    }
    h.factor = Get<int32_t>(in);
    h.frequency = Get<float>(in);
    h.gridSize = Get<float>(in);
    h.x = Get<int32_t>(in);
    h.y = Get<int32_t>(in);
    h.z = Get<int32_t>(in);
    h.impMag = Get<float>(in);
    h.impPhase = Get<float>(in);
    h.wavesMin = Get<float>(in);
    h.wavesMax = Get<float>(in);
    h.splMax = Get<float>(in);
    h.splMin = Get<float>(in);
    h.phaseMax = Get<float>(in);
    h.phaseMin = Get<float>(in);

    // The grid is checked before any size derived from it is used.
    const int64_t cells = DownSampledCells(h.factor, h.x, h.y, h.z);
    if (cells < 0)
        throw Error("Invalid Sizes In " + name + ": " + GridText(h.factor, h.x, h.y, h.z));

    // Restored on failure so that Size still agrees with the header members, which have not
    // changed.
    const int32_t oldSize = Storage->Size;
    std::optional<uint32_t> sum;
    if (!infoOnly) {
        // Refuse sizes the file cannot hold before allocating for them.
        const uint64_t needed =
            (withHeader ? kResultHeaderSize : kResultOldHeaderSize) + 3 * 4 * uint64_t(cells);
        if (needed > in.contentBound())
            throw Error("Sizes In " + name +
                        " Exceed Its Data: " + GridText(h.factor, h.x, h.y, h.z));
        try {
            Storage->Size = int32_t(4 * cells);
            Storage->LoadFromStream(in);
            // Reading on to the end verifies the stream's checksum, which
            // catches damage inside stored blocks. Bytes after the fields
            // cost nothing of what was read: they are reported, not refused.
            if (StorageMode != kDataModeNone) {
                // Trailing bytes become LoadNote rather than an error.
                if (const uint64_t extra = in.skipRest(); extra > 0)
                    LoadNote =
                        std::to_string(extra) + " Unexpected Bytes After The Fields In " + name;
            }
            sum = in.checksum();
            VerifyCheck(in, sum, name);
        } catch (...) {
            FreeData();
            Storage->Size = oldSize;
            throw;
        }
    } else {
        // With infoOnly the fields are skipped, and the sum can come only from the file's trailer,
        // inside VerifyCheck.
        VerifyCheck(in, sum, name);
    }

    // Reached only after every check has passed, so a failed load never mixes header values from
    // two files.
    MicSPL = h.micSPL;
    MicPhase = h.micPhase;
    Factor = h.factor;
    Frequency = h.frequency;
    GridSize = h.gridSize;
    X = h.x;
    Y = h.y;
    Z = h.z;
    ImpedanceMagnitude = h.impMag;
    ImpedancePhase = h.impPhase;
    WavesMin = h.wavesMin;
    WavesMax = h.wavesMax;
    SPLMax = h.splMax;
    SPLMin = h.splMin;
    PhaseMax = h.phaseMax;
    PhaseMin = h.phaseMin;
    StrideY = Z / Factor;
    StrideX = (Y / Factor) * StrideY;
    Count = int32_t(cells);
    Storage->Size = 4 * Count;
    Unsaved = false;
    // Check is replaced only when a sum was found; otherwise the recorded one stays.
    if (sum) Check = sum;
}

// Cases in order: no recorded Check (take the trailer as the sum and accept); the sum already
// equals Check; the trailer equals Check. Only then is the rest of the stream read, if not read
// already, to compute the sum, and a mismatch throws.
void TTarvoSingleFreq::VerifyCheck(ZlibFileReader& in, std::optional<uint32_t>& sum,
                                   const std::string& name) const {
    // The trailer answers without inflating the fields. Bytes after the
    // stream (which cost nothing of the fields) move it, so a sum recorded
    // from such a file may be either value, and only when both disagree is
    // the whole stream read.
    if (!Check) {
        if (!sum) sum = ZlibFileTrailer(in.path());
        return;
    }
    if (sum == Check) return;
    if (ZlibFileTrailer(in.path()) == Check) {
        sum = Check;
        return;
    }
    if (!in.checksum()) {
        in.skipRest();
        sum = in.checksum();
    }
    if (sum != Check)
        throw Error("Result File " + name +
                    " Is Not The One The Project Saved (Another Run, Or Damaged)");
}

// Writes the header in the same order LoadFromFile reads it with the header on. Size is set from
// the grid before the fields are written, and closing the writer finishes its checksum for the
// caller.
void TTarvoSingleFreq::WriteContent(ZlibFileWriter& out) {
    std::vector<unsigned char> header;
    header.reserve(kResultHeaderSize);
    header.insert(header.end(), kResultMagic, kResultMagic + sizeof kResultMagic);
    Put<uint16_t>(header, kResultVersion);
    header.insert(header.end(), 16, 0);
    for (float v : {MicSPL, MicPhase}) Put(header, v);
    Put(header, Factor);
    for (float v : {Frequency, GridSize}) Put(header, v);
    for (int32_t v : {X, Y, Z}) Put(header, v);
    for (float v : {ImpedanceMagnitude, ImpedancePhase, WavesMin, WavesMax, SPLMax, SPLMin,
                    PhaseMax, PhaseMin})
        Put(header, v);
    out.write(header.data(), header.size());

    Storage->Size = int32_t(4 * DownSampledCells(Factor, X, Y, Z));
    Storage->SaveToStream(out);
    out.close();
}

void TTarvoSingleFreq::SaveToFile() {
    // A File or Memory result whose fields are not in memory has nothing new
    // to write; writing a header-only file would destroy the fields on disk.
    if (StorageMode != kDataModeNone && !Storage->HasArrays()) return;
    if (Folder.empty())
        throw Error("No Data Folder For The Result Of " + FormatFixed(Frequency, 3));
    const int64_t cells = DownSampledCells(Factor, X, Y, Z);
    if (cells < 0) throw Error("Invalid Grid For A Result: " + GridText(Factor, X, Y, Z));

    const std::filesystem::path path = ResultFileName();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec)
        throw Error("Cannot Create Folder \"" + PathText(path.parent_path()) +
                    "\": " + ec.message());

    // The packed bytes go through SafeFileWriter with Link::Replace, so a link in the data folder
    // is replaced, not written through. Their checksum becomes Check, as a streamed write's would.
    if (packed_) {
        SafeFileWriter file(path, SafeFileWriter::Link::Replace);
        if (!file.open() || !file.write(packed_->bytes.data(), packed_->bytes.size()) ||
            !file.commit())
            throw Error("Cannot Write \"" + PathText(path) + "\": " + file.error());
        Unsaved = false;
        Check = packed_->check;
        packed_.reset();
        return;
    }
    ZlibFileWriter out(path, ZlibLevelForCompression(CompressionLevel));
    WriteContent(out);
    Unsaved = false;
    Check = out.checksum();
}

// Produces in memory the bytes SaveToFile would stream, together with their checksum, without
// touching the disk.
PackedResultFile TTarvoSingleFreq::PackFile() {
    if (StorageMode == kDataModeNone || !Storage->HasArrays())
        throw Error("No Fields To Pack For The Result Of " + FormatFixed(Frequency, 3));
    PackedResultFile packed;
    packed.compression = CompressionLevel;
    ZlibFileWriter out(packed.bytes, ZlibLevelForCompression(CompressionLevel));
    WriteContent(out);
    packed.check = out.checksum();
    return packed;
}

bool TTarvoSingleFreq::AdoptPackedFile(PackedResultFile packed) {
    // On any refusal packed_ stays as it was. The compression level must match, since the bytes
    // were made for it.
    if (StorageMode == kDataModeNone || !Storage->HasArrays() ||
        packed.compression != CompressionLevel)
        return false;
    // The content's sum without compressing it: stored blocks cost a copy.
    std::vector<unsigned char> stored;
    ZlibFileWriter out(stored, 0);
    WriteContent(out);
    // An image is adopted only if it was packed from exactly these fields; otherwise SaveToFile
    // will compress them again.
    if (out.checksum() != packed.check) return false;
    packed_ = std::move(packed);
    return true;
}

// Order matters: unsaved fields are saved with the old storage before it is replaced. A switch to
// Memory then reads them back from the file; a switch to File reads nothing until Activate.
void TTarvoSingleFreq::SetStorageMode(uint8_t mode) {
    mode = NormaliseDataMode(mode);
    if (mode == StorageMode) return;
    // Fields not yet in their file would be lost with the old storage; this
    // holds for a File-mode result whose write failed as well as for Memory.
    if (Unsaved && StorageMode != kDataModeNone) SaveToFile();
    Storage = MakeDataStorage(mode);
    StorageMode = mode;
    if (mode == kDataModeMemory) LoadFromFile(false, true);
}

void TTarvoSingleFreq::Activate() {
    // Unsaved fields in memory are newer than the file (their write failed).
    if (StorageMode == kDataModeFile && !(Unsaved && Storage->HasArrays())) {
        try {
            LoadFromFile(false, true);
            Damage.clear();
        } catch (const std::exception& e) {
            // A result without its file shows zero fields, and says why.
            Damage = e.what();
            // Any load failure is kept in Damage, and the fields are released before the storage
            // is activated.
            Deactivate();
        }
    }
    Storage->Activate();
}

void TTarvoSingleFreq::Deactivate() {
    // Unsaved File-mode fields are written before the storage is released; if SaveToFile throws,
    // Storage->Deactivate is not reached.
    if (StorageMode == kDataModeFile && Unsaved) SaveToFile();
    Storage->Deactivate();
}

} // namespace aurivo
