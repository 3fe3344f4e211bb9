/*
 * Converts project values between their text form and Python objects. ValueToPython guesses a type
 * from the text, trying bool, a comma list, a whole number, a real and finally str, in that order.
 * ValueFromPython goes the other way and checks shapes in a fixed order: bool, str, integer, real,
 * three-item cell, six-item faces. Anything else raises TypeError. Both directions use the same
 * True/False spelling and the same comma-joined lists.
 */
#include "values.h"

#include "number_format.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace py = pybind11;

namespace aurivo::python {
namespace {

// Accepts the text only when from_chars consumed all of it. "12abc" parses 12 but stops early and
// is rejected. A leading '+' or space also fails, so such text falls through to the real or str
// case.
bool WholeNumber(const std::string& text, long long& out) {
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && stop == end && !text.empty();
}

} // namespace

py::object ValueToPython(const std::string& text) {
    if (text == "True" || text == "False") return py::bool_(text == "True");
    // Any comma makes a tuple, and each piece is converted recursively: "1,2.5,x" gives (1, 2.5,
    // 'x').
    if (text.find(',') != std::string::npos) {
        py::list parts;
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = text.find(',', start);
            // On the last piece comma is npos, so comma - start wraps to a huge count, which
            // substr clamps to the rest of the text.
            parts.append(ValueToPython(text.substr(start, comma - start)));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return py::tuple(parts);
    }
    long long whole = 0;
    if (WholeNumber(text, whole)) return py::int_(whole);
    double real = 0;
    const char* end = text.data() + text.size();
    // Real parsing also requires the whole text to be consumed; anything it rejects stays a str.
    const auto [stop, ec] = std::from_chars(text.data(), end, real);
    if (ec == std::errc() && stop == end) return py::float_(real);
    return py::str(text);
}

std::string ValueFromPython(py::handle handle) {
    const auto value = py::reinterpret_borrow<py::object>(handle);
    PyObject* object = value.ptr();
    // Bool is tested before the index check, because Python's bool is an int subclass and would
    // otherwise be written as 1 or 0.
    if (PyBool_Check(object)) return value.cast<bool>() ? "True" : "False";
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    // Integers of any kind (NumPy's too) before reals.
    if (PyIndex_Check(object)) return py::str(py::int_(value)).cast<std::string>();
    // Any object with __float__ goes through float(), so it is written as a real even if it is not
    // a float.
    if (PyFloat_Check(object) || py::hasattr(value, "__float__")) {
        // Enough digits that the float the project keeps is the one given.
        return FormatGeneral(py::float_(value).cast<double>(), 9);
    }
    // Strings never reach here, since they returned above. Each of the three items must be an
    // integer and not a bool.
    if (py::isinstance<py::sequence>(value) && py::len(value) == 3) {
        std::string text;
        for (py::handle item : value) {
            const auto part = py::reinterpret_borrow<py::object>(item);
            if (!text.empty()) text += ',';
            if (PyBool_Check(part.ptr()) || !PyIndex_Check(part.ptr()))
                throw py::type_error("a cell is three whole numbers (x, y, z)");
            text += py::str(py::int_(part)).cast<std::string>();
        }
        return text;
    }
    // Unlike the cell, integers are accepted here but written through float as reals.
    if (py::isinstance<py::sequence>(value) && py::len(value) == 6) {
        // The six faces' reflection factors.
        std::string text;
        for (py::handle item : value) {
            const auto part = py::reinterpret_borrow<py::object>(item);
            if (PyBool_Check(part.ptr()) || py::isinstance<py::str>(part) ||
                !(PyIndex_Check(part.ptr()) || py::hasattr(part, "__float__")))
                throw py::type_error("the faces are six numbers");
            if (!text.empty()) text += ',';
            text += FormatGeneral(py::float_(part).cast<double>(), 9);
        }
        return text;
    }
    std::string text = "a value is a bool, a number, a text, three whole numbers or six "
                       "numbers, not ";
    // The message ends with the Python type name, for example "not dict".
    text += py::str(py::type::of(value).attr("__name__")).cast<std::string>();
    throw py::type_error(text);
}

} // namespace aurivo::python
