// The one-line maker's mark drawn into exported pictures (graph bitmaps and
// the 3D view's overlay share it, so both say the same).
#pragma once

namespace aurivo {

inline constexpr char kWatermarkText[] = "Aurivo loudspeaker simulation";

} // namespace aurivo
