// Small helpers over pugixml for the project document: child lookup that
// creates what is missing, and the number formats of the project file. Every
// number is written and parsed with "." as decimal separator, whatever the
// user's locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "number_format.h"

namespace aurivo {

// The first child element `name` of `parent`; appended, empty, when missing.
// Reading goes through this too, so a looked-up element exists afterwards.
pugi::xml_node Child(pugi::xml_node parent, const char* name);

// Sets the text of the child element `name`, creating the element at the end
// when missing; an existing element keeps its place in the document.
void SetChildText(pugi::xml_node parent, const char* name, std::string_view text);

// Makes the document's declaration, if it names an encoding, name UTF-8: the
// documents are always written as UTF-8, and a declaration kept from a file
// in another encoding would make the next read decode them wrongly.
void DeclareUtf8(pugi::xml_document& document);

// The text of the child element `name` (created empty when missing).
std::string ChildText(pugi::xml_node parent, const char* name);

// Typed reads of a child element; a missing element reads as empty text, and a
// text that does not convert raises aurivo::Error naming the element.
float ChildReal(pugi::xml_node parent, const char* name);
int32_t ChildInt(pugi::xml_node parent, const char* name);
bool ChildBool(pugi::xml_node parent, const char* name);

// "%.5f": 0.01f -> "0.01000", 1.141f -> "1.14100".
std::string FormatReal5(float value);

// "%.5f" when that reads back as the same float (every value the program
// itself offers), else the shortest text that does ("0.000451262",
// "4e-06"): a value is never stored other than it was set.
std::string FormatReal(float value);

// The value widened to double in the shortest general form of up to 15
// significant digits: fixed when the magnitude is at least 1e-5 and the
// integer part has at most 15 digits, else "d.dddE[-]p".
// 20 -> "20", 22.82f -> "22.8199996948242", 3.4e38f -> "3.39999995214436E38".
std::string FormatRealG(float value);

// A decimal integer, minus sign when negative.
std::string FormatInt(int64_t value);

// "True" / "False".
std::string FormatBool(bool value);

// Parsers: surrounding blanks are ignored, the rest must convert completely.
// They return false (and leave `out` untouched) when the text does not convert
// or the value is out of range.
bool ParseBool(std::string_view text, bool& out); // "True"/"False" any case, or a number (0 false)
bool ParseInt(std::string_view text, int32_t& out);
bool ParseReal(std::string_view text, float& out); // "." decimal separator, exponent allowed

} // namespace aurivo
