/*
 * Converts the six face reflection factors to and from project text. FormatFaces writes one number
 * when all six match, else six; ParseFaces reads one value or six comma-separated ones, trims
 * spaces and tabs, checks each for 0 to 1, and fills a local array, so the caller's faces change
 * only on success.
 */
#include "face_walls.h"

#include "xml_util.h"

#include <algorithm>
#include <cmath>

namespace aurivo {

bool AllAbsorbing(const FaceWalls& faces) {
    return std::all_of(faces.begin(), faces.end(), [](float r) { return r == 0; });
}

std::string FormatFaces(const FaceWalls& faces) {
    // Compares each face with the first: {0.5, 0.5, 0.5, 0.5, 0.5, 0.5} writes "0.5", which
    // ParseFaces spreads back over all six.
    if (std::all_of(faces.begin(), faces.end(), [&](float r) { return r == faces[0]; }))
        return FormatReal(faces[0]);
    std::string text;
    for (float r : faces) {
        if (!text.empty()) text += ',';
        text += FormatReal(r);
    }
    return text;
}

std::string ParseFaces(std::string_view text, FaceWalls& faces) {
    FaceWalls values{};
    std::size_t count = 0;
    std::string_view rest = text;
    while (true) {
        const std::size_t comma = rest.find(',');
        std::string part(rest.substr(0, comma));
        part.erase(0, part.find_first_not_of(" \t"));
        // On an all-blank part the first erase empties it, find_last_not_of gives npos, and npos +
        // 1 wraps to 0, so this erase does nothing.
        part.erase(part.find_last_not_of(" \t") + 1);
        float v = 0;
        // Checked before storing, so in "1,1,1,1,1,1,1" the seventh part is refused while the
        // array holds six.
        if (count == values.size()) return "one value for all faces or six, not more";
        if (part.empty() || !ParseReal(part, v) || !std::isfinite(v)) {
            // Built piece by piece: GCC 12 warns falsely on "text" + string.
            std::string why = "not a number: \"";
            why += part.substr(0, 40);
            why += '"';
            return why;
        }
        if (v < 0 || v > 1) {
            std::string why = "a face's value must be from 0 (absorbing) to 1 (rigid), not ";
            why += part.substr(0, 40);
            return why;
        }
        values[count++] = v;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    // One value, as in "0.3", fills all six faces; two to five values are refused by count.
    if (count == 1)
        values.fill(values[0]);
    else if (count != values.size()) {
        std::string why = "one value for all faces or six, not ";
        why += std::to_string(count);
        return why;
    }
    faces = values;
    return {};
}

} // namespace aurivo
