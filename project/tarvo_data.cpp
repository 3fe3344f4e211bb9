/*
 * Keeps the project's list of computed results and moves it to and from the "results" section of
 * the project document. Add and LoadResults both build TTarvoSingleFreq objects and hand them to
 * Place, which keeps items_ sorted by frequency with one entry per three-decimal frequency key.
 * Select and Deselect call Activate and Deactivate on the single current result, and Append keeps
 * that result current while others are inserted around it. StoreResults writes the list with the
 * files of Memory-mode results, and LoadResults reads them back; entries whose files fail go to
 * unreadable_, so the next save lists them again.
 */
#include "tarvo_data.h"

#include "xml_util.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

namespace aurivo {

// Builds the result in the context's mode and lets SetFieldData fill its fields and extremes. It
// then reads the microphone's SPL and phase off those fields before Add may free them; `unused`
// only receives the normalised values the lookups also return.
std::unique_ptr<TTarvoSingleFreq> MakeResult(const ResultContext& context, const float* pressure,
                                             const float* spl, const float* phase, float frequency,
                                             float zMag, float zPhase) {
    auto result = std::make_unique<TTarvoSingleFreq>(context.dataMode, context.dataFolder,
                                                     context.compression);
    result->ImpedanceMagnitude = zMag;
    result->ImpedancePhase = zPhase;
    result->SetFieldData(pressure, spl, phase, frequency, context.X, context.Y, context.Z,
                         context.gridSize);
    float unused = 0;
    result->MicSPL = result->GetSPL(context.micX, context.micY, context.micZ, unused);
    result->MicPhase = result->GetPhase(context.micX, context.micY, context.micZ, unused);
    return result;
}

void TTarvoData::Add(const ResultContext& context, const float* pressure, const float* spl,
                     const float* phase, float frequency, float zMag, float zPhase,
                     std::optional<PackedResultFile> packed, std::optional<float> settleChange) {
    // A failed write of the previous result must not cost the new one.
    std::exception_ptr deselectError;
    // Deselect clears CurrentIndex before it deactivates, so even when it throws no result is
    // current and the new one can still be placed; the error is kept and raised at the end.
    try {
        Deselect();
    } catch (const std::exception&) {
        deselectError = std::current_exception();
    }

    std::unique_ptr<TTarvoSingleFreq> result =
        MakeResult(context, pressure, spl, phase, frequency, zMag, zPhase);
    if (packed) result->AdoptPackedFile(std::move(*packed));
    // A NaN change counts as not measured, so Unsettled stays false for it.
    if (settleChange && !std::isnan(*settleChange)) result->SettleChange = settleChange;

    // The project-wide extremes only widen: from their ±3.4e38 start the first result's extremes
    // become them, and a replaced result's old values stay in them.
    maxSPL = std::max(maxSPL, result->SPLMax);
    minSPL = std::min(minSPL, result->SPLMin);
    minPressure = std::min(minPressure, result->WavesMin);
    maxPressure = std::max(maxPressure, result->WavesMax);
    minPhase = std::min(minPhase, result->PhaseMin);
    maxPhase = std::max(maxPhase, result->PhaseMax);

    // In mode None the fields are dropped only after the extremes and the microphone response were
    // taken from them; the result keeps only its scalars.
    if (result->StorageMode == kDataModeNone) result->FreeData();
    // Place returns the index after insertion or replacement, and that index becomes current
    // without Activate being called.
    CurrentIndex = Place(std::move(result));

    if (deselectError) std::rethrow_exception(deselectError);
}

void TTarvoData::Clear() {
    items_.clear();
    unreadable_.clear();
    CurrentIndex = -1;
}

// Frequencies are formatted with three decimals, as Place compares them; e.g. 500 Hz gives "Result
// of 500.000 Hz not loaded: ...". Unreadable entries come first, then results without fields in
// list order.
std::vector<std::string> TTarvoData::Problems() const {
    std::vector<std::string> lines;
    for (const UnreadableResult& r : unreadable_) {
        std::string line = "Result of ";
        line += FormatFixed(r.frequency, 3);
        line += " Hz not loaded: ";
        line += r.reason;
        lines.push_back(std::move(line));
    }
    for (const auto& r : items_)
        if (!r->Damage.empty()) {
            std::string line = "Result of ";
            line += FormatFixed(r->Frequency, 3);
            line += " Hz has no fields: ";
            line += r->Damage;
            lines.push_back(std::move(line));
        }
    return lines;
}

void TTarvoData::Select(int index) {
    // Selecting the current index again neither deactivates nor reactivates it, so its fields are
    // not read again.
    if (index == CurrentIndex) return;
    // If Deselect throws, CurrentIndex stays -1 and the requested result is not activated.
    Deselect();
    CurrentIndex = index;
    if (TTarvoSingleFreq* result = Current()) result->Activate();
}

void TTarvoData::Deselect() {
    TTarvoSingleFreq* result = Current();
    // Cleared before Deactivate, so a throwing write still leaves no result current.
    CurrentIndex = -1;
    if (result) result->Deactivate();
}

TTarvoSingleFreq* TTarvoData::Current() const {
    return At(CurrentIndex);
}

TTarvoSingleFreq* TTarvoData::At(int index) const {
    // Any index outside 0..Count()-1, including -1, gives nullptr.
    return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

void TTarvoData::Append(std::unique_ptr<TTarvoSingleFreq> result) {
    if (!result) return;
    // Place may insert before the current result and shift it, or replace it; the object's
    // address, not its index, identifies it.
    const int current = CurrentIndex;
    TTarvoSingleFreq* currentItem = Current();
    Place(std::move(result));
    // The current result stays the same object wherever it has moved.
    CurrentIndex = current;
    // With no current result (currentItem null) the loop does not run and CurrentIndex keeps its
    // old value.
    for (int n = 0; currentItem != nullptr && n < Count(); ++n)
        if (At(n) == currentItem) CurrentIndex = n;
    // When the current object was replaced, its address is gone from the list and no result stays
    // current.
    if (currentItem != nullptr && At(CurrentIndex) != currentItem) CurrentIndex = -1;
}

int TTarvoData::Place(std::unique_ptr<TTarvoSingleFreq> result) {
    // Results stay in rising order of frequency, and a frequency computed
    // again replaces the old result: both are named by the same result file.
    const std::string key = FormatFixed(result->Frequency, 3);
    // A recomputed frequency also removes its unreadable entry, so the next save lists that
    // frequency once, with the new result.
    std::erase_if(unreadable_, [&](const UnreadableResult& old) {
        return FormatFixed(old.frequency, 3) == key;
    });
    // Frequencies that format alike to three decimals, e.g. 1000.0001 and 1000.0004 (both
    // "1000.000"), count as the same; the newer result takes the old slot and index.
    const auto same = std::find_if(items_.begin(), items_.end(), [&](const auto& item) {
        return FormatFixed(item->Frequency, 3) == key;
    });
    if (same != items_.end()) {
        *same = std::move(result);
        return int(same - items_.begin());
    }
    // upper_bound puts a new frequency after any equal ones; e.g. with 100, 200, 400 a new 300
    // goes in at index 2.
    const auto at = std::upper_bound(
        items_.begin(), items_.end(), result->Frequency,
        [](float f, const std::unique_ptr<TTarvoSingleFreq>& item) { return f < item->Frequency; });
    // The insertion may move the list: its begin is taken afterwards.
    const auto placed = items_.insert(at, std::move(result));
    return int(placed - items_.begin());
}

void TTarvoData::SetDataMode(uint8_t mode, const ProjectHooks& hooks) {
    try {
        // The current result is deactivated before any conversion; a throw here skips every
        // conversion.
        Deselect();
        for (auto& result : items_) result->SetStorageMode(mode);
    } catch (const std::exception& e) {
        hooks.Trace(std::string("Set Data Mode..") + e.what() + "\r\n");
    }
    // No result is current after a mode change, whether or not it failed, so a result must be
    // selected again.
    CurrentIndex = -1;
}

bool TTarvoData::HasUnsaved() const {
    for (const auto& result : items_)
        if (result->Unsaved) return true;
    return false;
}

// Eight lower-case hex digits with leading zeros plus the terminator fill the 9-byte buffer; e.g.
// 0x1a2b gives "00001a2b".
std::string CheckText(uint32_t check) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", check);
    return text;
}

std::optional<uint32_t> ParseCheck(std::string_view text) {
    uint32_t value = 0;
    // Only exactly eight characters pass; base-16 from_chars takes either letter case but no "0x"
    // prefix or sign, and the end check rejects text such as "0000zz00" that stops early.
    if (text.size() != 8) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Rounds half to even in integers: done 1 of 8 (12.5) gives 12, 3 of 8 (37.5) gives 38, 5 of 8
// (62.5) gives 62.
int ProgressPercent(int64_t done, int64_t total) {
    if (total <= 0) return 0;
    const int64_t scaled = done * 100;
    int64_t q = scaled / total;
    const int64_t twiceRest = 2 * (scaled % total);
    if (twiceRest > total || (twiceRest == total && q % 2 != 0)) ++q;
    return int(q);
}

void StoreResults(pugi::xml_node root, TTarvoData& data, const ProjectHooks& hooks,
                  bool rewriteSaved) {
    try {
        pugi::xml_node results = Child(root, "results");
        // The section is rebuilt from scratch: every child of "results" is removed, then the six
        // extremes and one element Freq0, Freq1, ... per result in list order are written.
        results.remove_children();
        SetChildText(results, "maxSPL", FormatRealG(data.maxSPL));
        SetChildText(results, "minSPL", FormatRealG(data.minSPL));
        SetChildText(results, "minPressure", FormatRealG(data.minPressure));
        SetChildText(results, "maxPressure", FormatRealG(data.maxPressure));
        SetChildText(results, "minPhase", FormatRealG(data.minPhase));
        SetChildText(results, "maxPhase", FormatRealG(data.maxPhase));
        pugi::xml_node list = Child(results, "Data");
        const int count = data.Count();
        // Pending window messages run between results; re-check the list's
        // length each time rather than trusting `count`.
        for (int i = 0; i < count && i < data.Count(); ++i) {
            TTarvoSingleFreq* result = data.At(i);
            // Progress is reported before each result is written, so with 4 results it shows 25,
            // 50, 75, 100.
            hooks.Progress(ProgressPercent(i + 1, count));
            const std::string name = "Freq" + std::to_string(i);
            pugi::xml_node item = list.append_child(name.c_str());
            SetChildText(item, "Freq", FormatRealG(result->Frequency));
            if (result->SettleChange)
                SetChildText(item, "Settle", FormatRealG(*result->SettleChange));
            // Only Memory-mode results write files here; one is rewritten when rewriteSaved is
            // set, when it has unsaved fields, or when it has no sum yet, so each listed Memory
            // result gets a Check.
            if (result->StorageMode == kDataModeMemory &&
                (rewriteSaved || result->Unsaved || !result->Check))
                result->SaveToFile();
            // Written after the file: the sum names the content just written.
            if (result->Check) SetChildText(item, "Check", CheckText(*result->Check));
            // ProcessEvents may let other code change the list, which the loop condition reads
            // again.
            hooks.ProcessEvents();
        }
        // What could not be read stays listed, so a save loses nothing.
        int n = data.Count();
        // Unreadable entries continue the numbering after the results, e.g. Freq3 after
        // Freq0..Freq2, and keep their recorded check text unparsed.
        for (const UnreadableResult& r : data.Unreadable()) {
            const std::string name = "Freq" + std::to_string(n++);
            pugi::xml_node item = list.append_child(name.c_str());
            SetChildText(item, "Freq", FormatRealG(r.frequency));
            if (!r.check.empty()) SetChildText(item, "Check", r.check);
        }
    } catch (const std::exception& e) {
        // Any throw, including one from SaveToFile, stops the section part-way and is reported
        // through Fail, not raised.
        hooks.Fail(std::string("Save Data Error: ") + e.what());
    }
}

void LoadResults(pugi::xml_node root, TTarvoData& data, const ResultContext& context,
                 const ProjectHooks& hooks) {
    // Cleared before the try, so a failing section still leaves an empty list.
    data.Clear();
    try {
        pugi::xml_node results = Child(root, "results");
        data.maxSPL = ChildReal(results, "maxSPL");
        data.minSPL = ChildReal(results, "minSPL");
        data.minPressure = ChildReal(results, "minPressure");
        data.maxPressure = ChildReal(results, "maxPressure");
        data.minPhase = ChildReal(results, "minPhase");
        data.maxPhase = ChildReal(results, "maxPhase");

        pugi::xml_node list = Child(results, "Data");
        int64_t total = 0;
        // Only element children are counted, so text or comment nodes between entries do not skew
        // the percentages.
        for (pugi::xml_node item = list.first_child(); item; item = item.next_sibling())
            if (item.type() == pugi::node_element) ++total;

        const uint8_t mode = NormaliseDataMode(context.dataMode);
        // Only Memory mode reads the fields now; File and None read header values, File leaving
        // the fields to Activate.
        const bool infoOnly = mode != kDataModeMemory;
        int64_t k = 0;
        for (pugi::xml_node item = list.first_child(); item; item = item.next_sibling()) {
            if (item.type() != pugi::node_element) continue;
            hooks.Progress(ProgressPercent(++k, total));
            auto result =
                std::make_unique<TTarvoSingleFreq>(mode, context.dataFolder, context.compression);
            result->Frequency = ChildReal(item, "Freq");
            // Written by this program since it measures it; older files lack it.
            if (const pugi::xml_node settle = item.child("Settle"); settle) {
                float change = 0;
                if (ParseReal(settle.text().as_string(), change)) result->SettleChange = change;
            }
            // The raw text is kept for an unreadable entry; ParseCheck turns anything but eight
            // hex digits into no sum.
            const std::string check = item.child("Check").text().as_string();
            result->Check = ParseCheck(check);
            try {
                // First the current layout with its header, then the older layout that begins at
                // Factor.
                result->LoadFromFile(infoOnly, true);
            } catch (const std::exception& e) {
                hooks.Trace(std::string(e.what()) + "\r\n" + "Try Load With Prev Data Mode..");
                try {
                    result->LoadFromFile(infoOnly, false);
                } catch (const std::exception& again) {
                    hooks.Trace(again.what());
                    // In mode None results have no files by design: nothing
                    // was lost. Otherwise the entry stays, and the first
                    // attempt (the current layout) says best what is wrong.
                    std::error_code ec;
                    // In mode None an entry whose file is absent is dropped after its traces, so
                    // the next save no longer lists it.
                    if (mode != kDataModeNone ||
                        std::filesystem::exists(result->ResultFileName(), ec))
                        data.KeepUnreadable({result->Frequency, check, e.what()});
                    continue;
                }
            }
            // Notes are traced only for results that loaded.
            if (!result->LoadNote.empty()) hooks.Trace(result->LoadNote);
            // Append keeps CurrentIndex, which Clear left at -1, so no loaded result becomes
            // current.
            data.Append(std::move(result));
            hooks.ProcessEvents();
        }
    } catch (const std::exception& e) {
        hooks.Fail(std::string("Load Data Error: ") + e.what());
    }
}

} // namespace aurivo
