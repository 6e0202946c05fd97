// Letter case. The ASCII forms are for protocol words (header names, schemes,
// methods, content types); the Unicode forms for member names, selection paths and
// texts from the service, which come in any script and so follow the Unicode
// simple mappings: one code point to one code point, the same in every locale.
// Unicode forms turn each invalid UTF-8 byte into U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace vl::text {

inline char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
// ASCII letters in lower case; every other byte unchanged.
std::string asciiLower(std::string_view s);
// Equal once ASCII letters are lower-cased.
bool equalFoldASCII(std::string_view a, std::string_view b);

// `s` lower-cased, appended to `out`.
void appendLowerUnicode(std::string& out, std::string_view s);
std::string toLowerUnicode(std::string_view s);
// Whether `s`, lower-cased, contains `lowerNeedle` (lower-cased already).
bool containsLowered(std::string_view s, std::string_view lowerNeedle);
std::string toUpperUnicode(std::string_view s);

// Equal under simple case folding (so "Name" matches "name" and the Kelvin sign matches "k").
bool equalFold(std::string_view a, std::string_view b);

// A "-" before every upper-case letter that follows a lower-case one, then all lower-cased:
// "createdAt" gives "created-at".
std::string camelToKebab(std::string_view s);

}  // namespace vl::text
