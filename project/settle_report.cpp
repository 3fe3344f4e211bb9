#include "settle_report.h"

#include "number_format.h"
#include "tarvo_project.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace aurivo {

namespace {
// About this many periods of a frequency bring its impedance, taken from the
// run's start, within 2 % of its steady value (the sample's woofer near its
// resonance needs 56).
constexpr double kSettlingPeriods = 50;
// Beyond this a window per frequency costs more than a broadband run.
constexpr double kLongestSuggestedWindow = 1.0;
} // namespace

std::string SettleSummary(const TTarvoProject& p) {
    std::vector<float> unsettled, settled;
    // The window a run per frequency would need: the measure falls about as
    // 1 / window (the impedance is taken from the run's start); a run shorter
    // than two periods gets a few periods of its frequency.
    const double window = p.Job.time_stop;
    double needed = 0;
    for (int n = 0; n < p.Data.Count(); ++n) {
        const TTarvoSingleFreq* r = p.Data.At(n);
        if (!r->SettleChange) continue;
        (r->Unsettled() ? unsettled : settled).push_back(r->Frequency);
        if (!r->Unsettled()) continue;
        needed = std::max(needed, std::isfinite(*r->SettleChange)
                                      ? window * double(*r->SettleChange / kSettledChange)
                                      : std::max(2 * window, kSettlingPeriods / r->Frequency));
    }
    if (unsettled.empty()) return {};
    std::sort(unsettled.begin(), unsettled.end());
    std::sort(settled.begin(), settled.end());
    std::string text = std::to_string(unsettled.size());
    text += " of ";
    text += std::to_string(unsettled.size() + settled.size());
    text += unsettled.size() + settled.size() == 1 ? " frequency" : " frequencies";
    text += " had not settled";
    // The lowest frequencies alone: below the first that settled.
    if (!settled.empty() && settled.front() > unsettled.back()) {
        text += " (below ";
        text += FormatFixed(settled.front(), 1);
        text += " Hz)";
    } else if (unsettled.size() <= 4) {
        text += " (at ";
        for (std::size_t n = 0; n < unsettled.size(); ++n) {
            if (n > 0) text += ", ";
            text += FormatFixed(unsettled[n], 1);
        }
        text += " Hz)";
    } else {
        text += " (from ";
        text += FormatFixed(unsettled.front(), 1);
        text += " to ";
        text += FormatFixed(unsettled.back(), 1);
        text += " Hz)";
    }
    const double rounded = std::ceil(needed * 10.0 - 1e-9) / 10.0;
    if (rounded <= kLongestSuggestedWindow) {
        text += ": lengthen the window to ";
        text += FormatGeneral(rounded, 3);
        text += " s or use Broadband";
    } else {
        text += ": use Broadband (per frequency the window would have to be about ";
        text += FormatGeneral(rounded, 2);
        text += " s)";
    }
    return text;
}

} // namespace aurivo
