// What the user must change when the solver refuses the enclosure at the
// driver: its messages name cell offsets, not the values to edit.
#pragma once

#include <string>

namespace aurivo {

// The advice for a solver message holding one of its enclosure errors (the
// driver's disc off its wall, or a wall beside the disc), for a driver of
// radiusCm (cm) in cells of cellSize (m); empty for any other message.
std::string EnclosureErrorAdvice(const std::string& solverText, float radiusCm, float cellSize);

} // namespace aurivo
