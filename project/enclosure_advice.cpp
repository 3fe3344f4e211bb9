/*
 * Turns the two solver refusals about the driver's disc into advice the user can act on.
 * DiscRadius converts the driver radius from centimetres to whole cells. EnclosureErrorAdvice
 * describes the disc's width in millimetres and cells, then looks for one message phrase after the
 * other. When neither phrase occurs it returns empty text.
 */
#include "enclosure_advice.h"

#include "number_format.h"

#include <cmath>
#include <cstdio>

namespace aurivo {

namespace {

// The disc radius in whole cells, rounded as the solver rounds it.
int DiscRadius(float radiusCm, float cellSize) {
    // The radius goes from cm to m, then to cells, and +0.5 rounds it. For example, 5 cm in 0.002
    // m cells gives 25 + 0.5 = 25.5, so 25 cells, a disc 51 cells and 102 mm across.
    const float cells = radiusCm * 0.01f / cellSize + 0.5f;
    // A negative, zero, NaN or infinite result (such as from a zero cellSize) makes a radius of 0,
    // so the cast never sees an out-of-range float.
    return cells > 0 && cells < 1e6f ? static_cast<int>(cells) : 0;
}

} // namespace

std::string EnclosureErrorAdvice(const std::string& text, float radiusCm, float cellSize) {
    const int R = DiscRadius(radiusCm, cellSize);
    const int across = 2 * R + 1;
    std::string disc = "The driver's disc, ";
    disc += FormatGeneral(double(across) * double(cellSize) * 1000, 4);
    disc += " mm across (";
    disc += std::to_string(across);
    disc += " cells),";
    // sscanf starts at the matched phrase, so any text before it is ignored. The cell offsets are
    // named only when both integers parse.
    const std::string::size_type inside = text.find("wall must be drawn inside driver radius:");
    if (inside != std::string::npos) {
        int j = 0, k = 0;
        const bool offsets =
            std::sscanf(text.c_str() + inside, "wall must be drawn inside driver radius: j=%d k=%d",
                        &j, &k) == 2;
        std::string advice = disc;
        advice += " reaches past the wall it sits on";
        if (offsets) {
            advice += ": there is no wall ";
            advice += std::to_string(j);
            advice += " cells from the driver along Y and ";
            advice += std::to_string(k);
            advice += " along Z";
        }
        advice += ". Move the driver (Driver Position) towards the middle of its wall, "
                  "choose a smaller driver, or make the wall larger (Enclosure Creator)";
        return advice;
    }
    const bool left = text.find("there is a wall left to driver") != std::string::npos;
    const bool right = text.find("there is a wall right to driver") != std::string::npos;
    // When both wall phrases occur, the left one wins below and the plane is given as X = Xd - 1.
    if (!left && !right) return {};
    std::string advice = disc;
    advice += " needs air on both sides, but there is wall in the plane X = Xd ";
    advice += left ? "- 1" : "+ 1";
    advice += " within its radius. Put the driver on a wall one cell thick (on the creator's "
              "Model tab: a shell one cell thick), away from the walls that meet it, or choose a "
              "smaller driver";
    return advice;
}

} // namespace aurivo
