/*
 * Reads and writes the project document's element text. Lookups create missing children. Typed
 * reads trim blanks, accept a leading '+' and refuse any text left over, raising aurivo::Error
 * with a quoted excerpt when a value does not convert. Numbers are written through std::to_chars
 * and the five-decimal form and read back through std::from_chars, so the locale plays no part.
 * FormatReal checks its five-decimal text by parsing it again, so a finite value it writes parses
 * back to the same float.
 */
#include "xml_util.h"

#include "project_types.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace aurivo {

namespace {

// Strips spaces, tabs, CR and LF at both ends; "  12 \n" gives "12", and empty or all-blank text
// gives an empty view.
std::string_view Trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// std::from_chars takes no leading '+', which users may type in a file.
std::string_view DropPlus(std::string_view text) {
    // Only a single '+' before something other than a sign is dropped: "+5" becomes "5", while
    // "+-5", "++5" and a lone "+" stay as they are and so fail to convert.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    return text;
}

// Folds only the ASCII letters A-Z; every other byte must match exactly, so "TRUE" equals "true".
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

[[noreturn]] void BadValue(const char* name, const std::string& text, const char* what) {
    // A message quotes the start of a value, not a value of any size.
    constexpr std::size_t kQuoted = 60;
    // A 100-character text is quoted as its first 60 characters followed by "... (100
    // characters)".
    const std::string quoted =
        text.size() <= kQuoted
            ? text
            : text.substr(0, kQuoted) + "... (" + std::to_string(text.size()) + " characters)";
    throw Error("'" + quoted + "' is not a valid " + what + " value of \"" + name + "\"");
}

} // namespace

pugi::xml_node Child(pugi::xml_node parent, const char* name) {
    pugi::xml_node node = parent.child(name);
    if (!node) node = parent.append_child(name);
    return node;
}

void SetChildText(pugi::xml_node parent, const char* name, std::string_view text) {
    pugi::xml_node node = Child(parent, name);
    // The value replaces all text of the element: pieces a comment or an
    // instruction split off (the reader drops those) would otherwise be
    // written beside it and join it on the next read.
    for (pugi::xml_node child = node.first_child(); child;) {
        // The next sibling is taken before removal, so the walk goes on past the removed node.
        const pugi::xml_node next = child.next_sibling();
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            node.remove_child(child);
        child = next;
    }
    node.text().set(std::string(text).c_str());
}

void DeclareUtf8(pugi::xml_document& document) {
    // Only declarations that already carry an encoding attribute change; a declaration without one
    // is left without it.
    for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling())
        if (node.type() == pugi::node_declaration)
            if (pugi::xml_attribute encoding = node.attribute("encoding"))
                encoding.set_value("utf-8");
}

std::string ChildText(pugi::xml_node parent, const char* name) {
    return Child(parent, name).text().get();
}

// A missing element reads as empty text, which ParseReal refuses, so an absent value raises an
// error instead of reading as 0; the same holds for ChildInt and ChildBool.
float ChildReal(pugi::xml_node parent, const char* name) {
    const std::string text = ChildText(parent, name);
    float value = 0;
    if (!ParseReal(text, value)) BadValue(name, text, "floating point");
    return value;
}

int32_t ChildInt(pugi::xml_node parent, const char* name) {
    const std::string text = ChildText(parent, name);
    int32_t value = 0;
    if (!ParseInt(text, value)) BadValue(name, text, "integer");
    return value;
}

bool ChildBool(pugi::xml_node parent, const char* name) {
    const std::string text = ChildText(parent, name);
    bool value = false;
    if (!ParseBool(text, value)) BadValue(name, text, "boolean");
    return value;
}

// 0.01f prints as "0.01000", which parses back to 0.01f and is kept; 0.000451262f prints as
// "0.00045", which parses to another float, so the shortest round-trip text of std::to_chars is
// used. Non-finite values keep the five-decimal text.
std::string FormatReal(float value) {
    std::string text = FormatReal5(value);
    float back = 0;
    if (!std::isfinite(value) || (ParseReal(text, back) && back == value)) return text;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string FormatReal5(float value) {
    return FormatFixed(double(value), 5);
}

std::string FormatRealG(float value) {
    const double v = value;
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    if (v == 0) return "0";

    // Fifteen significant digits, rounded once; the layout is chosen from the
    // rounded exponent so 9.9999999999999995e-6 prints as 0.00001.
    char buf[64];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
    const std::string_view sci(buf, size_t(res.ptr - buf)); // d.dddddddddddddde[+-]xx
    const size_t ePos = sci.find('e');
    std::string digits;
    // The mantissa digits without the point: for 20, "2.00000000000000e+01" gives
    // "200000000000000", trimmed below to "2".
    digits += sci[0];
    digits += sci.substr(2, ePos - 2);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int exponent = 0;
    // std::from_chars takes no '+', so a '+' after the 'e' is stepped over before the exponent
    // digits.
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exponent);

    std::string out = v < 0 ? "-" : "";
    // Fixed layout for exponents -5 to 14: 20 has exponent 1, so two integer digits are needed and
    // "2" is padded to "20"; 22.82f gives the digits "228199996948242", split after two as
    // "22.8199996948242".
    if (exponent >= -5 && exponent <= 14) {
        if (exponent >= 0) {
            const size_t intDigits = size_t(exponent) + 1;
            if (digits.size() <= intDigits) {
                out += digits;
                out.append(intDigits - digits.size(), '0');
            } else {
                out += digits.substr(0, intDigits);
                out += '.';
                out += digits.substr(intDigits);
            }
        } else {
            // 0.00125 has exponent -3: "0.", then two zeros, then "125".
            out += "0.";
            out.append(size_t(-exponent - 1), '0');
            out += digits;
        }
    } else {
        // Scientific layout with an upper-case E and a bare exponent: 4e-6 gives "4E-6".
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'E';
        out += std::to_string(exponent);
    }
    return out;
}

std::string FormatInt(int64_t value) {
    return std::to_string(value);
}

std::string FormatBool(bool value) {
    return value ? "True" : "False";
}

// Any number other than 0 is true: "1.5" and "-2" read as true, "0" and "0.0" as false; NaN is
// refused.
bool ParseBool(std::string_view text, bool& out) {
    const std::string_view t = Trim(text);
    if (EqualsNoCase(t, "true")) {
        out = true;
        return true;
    }
    if (EqualsNoCase(t, "false")) {
        out = false;
        return true;
    }
    const std::string_view n = DropPlus(t);
    double number = 0;
    const auto res = std::from_chars(n.data(), n.data() + n.size(), number);
    if (n.empty() || res.ec != std::errc() || res.ptr != n.data() + n.size() || std::isnan(number))
        return false;
    out = number != 0;
    return true;
}

// "2147483648" lies beyond int32_t, so from_chars reports it out of range and the parse fails;
// text after the number, as in "12px", fails too.
bool ParseInt(std::string_view text, int32_t& out) {
    const std::string_view t = DropPlus(Trim(text));
    int32_t value = 0;
    const auto res = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || res.ec != std::errc() || res.ptr != t.data() + t.size()) return false;
    out = value;
    return true;
}

// "1,5" stops at the comma and fails, and "1e39" lies beyond float and fails as out of range.
bool ParseReal(std::string_view text, float& out) {
    const std::string_view t = DropPlus(Trim(text));
    float value = 0;
    const auto res = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || res.ec != std::errc() || res.ptr != t.data() + t.size()) return false;
    out = value;
    return true;
}

} // namespace aurivo
