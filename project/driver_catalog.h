// The driver database (SQLite, read only): makers' drivers with their
// published Thiele-Small values, for the command line and scripts.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace aurivo {

class TTarvoProject;

// One driver, in the database's units (Sd m², Vas m³, Le mH).
struct DriverRecord {
    std::string maker, model;
    double Re = 0, Sd = 0, Fs = 0, Vas = 0, Qes = 0, Qms = 0, Le = 0;
    std::optional<double> Qts;
    std::string Name() const { return maker + " " + model; }
};

// "drivers.db" in the first of `folders` that has it; empty when none does.
QString FindDriverDatabase(const QStringList& folders);

// Every driver whose "MAKER MODEL" contains `text` (any case; empty: all), by
// maker and model. Raises aurivo::Error when the database cannot be read.
std::vector<DriverRecord> FindDrivers(const QString& database, const std::string& text);

// The one driver named exactly "MAKER MODEL" (any case); raises
// aurivo::Error naming the close matches when there is none.
DriverRecord DriverByName(const QString& database, const std::string& name);

// Puts a driver's Thiele-Small values into the project in its units; the
// derived values (Mms, Cms, Rms, BL, R) are then stale until recomputed.
void ApplyDriver(TTarvoProject& project, const DriverRecord& driver);

} // namespace aurivo
