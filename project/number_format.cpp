/*
 * Turns doubles into text with std::to_chars, which never consults the locale, so the decimal
 * separator is always "."; NaN and infinities get fixed words, and precision arguments are clamped
 * to ranges that fit the stack buffers.
 */
#include "number_format.h"

#include <charconv>
#include <cmath>

namespace aurivo {

namespace {

std::string NonFinite(double value) {
    if (std::isnan(value)) return "nan";
    return value < 0 ? "-inf" : "inf";
}

} // namespace

std::string FormatFixed(double value, int decimals) {
    if (!std::isfinite(value)) return NonFinite(value);
    // The widest double in fixed notation has 309 integer digits.
    char buf[400];
    // Decimals are clamped to 0..60, so the 309 integer digits, a sign, the point and 60 decimals
    // stay within 400 chars.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                                   decimals < 0    ? 0
                                   : decimals > 60 ? 60
                                                   : decimals);
    return std::string(buf, res.ptr);
}

std::string FormatGeneral(double value, int significant) {
    if (!std::isfinite(value)) return NonFinite(value);
    char buf[128];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general,
                                   significant < 1    ? 1
                                   : significant > 40 ? 40
                                                      : significant);
    return std::string(buf, res.ptr);
}

} // namespace aurivo
