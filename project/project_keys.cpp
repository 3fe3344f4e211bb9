/*
 * Maps named keys such as "project.Xsize", "faces" or "mic" onto fields of the project, its driver
 * and its job. Each key has a kind, a range, a getter, a setter and an exact reader.
 * SetProjectValue finds a key by name, parses the text for its kind and checks the range. For keys
 * tied to the grid, it also refuses while results exist. SetProjectValues applies a list of values
 * in order, checks the whole project once at the end and may complete the driver through the
 * solver; any failure puts back every key's earlier value.
 */
#include "project_keys.h"

#include "driver_catalog.h"
#include "driver_consistency.h"
#include "face_walls.h"
#include "project_types.h"
#include "tarvo_class.h"
#include "tarvo_project.h"
#include "xml_util.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>

namespace aurivo {

namespace {

// The bounds of the project window's spin boxes.
constexpr int64_t kMinGridSide = 10;
// Largest cell count along a side, and the highest coordinate a microphone or driver key accepts.
constexpr int64_t kMaxCells = 1000000;
// The project window caps the plan's end here.
constexpr float kMaxLastFrequency = 1000.0f;

// Integer, Real and Switch keys take one value, Triple three (x,y,z) and Faces six.
enum class Kind { Integer, Real, Switch, Triple, Faces };

// Values one key takes at most (the six faces).
constexpr std::size_t kMostValues = 6;

struct Key {
    const char* name;
    Kind kind;
    double lo, hi;    // accepted range (reals: lo exclusive when loOpen)
    bool loOpen;      // a real must be above lo, not at it
    bool fixedByGrid; // computed results depend on it: locked while they exist
    std::function<std::string(const TTarvoProject&)> get;
    std::function<void(TTarvoProject&, const double*)> set;  // 1 value, 3 or 6 for the kinds
    std::function<void(const TTarvoProject&, double*)> read; // exact: what set takes back
};

// Upper bound for keys that have no real ceiling.
constexpr double kHuge = std::numeric_limits<double>::max();
constexpr double kCells = double(kMaxCells);

using JobTask = ::Task;

// What a value accepts beyond its kind.
struct Limits {
    double lo = 0, hi = kHuge;
    bool loOpen = false;
    bool fixedByGrid = false;
};

// The part of the project a field belongs to.
template <typename Part, typename Project> auto& PartOf(Project& p) {
    // Chosen at compile time from the field's owner type, so one Field template serves members of
    // the project, of its driver and of its job alike.
    if constexpr (std::is_same_v<Part, DriverParameters>)
        return p.Driver;
    else if constexpr (std::is_same_v<Part, JobTask>)
        return p.Job;
    else
        return p;
}

// A value as the project file writes it.
template <typename T> std::string Text(Kind kind, T value) {
    // Switches are written by whether they are nonzero, reals through float, everything else as a
    // 64-bit integer.
    if (kind == Kind::Switch) return FormatBool(value != 0);
    if (kind == Kind::Real) return FormatReal(float(value));
    return FormatInt(int64_t(value));
}

template <typename Part, typename T>
Key Field(const char* name, Kind kind, T Part::*field, Limits limits = {}) {
    return {name,
            kind,
            limits.lo,
            limits.hi,
            limits.loOpen,
            limits.fixedByGrid,
            [field, kind](const TTarvoProject& p) { return Text(kind, PartOf<Part>(p).*field); },
            [field](TTarvoProject& p, const double* v) {
                // The parsed double is cast to the field's own type; ParseOne has already held it
                // to the key's range.
                PartOf<Part>(p).*field = static_cast<T>(v[0]);
            },
            [field](const TTarvoProject& p, double* v) {
                v[0] = static_cast<double>(PartOf<Part>(p).*field);
            }};
}

// One face's reflection factor, by its element's name.
Key FaceKey(const char* name, std::size_t face) {
    return {name,
            Kind::Real,
            0,
            1,
            false,
            false,
            [face](const TTarvoProject& p) { return FormatReal(p.Faces[face]); },
            [face](TTarvoProject& p, const double* v) { p.Faces[face] = float(v[0]); },
            [face](const TTarvoProject& p, double* v) { v[0] = double(p.Faces[face]); }};
}

// Built once, on the first call, so its order never changes: ValuesSnapshot reads and restores
// relying on this same order.
const std::vector<Key>& Keys() {
    using P = TTarvoProject;
    using D = DriverParameters;
    using J = JobTask;
    constexpr Kind I = Kind::Integer, R = Kind::Real, S = Kind::Switch;
    // Grid sides run from 10 to a million cells and are locked while results exist, since results
    // depend on the grid.
    const Limits gridSide{.lo = kMinGridSide, .hi = kCells, .fixedByGrid = true};
    const Limits cell{.hi = kCells};
    // Above zero but not at it: FreqMin "0" is refused, "0.5" is taken.
    const Limits above0{.loOpen = true};
    const Limits driverCell{.lo = 1, .hi = kCells, .fixedByGrid = true};
    static const std::vector<Key> keys = {
        Field("project.Xsize", I, &P::Xsize, gridSide),
        Field("project.Ysize", I, &P::Ysize, gridSide),
        Field("project.Zsize", I, &P::Zsize, gridSide),
        Field("project.MicX", I, &P::MicX, cell),
        Field("project.MicY", I, &P::MicY, cell),
        Field("project.MicZ", I, &P::MicZ, cell),
        Field("project.Compression", I, &P::Compression, {.hi = 12}),
        Field("project.VisualResult", S, &P::VisualResult),
        // Results are read through the cell size and the mirror: fixed with them.
        Field("project.Symmetry", S, &P::Symmetry, {.fixedByGrid = true}),
        // A cell from a millimetre to a metre: outside, a run gives numbers of
        // no meaning (or none at all) and reports them as computed.
        Field("project.GridSize", R, &P::GridSize, {.lo = 0.001, .hi = 1, .fixedByGrid = true}),
        Field("project.FreqMin", R, &P::FreqMin, above0),
        Field("project.FreqMax", R, &P::FreqMax, {.hi = kMaxLastFrequency, .loOpen = true}),
        Field("project.FreqStep", R, &P::FreqStep, {.lo = 1, .loOpen = true}),
        Field("project.DataMode", I, &P::DataMode, {.hi = 2}),
        FaceKey("project.FaceXmin", 0),
        FaceKey("project.FaceXmax", 1),
        FaceKey("project.FaceYmin", 2),
        FaceKey("project.FaceYmax", 3),
        FaceKey("project.FaceZmin", 4),
        FaceKey("project.FaceZmax", 5),
        // All six faces at once: "R" or "R1,...,R6" in the face order.
        {"faces", Kind::Faces, 0, 1, false, false, [](const P& p) { return FormatFaces(p.Faces); },
         [](P& p, const double* v) {
             for (std::size_t n = 0; n < p.Faces.size(); ++n) p.Faces[n] = float(v[n]);
         },
         [](const P& p, double* v) {
             for (std::size_t n = 0; n < p.Faces.size(); ++n) v[n] = p.Faces[n];
         }},
        // Beyond any loudspeaker driver: ohm, m², Hz, litres, H.
        Field("driver.Re", R, &D::Re, {.hi = 1000}),
        Field("driver.Sd", R, &D::Sd, {.hi = 10}),
        Field("driver.Fs", R, &D::Fs, {.hi = 100000}),
        Field("driver.Vas", R, &D::Vas, {.hi = 1e6}),
        Field("driver.Qes", R, &D::Qes, {.hi = 1000}),
        Field("driver.Qms", R, &D::Qms, {.hi = 1000}),
        Field("driver.Le", R, &D::Le, {.hi = 1}),
        Field("driver.Xd", I, &D::x1, driverCell),
        Field("driver.Yd", I, &D::x2, driverCell),
        Field("driver.Zd", I, &D::x3, driverCell),
        Field("driver.Mms", R, &D::Mms),
        Field("driver.Cms", R, &D::Cms),
        Field("driver.Rms", R, &D::Rms),
        Field("driver.BL", R, &D::BL),
        Field("driver.R", R, &D::Radius),
        Field("job.start", R, &J::time_start),
        Field("job.stop", R, &J::time_stop),
        Field("job.Eo", R, &J::Eo, {.lo = -1000, .hi = 1000}),
        Field("job.Rg", R, &J::Rg, {.hi = 1000}),
        Field("job.comp_phase", S, &J::compensate_phase),
        Field("job.sample_phase", S, &J::down_sample_phase),
        Field("job.sample_SPL", S, &J::down_sample_SPL),
        Field("job.trace", S, &J::trace),
        Field("job.step", I, &J::progress_step,
              {.lo = 1, .hi = double(std::numeric_limits<int32_t>::max())}),
        Field("job.broadband", S, &P::Broadband),
        {"mic", Kind::Triple, 0, kCells, false, false,
         [](const P& p) {
             return FormatInt(p.MicX) + "," + FormatInt(p.MicY) + "," + FormatInt(p.MicZ);
         },
         [](P& p, const double* v) {
             p.MicX = int32_t(v[0]);
             p.MicY = int32_t(v[1]);
             p.MicZ = int32_t(v[2]);
         },
         [](const P& p, double* v) {
             v[0] = p.MicX;
             v[1] = p.MicY;
             v[2] = p.MicZ;
         }},
    };
    return keys;
}

// A linear search over the table; an unknown name is cut to 60 characters in the message.
const Key& Find(std::string_view name) {
    for (const Key& key : Keys())
        if (name == key.name) return key;
    std::string text = "Unknown key \"";
    text += std::string(name.substr(0, 60));
    text += "\" (aurivo-cli get FILE lists every key)";
    throw Error(text);
}

// Strips only spaces and tabs at both ends: " 12\t" becomes "12", while inner blanks stay and then
// fail the parse.
std::string Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// The message starts with the key's name and the text as given, cut to at most 60 characters.
[[noreturn]] void Refuse(const Key& key, std::string_view text, const std::string& why) {
    std::string message = key.name;
    message += " = \"";
    message += std::string(text.substr(0, 60));
    message += "\": ";
    message += why;
    throw Error(message);
}

std::string Number(double v) {
    return FormatGeneral(v, 6);
}

// One number of the key's kind from `text`, checked against its range.
double ParseOne(const Key& key, std::string_view whole, const std::string& text) {
    double value = 0;
    if (key.kind == Kind::Switch) {
        bool on = false;
        // A switch gives 1 or 0 and returns here, before any range check.
        if (!ParseBool(text, on)) Refuse(key, whole, "not True or False");
        return on ? 1 : 0;
    }
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (key.kind == Kind::Real) {
        const auto [stop, ec] = std::from_chars(begin, end, value);
        // from_chars must consume the whole text: "12abc" stops early and is refused; an empty
        // text is refused by its own test.
        if (ec != std::errc() || stop != end || text.empty()) Refuse(key, whole, "not a number");
        // The value ends up in a float field, so anything beyond float's largest value, e.g. 1e39,
        // is refused, as are inf and nan.
        if (!std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<float>::max()))
            Refuse(key, whole, "not a finite number");
    } else {
        int64_t integer = 0;
        // Integers parse into 64 bits; a decimal such as "2.5" leaves ".5" unread and is refused.
        const auto [stop, ec] = std::from_chars(begin, end, integer);
        if (ec != std::errc() || stop != end || text.empty())
            Refuse(key, whole, "not a whole number");
        value = double(integer);
    }
    // With loOpen the value must exceed lo: FreqStep "1" is refused and "1.5" is taken. Otherwise
    // lo itself is allowed, as with Compression "0".
    if (key.loOpen ? !(value > key.lo) : value < key.lo)
        Refuse(key, whole,
               std::string(key.loOpen ? "must be above " : "must be at least ") + Number(key.lo));
    if (value > key.hi) Refuse(key, whole, "must be at most " + Number(key.hi));
    return value;
}

} // namespace

const std::vector<std::string>& ProjectKeys() {
    // The names are collected once, in table order.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Key& key : Keys()) out.emplace_back(key.name);
        return out;
    }();
    return names;
}

std::string GetProjectValue(const TTarvoProject& project, std::string_view key) {
    return Find(key).get(project);
}

void SetProjectValue(TTarvoProject& project, std::string_view name, std::string_view text) {
    const Key& key = Find(name);
    double values[kMostValues] = {};
    if (key.kind == Kind::Faces) {
        FaceWalls faces{};
        // ParseFaces returns a reason instead of throwing; a non-empty reason becomes the refusal.
        if (const std::string why = ParseFaces(text, faces); !why.empty()) Refuse(key, text, why);
        for (std::size_t n = 0; n < faces.size(); ++n) values[n] = faces[n];
    } else if (key.kind == Kind::Triple) {
        std::string rest(text);
        // Exactly two commas are accepted. Each of the first two parts needs a comma after it, and
        // the last part must have none. "1,2" fails at the third part; "1,2,3,4" fails because the
        // third part still holds a comma.
        for (int n = 0; n < 3; ++n) {
            const size_t comma = rest.find(',');
            if ((n < 2) != (comma != std::string::npos))
                Refuse(key, text, "three whole numbers x,y,z");
            // Each part is parsed as an integer under the triple's own range, 0 to a million.
            Key one = key;
            one.kind = Kind::Integer;
            values[n] = ParseOne(one, text, Trimmed(rest.substr(0, comma)));
            rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        }
    } else {
        values[0] = ParseOne(key, text, Trimmed(text));
    }
    // Checked after parsing, so bad text is refused first; the lock holds even when the new value
    // equals the old one.
    if (key.fixedByGrid && project.HasResults())
        Refuse(key, text,
               "the project has results computed on this grid (clear them first: "
               "--clear-results)");
    key.set(project, values);
}

namespace {

// Every value of the project, exactly, to go back to after a refused set.
class ValuesSnapshot {
public:
    // Reads every key through read, in table order, including the overlapping "faces" and "mic"
    // rows.
    explicit ValuesSnapshot(const TTarvoProject& p) {
        for (const Key& key : Keys()) {
            std::array<double, kMostValues> v{};
            key.read(p, v.data());
            values_.push_back(v);
        }
    }
    // Sets values back in the same order; the overlapping rows write the same numbers twice, so
    // their order among themselves does not matter.
    void Restore(TTarvoProject& p) const {
        std::size_t n = 0;
        for (const Key& key : Keys()) key.set(p, values_[n++].data());
    }

private:
    std::vector<std::array<double, kMostValues>> values_;
};

} // namespace

std::vector<std::string> SetProjectValues(TTarvoProject& p, const std::vector<ProjectValue>& values,
                                          const std::function<QString()>& driverDatabase,
                                          const std::function<TTarvoClass*()>& solver) {
    const ValuesSnapshot before(p);
    try {
        DriverValuesGiven given;
        for (const ProjectValue& value : values) {
            // "driver" is not a table key: it loads a database entry by name and counts as given
            // Thiele-Small values.
            if (value.key == "driver") {
                const QString database = driverDatabase ? driverDatabase() : QString();
                if (database.isEmpty())
                    throw Error("The driver database \"drivers.db\" was not found");
                ApplyDriver(p, DriverByName(database, value.text));
                given.AddThieleSmall();
                continue;
            }
            // Values apply in list order, so a later value of the same key overrides an earlier
            // one.
            SetProjectValue(p, value.key, value.text);
            given.Add(value.key);
        }
        // The grid and positions are checked only once every value is in, so one call may shrink
        // the grid and move the microphone inside it.
        if (const std::string problem = ProjectValuesProblem(p); !problem.empty())
            throw Error(problem);
        // Nothing given bears on the derived driver values, so no solver is needed.
        if (!given.ChangesDerivation()) return {};
        TTarvoClass* controller = solver ? solver() : nullptr;
        if (controller == nullptr)
            throw Error("The solver is needed to derive the driver's values");
        return CompleteDriver(p.Driver, given,
                              [&](DriverParameters& d) { controller->CompleteDriver(&d); });
    } catch (...) {
        // Restores every table key from the snapshot taken before the first change, then rethrows,
        // so a refused list leaves the key values as they were.
        before.Restore(p);
        throw;
    }
}

std::string ProjectValuesProblem(const TTarvoProject& p) {
    // The grid is checked first, and only the first problem found is returned: the driver's comes
    // before the microphone's.
    if (std::string problem = GridProblem(p.Xsize, p.Ysize, p.Zsize); !problem.empty())
        return problem;
    // Messages built piece by piece: GCC 12 warns falsely on "text" + string.
    const auto outside = [&](const char* what, int32_t x, int32_t y, int32_t z) {
        // Positions are zero-based: on a 50 x 40 x 30 grid x runs from 0 to 49, so a microphone at
        // (50, 0, 0) is reported outside.
        if (x >= 0 && y >= 0 && z >= 0 && x < p.Xsize && y < p.Ysize && z < p.Zsize)
            return std::string();
        std::string text = what;
        text += " at (";
        text += FormatInt(x);
        text += ", ";
        text += FormatInt(y);
        text += ", ";
        text += FormatInt(z);
        text += ") is outside the grid of ";
        text += FormatInt(p.Xsize);
        text += " x ";
        text += FormatInt(p.Ysize);
        text += " x ";
        text += FormatInt(p.Zsize);
        text += " cells";
        return text;
    };
    if (std::string problem = outside("The driver", p.Driver.x1, p.Driver.x2, p.Driver.x3);
        !problem.empty())
        return problem;
    return outside("The microphone", p.MicX, p.MicY, p.MicZ);
}

} // namespace aurivo
