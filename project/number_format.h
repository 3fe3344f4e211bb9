// Numbers as files and other programs read them: "." as decimal separator
// whatever the user's locale. Every writer of text for machines (exports,
// project and result files, get, JSON) formats through these, since a
// program started under a decimal-comma locale would otherwise write
// "84,2688" into an FRD file or a CSV row.
#pragma once

#include <string>

namespace aurivo {

// printf's "%.<decimals>f" in the C locale.
std::string FormatFixed(double value, int decimals);

// printf's "%.<significant>g" in the C locale.
std::string FormatGeneral(double value, int significant);

} // namespace aurivo
