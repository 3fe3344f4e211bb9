#include "project_keys.h"

#include "project_types.h"
#include "tarvo_project.h"
#include "xml_util.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

namespace aurivo {

namespace {

// The bounds of the project window's spin boxes.
constexpr int64_t kMinGridSide = 10;
constexpr int64_t kMaxCells = 1000000;
// The project window caps the plan's end here.
constexpr float kMaxLastFrequency = 1000.0f;

enum class Kind { Integer, Real, Switch, Triple };

struct Key {
    const char* name;
    Kind kind;
    double lo, hi;    // accepted range (reals: lo exclusive when loOpen)
    bool loOpen;      // a real must be above lo, not at it
    bool fixedByGrid; // computed results depend on it: locked while they exist
    std::function<std::string(const TTarvoProject&)> get;
    std::function<void(TTarvoProject&, const double*)> set; // 1 value, or 3 for a triple
};

constexpr double kHuge = std::numeric_limits<double>::max();

using JobTask = ::Task;

std::string Real(float v) {
    return FormatReal5(v);
}

Key IntKey(const char* name, int32_t TTarvoProject::*field, double lo, double hi,
           bool fixedByGrid = false) {
    return {name,
            Kind::Integer,
            lo,
            hi,
            false,
            fixedByGrid,
            [field](const TTarvoProject& p) { return FormatInt(p.*field); },
            [field](TTarvoProject& p, const double* v) { p.*field = int32_t(v[0]); }};
}

Key RealKey(const char* name, float TTarvoProject::*field, double lo, bool loOpen,
            double hi = kHuge) {
    return {name,
            Kind::Real,
            lo,
            hi,
            loOpen,
            false,
            [field](const TTarvoProject& p) { return Real(p.*field); },
            [field](TTarvoProject& p, const double* v) { p.*field = float(v[0]); }};
}

Key DriverReal(const char* name, float DriverParameters::*field) {
    return {name,
            Kind::Real,
            0,
            kHuge,
            false,
            false,
            [field](const TTarvoProject& p) { return Real(p.Driver.*field); },
            [field](TTarvoProject& p, const double* v) { p.Driver.*field = float(v[0]); }};
}

Key DriverCell(const char* name, int32_t DriverParameters::*field) {
    return {name,
            Kind::Integer,
            1,
            double(kMaxCells),
            false,
            true,
            [field](const TTarvoProject& p) { return FormatInt(p.Driver.*field); },
            [field](TTarvoProject& p, const double* v) { p.Driver.*field = int32_t(v[0]); }};
}

Key JobReal(const char* name, float JobTask::*field, double lo) {
    return {name,
            Kind::Real,
            lo,
            kHuge,
            false,
            false,
            [field](const TTarvoProject& p) { return Real(p.Job.*field); },
            [field](TTarvoProject& p, const double* v) { p.Job.*field = float(v[0]); }};
}

Key JobSwitch(const char* name, uint8_t JobTask::*field) {
    return {name,
            Kind::Switch,
            0,
            1,
            false,
            false,
            [field](const TTarvoProject& p) { return FormatBool(p.Job.*field != 0); },
            [field](TTarvoProject& p, const double* v) { p.Job.*field = v[0] != 0 ? 1 : 0; }};
}

Key Switch(const char* name, bool TTarvoProject::*field) {
    return {name,
            Kind::Switch,
            0,
            1,
            false,
            false,
            [field](const TTarvoProject& p) { return FormatBool(p.*field); },
            [field](TTarvoProject& p, const double* v) { p.*field = v[0] != 0; }};
}

Key Byte(const char* name, uint8_t TTarvoProject::*field, double hi) {
    return {name,
            Kind::Integer,
            0,
            hi,
            false,
            false,
            [field](const TTarvoProject& p) { return FormatInt(p.*field); },
            [field](TTarvoProject& p, const double* v) { p.*field = uint8_t(v[0]); }};
}

const std::vector<Key>& Keys() {
    using P = TTarvoProject;
    using D = DriverParameters;
    static const std::vector<Key> keys = {
        IntKey("project.Xsize", &P::Xsize, kMinGridSide, kMaxCells, true),
        IntKey("project.Ysize", &P::Ysize, kMinGridSide, kMaxCells, true),
        IntKey("project.Zsize", &P::Zsize, kMinGridSide, kMaxCells, true),
        IntKey("project.MicX", &P::MicX, 0, kMaxCells),
        IntKey("project.MicY", &P::MicY, 0, kMaxCells),
        IntKey("project.MicZ", &P::MicZ, 0, kMaxCells),
        Byte("project.Compression", &P::Compression, 12),
        Switch("project.VisualResult", &P::VisualResult),
        Switch("project.Symmetry", &P::Symmetry),
        RealKey("project.GridSize", &P::GridSize, 0, true),
        RealKey("project.FreqMin", &P::FreqMin, 0, true),
        RealKey("project.FreqMax", &P::FreqMax, 0, true, kMaxLastFrequency),
        RealKey("project.FreqStep", &P::FreqStep, 1, true),
        Byte("project.DataMode", &P::DataMode, 2),
        DriverReal("driver.Re", &D::Re),
        DriverReal("driver.Sd", &D::Sd),
        DriverReal("driver.Fs", &D::Fs),
        DriverReal("driver.Vas", &D::Vas),
        DriverReal("driver.Qes", &D::Qes),
        DriverReal("driver.Qms", &D::Qms),
        DriverReal("driver.Le", &D::Le),
        DriverCell("driver.Xd", &D::x1),
        DriverCell("driver.Yd", &D::x2),
        DriverCell("driver.Zd", &D::x3),
        DriverReal("driver.Mms", &D::Mms),
        DriverReal("driver.Cms", &D::Cms),
        DriverReal("driver.Rms", &D::Rms),
        DriverReal("driver.BL", &D::BL),
        DriverReal("driver.R", &D::Radius),
        JobReal("job.start", &::Task::time_start, 0),
        JobReal("job.stop", &::Task::time_stop, 0),
        JobReal("job.Eo", &::Task::Eo, -kHuge),
        JobReal("job.Rg", &::Task::Rg, 0),
        JobSwitch("job.comp_phase", &::Task::compensate_phase),
        JobSwitch("job.sample_phase", &::Task::down_sample_phase),
        JobSwitch("job.sample_SPL", &::Task::down_sample_SPL),
        JobSwitch("job.trace", &::Task::trace),
        {"job.step", Kind::Integer, 1, double(std::numeric_limits<int32_t>::max()), false, false,
         [](const P& p) { return FormatInt(p.Job.progress_step); },
         [](P& p, const double* v) { p.Job.progress_step = int32_t(v[0]); }},
        {"mic", Kind::Triple, 0, double(kMaxCells), false, false,
         [](const P& p) {
             return FormatInt(p.MicX) + "," + FormatInt(p.MicY) + "," + FormatInt(p.MicZ);
         },
         [](P& p, const double* v) {
             p.MicX = int32_t(v[0]);
             p.MicY = int32_t(v[1]);
             p.MicZ = int32_t(v[2]);
         }},
    };
    return keys;
}

const Key& Find(std::string_view name) {
    for (const Key& key : Keys())
        if (name == key.name) return key;
    std::string text = "Unknown key \"";
    text += std::string(name.substr(0, 60));
    text += "\" (aurivo-cli get FILE lists every key)";
    throw Error(text);
}

std::string Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

[[noreturn]] void Refuse(const Key& key, std::string_view text, const std::string& why) {
    std::string message = key.name;
    message += " = \"";
    message += std::string(text.substr(0, 60));
    message += "\": ";
    message += why;
    throw Error(message);
}

std::string Number(double v) {
    return FormatRealG(float(v));
}

// One number of the key's kind from `text`, checked against its range.
double ParseOne(const Key& key, std::string_view whole, const std::string& text) {
    double value = 0;
    if (key.kind == Kind::Switch) {
        bool on = false;
        if (!ParseBool(text, on)) Refuse(key, whole, "not True or False");
        return on ? 1 : 0;
    }
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (key.kind == Kind::Real) {
        const auto [stop, ec] = std::from_chars(begin, end, value);
        if (ec != std::errc() || stop != end || text.empty()) Refuse(key, whole, "not a number");
        if (!std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<float>::max()))
            Refuse(key, whole, "not a finite number");
    } else {
        int64_t integer = 0;
        const auto [stop, ec] = std::from_chars(begin, end, integer);
        if (ec != std::errc() || stop != end || text.empty())
            Refuse(key, whole, "not a whole number");
        value = double(integer);
    }
    if (key.loOpen ? !(value > key.lo) : value < key.lo)
        Refuse(key, whole,
               std::string(key.loOpen ? "must be above " : "must be at least ") + Number(key.lo));
    if (value > key.hi) Refuse(key, whole, "must be at most " + Number(key.hi));
    return value;
}

} // namespace

const std::vector<std::string>& ProjectKeys() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Key& key : Keys()) out.emplace_back(key.name);
        return out;
    }();
    return names;
}

bool IsDerivedDriverKey(std::string_view key) {
    for (const char* name : {"driver.Mms", "driver.Cms", "driver.Rms", "driver.BL", "driver.R"})
        if (key == name) return true;
    return false;
}

bool IsThieleSmallKey(std::string_view key) {
    for (const char* name : {"driver.Re", "driver.Sd", "driver.Fs", "driver.Vas", "driver.Qes",
                             "driver.Qms", "driver.Le"})
        if (key == name) return true;
    return false;
}

std::string GetProjectValue(const TTarvoProject& project, std::string_view key) {
    return Find(key).get(project);
}

void SetProjectValue(TTarvoProject& project, std::string_view name, std::string_view text) {
    const Key& key = Find(name);
    double values[3] = {0, 0, 0};
    if (key.kind == Kind::Triple) {
        std::string rest(text);
        for (int n = 0; n < 3; ++n) {
            const size_t comma = rest.find(',');
            if ((n < 2) != (comma != std::string::npos))
                Refuse(key, text, "three whole numbers x,y,z");
            Key one = key;
            one.kind = Kind::Integer;
            values[n] = ParseOne(one, text, Trimmed(rest.substr(0, comma)));
            rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        }
    } else {
        values[0] = ParseOne(key, text, Trimmed(text));
    }
    if (key.fixedByGrid && project.HasResults())
        Refuse(key, text,
               "the project has results computed on this grid (clear them first: "
               "--clear-results)");
    key.set(project, values);
}

std::string ProjectValuesProblem(const TTarvoProject& p) {
    if (std::string problem = GridProblem(p.Xsize, p.Ysize, p.Zsize); !problem.empty())
        return problem;
    // Messages built piece by piece: GCC 12 warns falsely on "text" + string.
    const auto outside = [&](const char* what, int32_t x, int32_t y, int32_t z) {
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
