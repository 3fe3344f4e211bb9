// Numbers in edits: always "." as decimal separator, and a fixed default for a
// text that is not a number.
#pragma once

#include <QString>

namespace aurivo {

// The number in `text`, or `fallback` when it holds none (or no finite one).
double ReadNumber(const QString& text, double fallback);
int ReadInteger(const QString& text, int fallback);

// "%.3f"
QString Fixed3(double value);
// General format with 15 significant digits (20.1f shows as 20.1000003814697).
QString General15(double value);

// "Freq Steps": the ratio stored for an item and the item shown for a ratio.
inline constexpr int kFreqStepItems = 7;
float FreqStepOfIndex(int index);
int FreqStepIndex(float ratio);

} // namespace aurivo
