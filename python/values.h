// Project values between their text (as the project file and aurivo-cli
// write them) and Python objects.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace aurivo::python {

// "True"/"False" as bool, "x,y,z" as a tuple of ints, whole numbers as int,
// other numbers as float.
pybind11::object ValueToPython(const std::string& text);

// bool, int, float, str, a sequence of three whole numbers (a cell) or six
// numbers (the faces), as the text
// the key parser reads; raises TypeError for anything else.
std::string ValueFromPython(pybind11::handle value);

} // namespace aurivo::python
