// The visual result window's state in the project document: its bounds and
// window state, then its display options, each a child element of the
// window's element in a fixed order.
#pragma once

#include <pugixml.hpp>

#include <string>

class QWidget;

namespace aurivo {

// The display options of the window, as the window state stores them.
struct VisualOptions {
    bool visibleXY = true, visibleXZ = false, visibleYZ = false;
    bool gridXY = false, gridXZ = false, gridYZ = false;
    bool relative = false;
    bool threeD = true;
    bool colored = false;
    int scale = 3; // 0..10
    std::string map = "Default";
    bool micVisible = true;
    bool driverVisible = true;
    bool enclosureVisible = false;
};

// Writes the options as the child values of the window state, in their order.
void SaveVisualOptions(pugi::xml_node element, const VisualOptions& options);
// Reads the options in their order into `options`; the first missing or bad
// value ends the read, keeping what was read before it. Returns whether all
// were read. "Scale" is clamped into 0..10.
bool LoadVisualOptions(pugi::xml_node element, VisualOptions& options);

// "Top", "Left", "Width" and "Height" of a window neither minimized nor
// maximized (the others keep the bounds stored before), then "winState":
// 0 normal, 1 minimized, 2 maximized.
void SaveWindowBounds(pugi::xml_node element, const QWidget& window);
// Gives `window` the stored bounds (held within the desktop) and state. A
// document without "Left" stores no bounds and is passed over; false when a
// bound or the state is missing or bad, which ends the read of the window
// state there.
bool LoadWindowBounds(pugi::xml_node element, QWidget& window);

} // namespace aurivo
