// The results of a project: the list of computed frequencies, the current
// result, the global field statistics, and the "results" section of the
// project document.
#pragma once

#include "project_types.h"
#include "single_freq.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include <pugixml.hpp>

namespace aurivo {

// What a new result takes from its project.
struct ResultContext {
    uint8_t dataMode;                 // 0 None, 1 File, 2 Memory
    std::filesystem::path dataFolder; // the project's data folder
    int32_t X, Y, Z;                  // grid of the run (cells)
    float gridSize;                   // cell edge (m)
    int32_t micX, micY, micZ;         // microphone cell
    uint8_t compression;              // compression index 0..12
};

class TTarvoData {
public:
    TTarvoData() = default;
    TTarvoData(const TTarvoData&) = delete;
    TTarvoData& operator=(const TTarvoData&) = delete;

    // Stores one computed frequency as the new current result, in rising
    // order of frequency; a result of the same frequency is replaced. When writing
    // the previous current result fails, the new one is still added and the
    // error is raised afterwards (the previous one keeps its fields).
    void Add(const ResultContext& context, const float* pressure, const float* spl,
             const float* phase, float frequency, float zMag, float zPhase);
    // Frees every result; the statistics and the files on disk stay.
    void Clear();
    void Select(int index);
    // Deactivates the current result; no result is current afterwards, even
    // when writing its file fails (the error is raised).
    void Deselect();
    TTarvoSingleFreq* Current() const;
    int Count() const { return int(items_.size()); }
    TTarvoSingleFreq* At(int index) const;
    // Adds a result in order of frequency (replacing one of the same
    // frequency); the current result stays current.
    void Append(std::unique_ptr<TTarvoSingleFreq> result);
    // Converts every result to `mode`; the first failure is traced as
    // "Set Data Mode.." and leaves the remaining results in their old mode.
    void SetDataMode(uint8_t mode, const ProjectHooks& hooks);
    // Some result holds fields its file does not have yet.
    bool HasUnsaved() const;

    int CurrentIndex = -1;
    float maxSPL = -3.4e38f;
    float minSPL = 3.4e38f;
    float minPressure = 3.4e38f;
    float maxPressure = -3.4e38f;
    float minPhase = 3.4e38f;
    float maxPhase = -3.4e38f;

private:
    // Inserts or replaces by frequency; returns the result's index.
    int Place(std::unique_ptr<TTarvoSingleFreq> result);

    std::vector<std::unique_ptr<TTarvoSingleFreq>> items_;
};

// Writes the "results" section under `root` (statistics and the frequency
// list) and the result files of Memory-mode results. Failures reach
// hooks.error as "Save Data Error: ...".
void StoreResults(pugi::xml_node root, TTarvoData& data, const ProjectHooks& hooks);

// Reads the "results" section under `root` into `data` (cleared first),
// reading each result's file in the project's mode. An unreadable result file
// is traced and ends the list; a bad section reaches hooks.error as
// "Load Data Error: ...".
void LoadResults(pugi::xml_node root, TTarvoData& data, const ResultContext& context,
                 const ProjectHooks& hooks);

// round(done / total * 100), halves to even; 0 when total is not positive.
int ProgressPercent(int64_t done, int64_t total);

} // namespace aurivo
