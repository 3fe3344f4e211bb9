// One project: room grid, driver, microphone, job, frequency plan, enclosure,
// walls, storage settings and the list of per-frequency results. It owns the
// XML document it is read from and written to, so elements it does not know
// survive a load and a save.
#pragma once

#include "enclosure.h"
#include "face_walls.h"
#include "project_types.h"
#include "tarvo.h"
#include "tarvo_data.h"

#include <pugixml.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace aurivo {

class TTarvoClass;

// One entry of a frequency list: its text ("%.1f HZ") and the result's index.
struct FrequencyItem {
    std::string text;
    int index;
};

inline constexpr std::size_t kMaxPlanFrequencies = 10000;
inline constexpr double kMaxStepsPerFrequency = 1e8;
// What a run holds per cell: walls of the project and of the run controller,
// the pressure field and the half-resolution fields, the solver's own arrays
// and one stored result.
inline constexpr double kRunBytesPerCell = 24.0;

// Why a grid of these sizes is not possible (the solver counts cells in 32
// bits), or empty.
std::string GridProblem(int32_t X, int32_t Y, int32_t Z);

// The solver's time step (s) for a cell size (m).
double SolverTimeStep(float gridSize);

// Physical memory the system can give without swapping; 0 when unknown.
uint64_t AvailableMemoryBytes();

// Frequencies one broadband simulation of an X x Y x Z grid may take when its
// sums (8 bytes per frequency per half cell) are to stay within half of
// `available` bytes (0: unknown, no limit); at least 1, at most `plan`.
std::size_t BroadbandPassSize(int32_t X, int32_t Y, int32_t Z, std::size_t plan,
                              uint64_t available);

class TTarvoProject {
public:
    TTarvoProject();
    TTarvoProject(const TTarvoProject&) = delete;
    TTarvoProject& operator=(const TTarvoProject&) = delete;
    ~TTarvoProject();

    // Parameters (the project file's keys in brackets where they differ).
    std::filesystem::path FileName;
    TEnclosure Enclosure;
    TTarvoData Data;
    bool Symmetry = false;
    // Reflection factor of each face of the grid, 0 absorbing (the Face*
    // elements of the project section; absent: 0).
    FaceWalls Faces{};
    float GridSize = 0.01f;  // m
    float FreqMin = 20.0f;   // Hz
    float FreqMax = 500.0f;  // Hz: the plan ends at the first frequency at or above it
    float FreqStep = 1.141f; // ratio between successive frequencies
    int32_t Xsize = 10, Ysize = 10, Zsize = 10;
    int32_t MicX = 1, MicY = 5, MicZ = 5;
    DriverParameters Driver{}; // x1, x2, x3 are Xd, Yd, Zd; Radius is R
    ::Task Job{};              // frequency is not used by the project
    // The whole plan in one pulse-driven simulation instead of one a
    // frequency ("broadband" of the job section; absent: off).
    bool Broadband = false;
    std::vector<uint8_t> Walls; // Xsize*Ysize*Zsize after SetDimensions
    uint8_t Compression = 2;    // 0 None, 1 Fastest, 2 Default, 3 Max, 4..12 Level1..Level9
    bool VisualResult = true;
    uint8_t DataMode = 2; // 0 None, 1 File, 2 Memory
    ProjectHooks Hooks;   // OnTrace, OnError, OnProgress, let pending messages run

    // New all-zero walls; raises aurivo::Error for a grid beyond 32-bit cell
    // counts or without memory (the project is then unchanged).
    void SetDimensions(int32_t X, int32_t Y, int32_t Z);
    void CopyWalls(uint8_t* destination) const;
    // The sample driver, job and a 29 x 29 baffle (after SetDimensions).
    void LoadSample();
    // Hands the run's parameters to the run controller.
    void PrepareRun(TTarvoClass& controller);
    // Derives Mms, Cms, Rms, BL and Radius of Driver through the solver.
    void ComputeDriverParameters(TTarvoClass& controller);
    // `packed`: the result file another process made of the same fields;
    // `settleChange`: how much the impedance changed over the run's last
    // period (the controller's SettleChange; NaN: not measured).
    void AddResult(const float* pressure, const float* spl, const float* phase, float frequency,
                   float impedanceMagnitude, float impedancePhase,
                   std::optional<PackedResultFile> packed = std::nullopt,
                   std::optional<float> settleChange = std::nullopt);
    // The result file AddResult would write for these fields in data mode
    // File or Memory (both write the same file), made here.
    [[nodiscard]] PackedResultFile PackResult(const float* pressure, const float* spl,
                                              const float* phase, float frequency,
                                              float impedanceMagnitude, float impedancePhase) const;
    void ClearResults();
    [[nodiscard]] bool HasResults();
    // What could not be read of the project (layer bitmaps, result files),
    // one line each: such parts are kept and saved back as they were listed.
    [[nodiscard]] std::vector<std::string> LoadProblems() const;
    void SetDataMode(uint8_t mode);

    // The folder beside the project file named as the file without extension
    // (with a trailing separator); empty while the project has no file name.
    [[nodiscard]] std::filesystem::path DataFolder() const;
    void SetFileName(const std::filesystem::path& name);
    void CopyDataFiles(const std::filesystem::path& oldFolder,
                       const std::filesystem::path& newFolder);
    [[nodiscard]] std::vector<FrequencyItem> FillFrequencyList() const;

    // The frequency after `computed`, or false when the plan ends with it.
    [[nodiscard]] bool NextFrequency(float computed, float& next) const;
    // Why the job cannot run, or empty: a plan that would never end (a step
    // of 1 or less, a first frequency of 0 or less, more than
    // kMaxPlanFrequencies), a value that is not a finite number, a time
    // window of more than kMaxStepsPerFrequency steps, an enclosure layer
    // without its bitmap.
    [[nodiscard]] std::string PlanProblem() const;

    // The project file.
    void LoadFromFile(const std::filesystem::path& name); // raises aurivo::Error
    // Removes the temporary files a killed save left beside the project,
    // its layer bitmaps and its result files (after every successful save).
    void RemoveStaleTemporaries() const;
    void SaveToFile(); // raises aurivo::Error
    void ReadXML();
    void WriteXML();
    pugi::xml_node Root();
    pugi::xml_document& Document() { return document_; }
    void StoreResults(bool rewriteSaved = true);
    void LoadResults();

    [[nodiscard]] ResultContext Context() const;

private:
    pugi::xml_document document_;
};

// The first frequencies of a plan (at most `limit`), as a run computes them.
std::vector<float> FrequencyPlan(float freqMin, float freqMax, float freqStep, std::size_t limit);

} // namespace aurivo
