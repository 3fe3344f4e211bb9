// The results of a project: the list of computed frequencies, the current
// result, the global field statistics, and the "results" section of the
// project document.
#pragma once

#include "project_types.h"
#include "single_freq.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// A result the project file lists but whose file could not be read: kept so
// that saving the project does not silently drop it.
struct UnreadableResult {
    float frequency = 0;
    std::string check; // the recorded sum of its file, as written ("" when none)
    std::string reason;
};

// A result of one computed frequency as Add stores it (fields in the
// context's data mode, the microphone's values read off them).
std::unique_ptr<TTarvoSingleFreq> MakeResult(const ResultContext& context, const float* pressure,
                                             const float* spl, const float* phase, float frequency,
                                             float zMag, float zPhase);

class TTarvoData {
public:
    TTarvoData() = default;
    TTarvoData(const TTarvoData&) = delete;
    TTarvoData& operator=(const TTarvoData&) = delete;

    // Stores one computed frequency as the new current result, in rising
    // order of frequency; a result of the same frequency is replaced. When writing
    // the previous current result fails, the new one is still added and the
    // error is raised afterwards (the previous one keeps its fields).
    // `packed`: the result file as another process made it, written in
    // place of compressing the fields here when it holds the same content.
    // `settleChange`: how much the impedance changed over the run's last period.
    void Add(const ResultContext& context, const float* pressure, const float* spl,
             const float* phase, float frequency, float zMag, float zPhase,
             std::optional<PackedResultFile> packed = std::nullopt,
             std::optional<float> settleChange = std::nullopt);
    // Frees every result and forgets the unreadable ones; the statistics and
    // the files on disk stay.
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

    // Results listed by the project file that could not be read, in the
    // order found; a result of the same frequency computed again replaces
    // its entry.
    const std::vector<UnreadableResult>& Unreadable() const { return unreadable_; }
    void KeepUnreadable(UnreadableResult result) { unreadable_.push_back(std::move(result)); }
    // One line per unreadable result and per result whose fields failed to
    // read when it last became current.
    std::vector<std::string> Problems() const;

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
    std::vector<UnreadableResult> unreadable_;
};

// Writes the "results" section under `root` (statistics and the frequency
// list) and the result files of Memory-mode results (rewriteSaved false:
// only those not written yet, for a run that saves as its results come).
// Failures reach hooks.error as "Save Data Error: ...".
void StoreResults(pugi::xml_node root, TTarvoData& data, const ProjectHooks& hooks,
                  bool rewriteSaved = true);

// Reads the "results" section under `root` into `data` (cleared first),
// reading each result's file in the project's mode. An unreadable result file
// is traced and kept in data.Unreadable(); the following ones are still read.
// A bad section reaches hooks.error as "Load Data Error: ...".
void LoadResults(pugi::xml_node root, TTarvoData& data, const ResultContext& context,
                 const ProjectHooks& hooks);

// The sum of a result file as the project file records it (eight hex
// digits) and back; a malformed record means "no sum".
std::string CheckText(uint32_t check);
std::optional<uint32_t> ParseCheck(std::string_view text);

// round(done / total * 100), halves to even; 0 when total is not positive.
int ProgressPercent(int64_t done, int64_t total);

} // namespace aurivo
