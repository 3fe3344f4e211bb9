/*
 * Reads a project's results for scripts. MicResponse walks every stored result, selecting each so
 * its fields are loaded, and gathers the microphone response and impedance. ResultField picks the
 * result nearest a frequency and copies one down-sampled field array. Both go through p.Data's
 * Select, so they take the project non-const. ParseFieldKind turns a user's field name into the
 * FieldKind that ResultField takes.
 */
#include "result_tables.h"

#include "project_types.h"
#include "tarvo_project.h"
#include "xml_util.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace aurivo {

std::vector<ResponsePoint> MicResponse(TTarvoProject& p) {
    std::vector<ResponsePoint> points;
    for (int n = 0; n < p.Data.Count(); ++n) {
        p.Data.Select(n); // a File-mode result reads its fields when it becomes current
        TTarvoSingleFreq* r = p.Data.At(n);
        // A damaged result is skipped before anything is read from it, so none of its zeros enter
        // the list.
        if (!r->Damage.empty()) continue;
        ResponsePoint point{
            r->Frequency,  0, 0, r->ImpedanceMagnitude, r->ImpedancePhase, r->SettleChange,
            r->Unsettled()};
        r->GetMicResponse(p.MicX, p.MicY, p.MicZ, point.spl, point.phase);
        points.push_back(point);
    }
    p.Data.Deselect();
    // stable_sort keeps results of equal frequency in their stored order.
    std::stable_sort(
        points.begin(), points.end(),
        [](const ResponsePoint& a, const ResponsePoint& b) { return a.frequency < b.frequency; });
    return points;
}

FieldKind ParseFieldKind(std::string_view name) {
    // At most 60 characters are kept, which bounds the error text for an overlong name. Matching
    // ignores case, so "SPL" and "spl" both give FieldKind::SPL.
    std::string lower(name.substr(0, 60));
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (lower == "pressure") return FieldKind::Pressure;
    if (lower == "spl") return FieldKind::SPL;
    if (lower == "phase") return FieldKind::Phase;
    std::string text = "Unknown field \"";
    text += lower;
    text += "\": give \"spl\", \"phase\" or \"pressure\"";
    throw Error(text);
}

FieldArray ResultField(TTarvoProject& p, float frequency, FieldKind kind) {
    int best = -1;
    float distance = 0;
    for (int n = 0; n < p.Data.Count(); ++n) {
        const float d = std::fabs(p.Data.At(n)->Frequency - frequency);
        if (best < 0 || d < distance) {
            best = n;
            distance = d;
        }
    }
    // The nearest result must lie within 0.1 % of the request: asking for 1000 Hz accepts 999.5 Hz
    // but refuses 1002 Hz. The negated test also refuses a NaN distance.
    if (best < 0 || !(distance <= 0.001f * std::fabs(frequency))) {
        std::string text = "The project has no result at ";
        text += FormatRealG(frequency);
        text += " Hz";
        throw Error(text);
    }
    if (p.DataMode == kDataModeNone)
        throw Error("The project keeps no fields (data mode None): only the microphone "
                    "response and the impedance of each result are stored");
    p.Data.Select(best);
    const TTarvoSingleFreq& r = *p.Data.At(best);
    if (!r.Damage.empty()) throw Error(r.Damage);
    const TCustomDataStorage* storage = r.Storage.get();
    if (storage == nullptr || !storage->HasArrays())
        throw Error("The result's fields are not available");
    FieldArray field;
    field.factor = r.Factor;
    // Integer division gives the down-sampled grid size, e.g. X 101 with factor 2 gives nx 50.
    field.nx = r.X / r.Factor;
    field.ny = r.Y / r.Factor;
    field.nz = r.Z / r.Factor;
    field.frequency = r.Frequency;
    const int64_t cells = int64_t(field.nx) * field.ny * field.nz;
    // The product is taken in 64 bits and checked against the storage's cell count before copying.
    // A header larger than the arrays is therefore refused instead of being read past their end.
    if (cells <= 0 || cells > storage->Cells()) throw Error("The result's fields are damaged");
    const float* source = kind == FieldKind::Pressure ? storage->Waves.get()
                          : kind == FieldKind::SPL    ? storage->SPL.get()
                                                      : storage->Phase.get();
    field.values.assign(source, source + cells);
    return field;
}

} // namespace aurivo
