// What the enclosure creator's Model tab was given, kept with the project
// window so that the creator opens again with it.
#pragma once

#include <QString>

#include <array>

namespace aurivo {

struct ModelChoice {
    QString file; // empty: no model imported
    double scale = 1;
    bool shell = false;
    int thickness = 1;
    std::array<double, 3> driver{}; // model units
    bool modelTab = false;          // the creator was left on the Model tab
};

} // namespace aurivo
