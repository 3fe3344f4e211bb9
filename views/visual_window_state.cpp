/*
 * Writes and reads the visual result window's state as child elements of one XML element: display
 * options as formatted bools and integers, and window bounds and state as integers. Loading
 * follows the saved order and stops at the first missing or unparsable value. Fields read before
 * that point keep their new values, and later fields keep their earlier ones. Stored bounds pass
 * through StoredBounds before they are applied. The order of setWindowState and setGeometry
 * depends on whether the stored state is normal.
 */
#include "visual_window_state.h"

#include "window_bounds.h"
#include "xml_util.h"

#include <QWidget>

#include <algorithm>
#include <cstdint>

namespace aurivo {

namespace {

// Pairs a child element name with a pointer to the bool member it fills, so one loop can read a
// whole table of options.
struct BoolKey {
    const char* name;
    bool VisualOptions::*member;
};

} // namespace

// Writes one child per option, in the same order LoadVisualOptions reads them: nine bools, then
// Scale and Map, then the last three bools.
void SaveVisualOptions(pugi::xml_node element, const VisualOptions& o) {
    const auto b = [&](const char* name, bool v) { SetChildText(element, name, FormatBool(v)); };
    b("vXY", o.visibleXY);
    b("vXZ", o.visibleXZ);
    b("vYZ", o.visibleYZ);
    b("vgXY", o.gridXY);
    b("vgXZ", o.gridXZ);
    b("vgYZ", o.gridYZ);
    b("Rel", o.relative);
    b("w3D", o.threeD);
    b("Color", o.colored);
    SetChildText(element, "Scale", FormatInt(o.scale));
    SetChildText(element, "Map", o.map);
    b("vMic", o.micVisible);
    b("vDriver", o.driverVisible);
    b("vBox", o.enclosureVisible);
}

bool LoadVisualOptions(pugi::xml_node element, VisualOptions& o) {
    // kFirst and kLast together cover every bool SaveVisualOptions writes. They are split around
    // Scale and Map so that reading stops at the same point in the saved sequence.
    static constexpr BoolKey kFirst[] = {
        {"vXY", &VisualOptions::visibleXY}, {"vXZ", &VisualOptions::visibleXZ},
        {"vYZ", &VisualOptions::visibleYZ}, {"vgXY", &VisualOptions::gridXY},
        {"vgXZ", &VisualOptions::gridXZ},   {"vgYZ", &VisualOptions::gridYZ},
        {"Rel", &VisualOptions::relative},  {"w3D", &VisualOptions::threeD},
        {"Color", &VisualOptions::colored}};
    static constexpr BoolKey kLast[] = {{"vMic", &VisualOptions::micVisible},
                                        {"vDriver", &VisualOptions::driverVisible},
                                        {"vBox", &VisualOptions::enclosureVisible}};
    // Reads only: a missing key must not be added to the document.
    const auto text = [&](const char* name, std::string& out) {
        pugi::xml_node n = element.child(name);
        if (!n) return false;
        out = n.text().as_string();
        return true;
    };
    // On a missing child or text that does not parse, the member is left untouched and false tells
    // the caller to stop.
    const auto readBool = [&](const BoolKey& key) {
        std::string t;
        bool v = false;
        if (!text(key.name, t) || !ParseBool(t, v)) return false;
        o.*key.member = v;
        return true;
    };
    // A null element reads nothing and leaves every option at its prior value.
    if (!element) return false;
    for (const BoolKey& key : kFirst)
        if (!readBool(key)) return false;
    std::string t;
    int32_t scale = 0;
    if (!text("Scale", t) || !ParseInt(t, scale)) return false;
    // A scale that parses but lies out of range is clamped rather than refused: 15 becomes 10, and
    // -2 becomes 0.
    o.scale = std::clamp(scale, 0, 10);
    // Map accepts any text, including an empty one, as long as the child exists.
    if (!text("Map", t)) return false;
    o.map = t;
    for (const BoolKey& key : kLast)
        if (!readBool(key)) return false;
    return true;
}

void SaveWindowBounds(pugi::xml_node element, const QWidget& window) {
    const Qt::WindowStates state = window.windowState();
    // A window can carry several state flags at once. Minimized is tested first, so a minimized
    // window that was maximized is stored as 1.
    const bool minimized = state & Qt::WindowMinimized;
    const bool maximized = state & Qt::WindowMaximized;
    // The geometry of a minimized or maximized window is not its normal size, so the bounds stored
    // earlier stay in place to restore to.
    if (!minimized && !maximized) {
        const QRect g = window.geometry();
        SetChildText(element, "Top", FormatInt(g.top()));
        SetChildText(element, "Left", FormatInt(g.left()));
        SetChildText(element, "Width", FormatInt(g.width()));
        SetChildText(element, "Height", FormatInt(g.height()));
    }
    SetChildText(element, "winState", FormatInt(minimized ? 1 : maximized ? 2 : 0));
}

bool LoadWindowBounds(pugi::xml_node element, QWidget& w) {
    // Without "Left" the window keeps its current geometry and state, and the read counts as
    // successful.
    if (!element.child("Left")) return true;
    const auto readInt = [&](const char* name, int32_t& out) {
        pugi::xml_node n = element.child(name);
        return n && ParseInt(n.text().as_string(), out);
    };
    int32_t width = 0, height = 0, top = 0, left = 0, state = 0;
    // If any of the four bounds is missing or bad, the window is not touched at all.
    if (!readInt("Width", width) || !readInt("Height", height) || !readInt("Top", top) ||
        !readInt("Left", left))
        return false;
    // For example, a stored width of 100000 on a 1920-wide desktop becomes 1920, and a left of
    // 200000 becomes 100000.
    const QRect geometry = StoredBounds(w, left, top, width, height);
    // Bounds without a state are still applied, but false stops the caller's read of the rest of
    // the window state.
    if (!readInt("winState", state)) {
        w.setGeometry(geometry);
        return false;
    }
    // Any value other than 1 or 2, including a negative one, means a normal window.
    const Qt::WindowStates wanted = state == 1   ? Qt::WindowMinimized
                                    : state == 2 ? Qt::WindowMaximized
                                                 : Qt::WindowNoState;
    // Leaving a maximized state restores the bounds it had before, so a
    // normal window takes its state first and then its bounds; the others
    // keep the bounds as the ones to restore to.
    if (wanted == Qt::WindowNoState) {
        if (w.windowState() != wanted) w.setWindowState(wanted);
        w.setGeometry(geometry);
    } else {
        if (w.windowState() != Qt::WindowNoState) w.setWindowState(Qt::WindowNoState);
        w.setGeometry(geometry);
        w.setWindowState(wanted);
    }
    return true;
}

} // namespace aurivo
