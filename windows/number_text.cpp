/*
 * Converts between edit texts and numbers with the C locale, whatever the system's locale, and
 * maps the Freq Steps items to their stored ratios and back.
 */
#include "number_text.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace aurivo {

double ReadNumber(const QString& text, double fallback) {
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(v) ? v : fallback;
}

int ReadInteger(const QString& text, int fallback) {
    bool ok = false;
    const int v = QLocale::c().toInt(text.trimmed(), &ok);
    return ok ? v : fallback;
}

QString Fixed3(double value) {
    return QLocale::c().toString(value, 'f', 3);
}

QString General15(double value) {
    return QLocale::c().toString(value, 'g', 15);
}

float FreqStepOfIndex(int index) {
    // 1/N octave is stored as the ratio 1 + 1/N.
    static constexpr int kDivisions[kFreqStepItems] = {1, 2, 3, 6, 12, 24, 48};
    // An index out of range falls back to item 0, the whole octave (ratio 2).
    if (index < 0 || index >= kFreqStepItems) index = 0;
    return 1.0f + 1.0f / static_cast<float>(kDivisions[index]);
}

int FreqStepIndex(float ratio) {
    // Each limit lies just above its item's ratio. The scan runs from the finest item down and
    // returns the first item whose limit is at or above the ratio. For example, 1.25 first passes
    // at item 2 (1/3 octave). Anything above 1.5001 gives item 0.
    static constexpr double kLimits[kFreqStepItems] = {std::numeric_limits<double>::infinity(),
                                                       1.5001,
                                                       1.3334333,
                                                       1.1667667,
                                                       1.0834333,
                                                       1.0417667,
                                                       1.0209333};
    for (int i = kFreqStepItems - 1; i >= 1; --i)
        if (static_cast<double>(ratio) <= kLimits[i]) return i;
    return 0;
}

} // namespace aurivo
