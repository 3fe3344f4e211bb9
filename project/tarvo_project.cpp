/*
 * Holds one project: grid and wall cells, driver, job, frequency plan, enclosure and results,
 * backed by a pugixml document made from a fixed template. SetDimensions sizes Walls for the grid,
 * and PrepareRun copies every setting into a TTarvoClass before a run, taking back the driver as
 * ApplyDriver left it; PlanProblem is the check to pass before that. Results come in through
 * AddResult, which hands Context() to Data, and their files live under DataFolder()/data, so
 * SetFileName and CopyDataFiles keep that folder and each result's Folder in step. Free functions
 * estimate the solver's time step, the memory on hand and how many broadband frequencies fit at
 * once.
 */
#include "tarvo_project.h"

#include "tarvo_class.h"
#include "xml_util.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

namespace aurivo {

namespace fs = std::filesystem;

namespace {
// Gives the document its root and four empty sections, so project, driver, job and results exist
// from the start.
const char kTemplate[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><trv> <project/> <driver/> <job/> <results/></trv>";

// The job of a new project: a 10 to 60 ms window, traces and all switches on.
::Task DefaultJob() {
    ::Task job{};
    job.time_start = 0.01f;
    job.time_stop = 0.06f;
    job.trace = 0xFF;
    job.progress_step = 10;
    job.compensate_phase = 0xFF;
    job.down_sample_SPL = 0xFF;
    job.down_sample_phase = 0xFF;
    return job;
}
} // namespace

TTarvoProject::TTarvoProject() {
    // parse_declaration keeps the <?xml ...?> line as a node of the document.
    document_.load_string(kTemplate, pugi::parse_default | pugi::parse_declaration);
    Driver.x1 = 8;
    Driver.x2 = 5;
    Driver.x3 = 5;
    Job = DefaultJob();
}

TTarvoProject::~TTarvoProject() {
    // Results are cleared first, which frees their fields before the other members go.
    Data.Clear();
}

// E.g. 1000 x 1000 x 3000 is 3e9 cells, above INT32_MAX (2147483647), and gives the message, as
// does a size of 0; an empty string means the grid is acceptable.
std::string GridProblem(int32_t X, int32_t Y, int32_t Z) {
    const int64_t n = int64_t{X} * Y * Z;
    if (X > 0 && Y > 0 && Z > 0 && n <= INT32_MAX) return {};
    return "The grid " + std::to_string(X) + " x " + std::to_string(Y) + " x " + std::to_string(Z) +
           " is not possible: each size must be above 0 and the cells at most " +
           std::to_string(INT32_MAX);
}

void TTarvoProject::SetDimensions(int32_t X, int32_t Y, int32_t Z) {
    // The solver counts cells in 32 bits: a larger grid (from a damaged or
    // hostile file, say) is refused before anything is allocated.
    const int64_t n = int64_t{X} * Y * Z;
    // The sizes stay as they were when the grid is refused.
    if (std::string problem = GridProblem(X, Y, Z); !problem.empty()) throw Error(problem);
    try {
        // One byte per cell, each starting at 0; Xsize, Ysize and Zsize change only after this
        // allocation succeeded.
        Walls.assign(static_cast<std::size_t>(n), 0);
    } catch (const std::bad_alloc&) {
        throw Error("Not enough memory for a grid of " + std::to_string(n) + " cells");
    }
    Xsize = X;
    Ysize = Y;
    Zsize = Z;
}

void TTarvoProject::CopyWalls(uint8_t* destination) const {
    // destination must hold Walls.size() bytes; nothing is copied for a null destination or an
    // empty grid.
    if (destination != nullptr && !Walls.empty())
        std::memcpy(destination, Walls.data(), Walls.size());
}

void TTarvoProject::LoadSample() {
    Symmetry = false;
    Faces = {};
    GridSize = 0.01f;
    Driver.Re = 4.5f;
    Driver.Sd = 0.049f;
    Driver.Fs = 23.0f;
    Driver.Vas = 235.0f;
    Driver.Qes = 0.5f;
    Driver.Qms = 5.1f;
    Driver.Le = 0.0f;
    // Places the driver at two thirds of X and the middle of Y and Z; e.g. a 120 x 80 x 60 grid
    // gives cell (80, 40, 30).
    Driver.x1 = (2 * Xsize) / 3;
    Driver.x2 = Ysize / 2;
    Driver.x3 = Zsize / 2;
    Job = DefaultJob();
    Job.frequency = 500.0f;
    Job.Eo = 2.83f;
    Job.Rg = 0.0f;
    // The walls are left alone when Walls does not match the grid, as before SetDimensions.
    if (static_cast<int64_t>(Walls.size()) != int64_t{Xsize} * Ysize * Zsize) return;
    // Marks a square of up to 29 x 29 wall cells (j and k from centre - 14 to centre + 14) in the
    // plane x = x1, clipped to the grid; the index (x*Y + y)*Z + z puts x slowest.
    for (int32_t j = Driver.x2 - 14; j <= Driver.x2 + 14; ++j)
        for (int32_t k = Driver.x3 - 14; k <= Driver.x3 + 14; ++k)
            if (j >= 0 && j < Ysize && k >= 0 && k < Zsize && Driver.x1 >= 0 && Driver.x1 < Xsize)
                Walls[static_cast<std::size_t>((int64_t{Driver.x1} * Ysize + j) * Zsize + k)] = 1;
}

void TTarvoProject::PrepareRun(TTarvoClass& c) {
    // Sizing c first makes its Walls match the grid, which the copy checks before writing.
    c.SetDimensions(Xsize, Ysize, Zsize);
    if (c.Walls.size() == Walls.size()) CopyWalls(c.Walls.data());
    c.Driver = Driver;
    c.GridSize = GridSize;
    c.Symmetry = Symmetry;
    c.FaceWalls = Faces;
    c.Task = Job;
    c.SetFrequency(FreqMin);
    c.BroadbandPlan.clear();
    c.BroadbandPass = 0;
    // A broadband plan is made only when Broadband is set; BroadbandPass is then how many of its
    // frequencies fit in half the available memory, at least 1.
    if (Broadband) {
        c.BroadbandPlan = FrequencyPlan(FreqMin, FreqMax, FreqStep, kMaxPlanFrequencies);
        c.BroadbandPass =
            BroadbandPassSize(Xsize, Ysize, Zsize, c.BroadbandPlan.size(), AvailableMemoryBytes());
    }
    c.ApplyDriver();
    // ApplyDriver may change the driver in c; taking it back keeps the project's Driver equal to
    // the one the run uses.
    Driver = c.Driver;
}

void TTarvoProject::ComputeDriverParameters(TTarvoClass& c) {
    c.CompleteDriver(&Driver);
}

ResultContext TTarvoProject::Context() const {
    ResultContext ctx;
    ctx.dataMode = DataMode;
    ctx.dataFolder = DataFolder();
    ctx.X = Xsize;
    ctx.Y = Ysize;
    ctx.Z = Zsize;
    ctx.gridSize = GridSize;
    ctx.micX = MicX;
    ctx.micY = MicY;
    ctx.micZ = MicZ;
    ctx.compression = Compression;
    return ctx;
}

void TTarvoProject::AddResult(const float* pressure, const float* spl, const float* phase,
                              float frequency, float impedanceMagnitude, float impedancePhase,
                              std::optional<PackedResultFile> packed,
                              std::optional<float> settleChange) {
    // Errors from Add, such as a failed write of the previous result, go to Hooks.Fail; the new
    // result has been added all the same.
    try {
        Data.Add(Context(), pressure, spl, phase, frequency, impedanceMagnitude, impedancePhase,
                 std::move(packed), settleChange);
    } catch (const std::exception& e) {
        Hooks.Fail(e.what());
    }
}

PackedResultFile TTarvoProject::PackResult(const float* pressure, const float* spl,
                                           const float* phase, float frequency,
                                           float impedanceMagnitude, float impedancePhase) const {
    // Memory mode keeps the fields in the temporary result so PackFile can compress them; the
    // result is not added to Data and is freed on return.
    ResultContext context = Context();
    context.dataMode = kDataModeMemory;
    return MakeResult(context, pressure, spl, phase, frequency, impedanceMagnitude, impedancePhase)
        ->PackFile();
}

void TTarvoProject::ClearResults() {
    Data.Clear();
    // Removes every child of results, the extremes included, while the result files on disk stay.
    pugi::xml_node results = Child(Root(), "results");
    while (pugi::xml_node child = results.first_child()) results.remove_child(child);
}

std::vector<std::string> TTarvoProject::LoadProblems() const {
    std::vector<std::string> lines = Enclosure.Problems();
    for (std::string& line : lines) line.insert(0, "Enclosure ");
    for (std::string& line : Data.Problems()) lines.push_back(std::move(line));
    return lines;
}

bool TTarvoProject::HasResults() {
    // Unsaved results count, and so does any entry under results/Data as the last store or load
    // left the document.
    if (Data.HasUnsaved()) return true;
    pugi::xml_node data = Child(Root(), "results").child("Data");
    return data && data.first_child();
}

void TTarvoProject::SetDataMode(uint8_t mode) {
    // DataMode is set before the conversion, even when Data.SetDataMode traces a failure.
    DataMode = mode;
    Data.SetDataMode(mode, Hooks);
}

fs::path TTarvoProject::DataFolder() const {
    // Without a file name there is no folder of the project's own: nothing may
    // be written next to some unrelated place.
    if (FileName.empty()) return {};
    // E.g. "projects/room.trv" gives "projects/room/": a folder named by the project's stem beside
    // it, with a trailing separator from the empty last part.
    return FileName.parent_path() / FileName.stem() / "";
}

void TTarvoProject::SetFileName(const fs::path& name) {
    FileName = name;
    Compression = 2;
    VisualResult = true;
    Symmetry = false;
    std::error_code ignored;
    // The data subfolder is made at once; errors are ignored here.
    fs::create_directories(DataFolder() / "data", ignored);
    // Layer bitmaps go into the new data folder from now on.
    Enclosure.SetFolder(DataFolder());
}

void TTarvoProject::CopyDataFiles(const fs::path& oldFolder, const fs::path& newFolder) {
    // Copy errors are ignored, so a missing source file simply leaves none in newFolder.
    std::error_code ignored;
    for (int n = 0; n < Enclosure.LayerCount(); ++n) {
        const std::string name = Enclosure.LayerFileName(n);
        // A bitmap not saved yet goes to the new folder when the project is saved.
        if (Enclosure.UnsavedBitmap(name) != nullptr) continue;
        fs::copy_file(oldFolder / name, newFolder / name, fs::copy_options::overwrite_existing,
                      ignored);
    }
    fs::create_directories(newFolder / "data", ignored);
    for (int n = 0; n < Data.Count(); ++n) {
        TTarvoSingleFreq* result = Data.At(n);
        // Only the name is taken, so each file goes from oldFolder/data to newFolder/data under
        // the same name.
        const fs::path name = result->ResultFileName().filename();
        fs::copy_file(oldFolder / "data" / name, newFolder / "data" / name,
                      fs::copy_options::overwrite_existing, ignored);
        // Folder changes even when the copy failed, so the result reads and writes in newFolder
        // from now on.
        result->Folder = newFolder;
    }
}

std::vector<FrequencyItem> TTarvoProject::FillFrequencyList() const {
    std::vector<FrequencyItem> items;
    for (int n = 0; n < Data.Count(); ++n) {
        // Labels use one decimal, e.g. "500.0 HZ", and carry the result's index in Data.
        items.push_back(
            {FormatFixed(const_cast<TTarvoData&>(Data).At(n)->Frequency, 1) + " HZ", n});
    }
    return items;
}

bool TTarvoProject::NextFrequency(float computed, float& next) const {
    // A geometric step: with step 1.5, 100 Hz is followed by 150 Hz; false once the computed
    // frequency has reached FreqMax, so the last one run may lie above it, as in FrequencyPlan.
    if (computed >= FreqMax) return false;
    next = computed * FreqStep;
    return true;
}

std::string TTarvoProject::PlanProblem() const {
    // The negated comparisons also catch NaN, which fails every comparison.
    if (!(FreqMin > 0.0f) || !std::isfinite(FreqMin))
        return "The first frequency must be above 0 Hz";
    if (!(FreqStep > 1.0f) || !std::isfinite(FreqStep))
        return "The frequency step must be above 1, or the plan never ends";
    // NaN is the only value not equal to itself.
    if (!(FreqMax == FreqMax)) return "The last frequency is not a number";
    if (!std::isfinite(FreqMax)) return "The last frequency must be a finite number";
    // NaN or infinity would run and store results of no meaning.
    const std::pair<const char*, float> values[] = {{"driver.Re", Driver.Re},
                                                    {"driver.Sd", Driver.Sd},
                                                    {"driver.Fs", Driver.Fs},
                                                    {"driver.Vas", Driver.Vas},
                                                    {"driver.Qes", Driver.Qes},
                                                    {"driver.Qms", Driver.Qms},
                                                    {"driver.Le", Driver.Le},
                                                    {"driver.Mms", Driver.Mms},
                                                    {"driver.Cms", Driver.Cms},
                                                    {"driver.Rms", Driver.Rms},
                                                    {"driver.BL", Driver.BL},
                                                    {"driver.R", Driver.Radius},
                                                    {"job.start", Job.time_start},
                                                    {"job.stop", Job.time_stop},
                                                    {"job.Eo", Job.Eo},
                                                    {"job.Rg", Job.Rg},
                                                    {"GridSize", GridSize}};
    // The first non-finite value in the list is the one named.
    for (const auto& [name, value] : values)
        if (!std::isfinite(value)) return std::string(name) + " must be a finite number";
    // Zero or a negative cell size is refused; NaN was caught above.
    if (!(GridSize > 0.0f)) return "The cell size must be above 0 m";
    // Asking for limit + 1 shows an oversized plan by its length without building an unbounded
    // one.
    if (FrequencyPlan(FreqMin, FreqMax, FreqStep, kMaxPlanFrequencies + 1).size() >
        kMaxPlanFrequencies)
        return "The plan has more than " + std::to_string(kMaxPlanFrequencies) +
               " frequencies: raise the first frequency or the step";
    if (std::string problem = GridProblem(Xsize, Ysize, Zsize); !problem.empty()) return problem;
    // Everything a run allocates, checked before any of it is: a small file
    // may ask for a grid far beyond the machine.
    const double cells = double(Xsize) * double(Ysize) * double(Zsize);
    const double needed = cells * kRunBytesPerCell;
    // With 0 available (the memory could not be read) the check is skipped.
    if (const double available = double(AvailableMemoryBytes());
        available > 0 && needed > available) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "The grid %d x %d x %d needs about %.1f GB to run; this machine has %.1f GB "
                      "available",
                      Xsize, Ysize, Zsize, needed / 1e9, available / 1e9);
        return text;
    }
    // The solver's time step for this cell size; a window of more steps than
    // this would not end in a lifetime.
    const double dt = SolverTimeStep(GridSize);
    // E.g. a 0.01 m cell gives dt of about 1.611e-5 s, so a 0.06 s window needs about 3724 steps.
    const double steps = double(Job.time_stop) / dt;
    if (steps > kMaxStepsPerFrequency) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "The time window of %g s needs %.3g steps a frequency (at most %.0e)",
                      double(Job.time_stop), steps, kMaxStepsPerFrequency);
        return text;
    }
    // A layer without its bitmap would leave a hole in the walls.
    if (const std::vector<std::string> missing = Enclosure.Problems(); !missing.empty())
        return "The enclosure is incomplete: " + missing.front();
    return {};
}

double SolverTimeStep(float gridSize) {
    // For gridSize 0.01: 0.01 * 0.3 * 0.01 = 3e-5, divided by 115600 is 2.595e-10, whose square
    // root is about 1.611e-5 s; dt grows linearly with the cell size.
    return std::sqrt(double(gridSize) * 0.3 * double(gridSize) / 115600.0);
}

uint64_t AvailableMemoryBytes() {
    // Reads the MemAvailable line of the Linux /proc/meminfo file, given in kB; 0 when the file
    // cannot be opened or has no such line.
    std::FILE* info = std::fopen("/proc/meminfo", "r");
    if (info == nullptr) return 0;
    char line[256];
    unsigned long long kilobytes = 0;
    while (std::fgets(line, sizeof line, info) != nullptr)
        if (std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1) break;
    std::fclose(info);
    return uint64_t{kilobytes} * 1024;
}

std::size_t BroadbandPassSize(int32_t X, int32_t Y, int32_t Z, std::size_t plan,
                              uint64_t available) {
    // 8 bytes per down-sampled cell of one frequency, with integer halving: 200 x 200 x 200 gives
    // 100^3 * 8 = 8e6 bytes.
    const double perFrequency = 8.0 * double(X / 2) * double(Y / 2) * double(Z / 2);
    // Unknown memory (0) or a size below 2 (halved to 0) runs the whole plan in one pass.
    if (available == 0 || perFrequency <= 0) return plan;
    // Half the available memory is budgeted: 400e6 bytes gives 200e6 / 8e6 = 25 frequencies; for a
    // non-empty plan the result stays within 1..plan, so a plan of 10 gives 10.
    const double fits = std::floor(double(available) / 2.0 / perFrequency);
    return std::clamp<std::size_t>(fits >= double(plan) ? plan : std::size_t(fits), 1, plan);
}

std::vector<float> FrequencyPlan(float freqMin, float freqMax, float freqStep, std::size_t limit) {
    // E.g. FrequencyPlan(100, 350, 2, 50) gives 100, 200, 400: the first value at or above freqMax
    // ends it, and limit caps the length when freqStep never reaches it.
    std::vector<float> plan;
    float f = freqMin;
    while (plan.size() < limit) {
        plan.push_back(f);
        if (f >= freqMax) break;
        f = f * freqStep;
    }
    return plan;
}

} // namespace aurivo
