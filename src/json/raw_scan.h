// Scanners over JSON text that valid() accepts, for the passes that walk a
// document's raw text instead of decoding it.
#pragma once

#include <cstddef>
#include <string_view>

namespace vl::json {

inline bool isJSONSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline size_t skipJSONSpace(std::string_view s, size_t i) {
  while (i < s.size() && isJSONSpace(s[i])) ++i;
  return i;
}

// Index just past the string literal that starts at s[i]: the first quote after
// it that an odd run of backslashes does not escape (the end when none does).
inline size_t skipJSONString(std::string_view s, size_t i) {
  for (size_t quote = i; (quote = s.find('"', quote + 1)) != std::string_view::npos;) {
    size_t backslashes = 0;
    while (s[quote - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote + 1;
  }
  return s.size();
}

// Index just past the number or literal that starts at s[i].
inline size_t skipJSONScalar(std::string_view s, size_t i) {
  while (i < s.size() && s[i] != ',' && s[i] != ']' && s[i] != '}' && !isJSONSpace(s[i])) ++i;
  return i;
}

}  // namespace vl::json
