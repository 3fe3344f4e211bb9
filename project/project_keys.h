// Every value of a project by name, for scripts: the keys are the project
// file's own ("project.FreqMax", "driver.Fs", "job.Eo"), plus "mic" for the
// microphone cell as "x,y,z". Values are checked with the limits the project
// window applies, and a bad one is refused with a message naming it.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace aurivo {

class TTarvoClass;
class TTarvoProject;

// Every key, in the order of the project file.
const std::vector<std::string>& ProjectKeys();

// The value of `key` as the project file writes it; raises aurivo::Error for
// an unknown key.
std::string GetProjectValue(const TTarvoProject& project, std::string_view key);

// Sets `key` from `text`; raises aurivo::Error, the project unchanged, for an
// unknown key or a value that is not of the key's kind or out of its range.
void SetProjectValue(TTarvoProject& project, std::string_view key, std::string_view text);

// One value to set: a key of ProjectKeys() with its text, or the key
// "driver" with "MAKER MODEL" for a driver of the database.
struct ProjectValue {
    std::string key, text;
};

// Sets several values at once, all or none: on any refusal (a value, the
// values as a whole, a driver the database lacks or the solver cannot
// derive, driver values that contradict each other) raises aurivo::Error
// with every value as before. Driver values not given are derived from those
// given (CompleteDriver) through the run controller `solver` gives (asked
// only then; null: none); returns the keys derived.
// driverDatabase gives the database file (asked only for the key "driver";
// empty: there is none).
std::vector<std::string> SetProjectValues(TTarvoProject& project,
                                          const std::vector<ProjectValue>& values,
                                          const std::function<QString()>& driverDatabase,
                                          const std::function<TTarvoClass*()>& solver);

// What makes the values as a whole unusable (a grid the machine cannot hold,
// the driver or microphone outside the room), or empty. Checked after a set
// of values, since one value's limit may depend on another.
std::string ProjectValuesProblem(const TTarvoProject& project);

} // namespace aurivo
