// What the module needs around the project model: a Qt application for the
// run controller's events, the solver library and the driver database beside
// the module's own file.
#pragma once

#include <QString>

#include <filesystem>

namespace aurivo {
class TTarvoClass;
}

namespace aurivo::python {

// The folder of the module's shared object.
std::filesystem::path ModuleFolder();

// The host's Qt application (a Qt program embedding Python) or one of our
// own, created once; the process's locale is left as Python set it.
void EnsureApplication();

// The run controller with the solver library beside the module; raises
// aurivo::Error saying why there is none.
TTarvoClass& Controller();
// The same, or null when the solver cannot be loaded (for the model
// functions that ask for it only when they need it).
TTarvoClass* ControllerOrNull();

// "drivers.db" beside the module or in ../share/aurivo; empty when none.
QString DriverDatabase();

} // namespace aurivo::python
