// What scripts read of a project's results: the microphone response and the
// impedance over frequency, and one field of one frequency as an array.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace aurivo {

class TTarvoProject;

struct ResponsePoint {
    float frequency, spl, phase, z, zPhase;
    // The result's measure of settling (TTarvoSingleFreq::SettleChange).
    std::optional<float> settleChange = std::nullopt;
    bool unsettled = false;
};

// Every readable result's microphone response and impedance, by rising
// frequency. A result whose fields cannot be read is left out (its zeros
// would pass for data); LoadProblems then names it.
std::vector<ResponsePoint> MicResponse(TTarvoProject& project);

enum class FieldKind { Pressure, SPL, Phase };

// "pressure", "spl" or "phase" (any case); raises aurivo::Error otherwise.
FieldKind ParseFieldKind(std::string_view name);

// A field of one result on its down-sampled grid: value (i, j, k) at
// (i * ny + j) * nz + k, cell (i, j, k) standing for full cell
// (factor*i, factor*j, factor*k).
struct FieldArray {
    int32_t nx = 0, ny = 0, nz = 0, factor = 2;
    float frequency = 0;
    std::vector<float> values;
};

// The field of the result nearest to `frequency` (within 0.1 %). Raises
// aurivo::Error when there is no such result, the project keeps no fields
// (data mode None) or its file cannot be read.
FieldArray ResultField(TTarvoProject& project, float frequency, FieldKind kind);

} // namespace aurivo
