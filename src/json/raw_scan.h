// Scanners over JSON text, for the passes that walk a document's raw text
// instead of decoding it. They split text that valid() accepts; any other text
// they still leave, without reading past its end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "json/bytes.h"

namespace vl::json {

inline bool isJSONSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline size_t skipJSONSpace(std::string_view s, size_t i) {
  while (i < s.size() && isJSONSpace(s[i])) ++i;
  return i;
}

// Index just past the string literal that starts at s[i] (the end when it is not
// closed). In valid text every backslash starts an escape, whose second byte
// cannot end the string.
inline size_t skipJSONString(std::string_view s, size_t i) {
  for (i = skipPlain<kQuoteOrBackslash>(s, i + 1); i < s.size();
       i = skipPlain<kQuoteOrBackslash>(s, std::min(i + 2, s.size()))) {
    if (s[i] == '"') return i + 1;
  }
  return s.size();
}

// Index just past the number or literal that starts at s[i].
inline size_t skipJSONScalar(std::string_view s, size_t i) {
  while (i < s.size() && s[i] != ',' && s[i] != ']' && s[i] != '}' && !isJSONSpace(s[i])) ++i;
  return i;
}

// Index just past the value that starts at s[i]: a string, a number or literal,
// or a whole array or object. Any text ends the scan within it, and in text that
// is not valid a stray comma or closer stands for a value of one byte, so that a
// scan always moves on and never gives an empty value.
inline size_t skipJSONValue(std::string_view s, size_t i) {
  if (i >= s.size()) return s.size();
  if (s[i] == '"') return skipJSONString(s, i);
  if (s[i] != '{' && s[i] != '[') return std::max(skipJSONScalar(s, i), i + 1);
  // Byte by byte between strings: there a container holds only punctuation,
  // blanks, numbers and literals, and its strings are skipped a block at a time.
  for (size_t depth = 0; i < s.size();) {
    const char c = s[i];
    if (c == '"') {
      i = skipJSONString(s, i);
      continue;
    }
    ++i;
    if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return i;
    }
  }
  return s.size();
}

// Index of the entry that follows a value ending at s[end] (past its comma), or
// of the container's close when none does.
inline size_t nextEntry(std::string_view s, size_t end) {
  const size_t i = skipJSONSpace(s, end);
  return i < s.size() && s[i] == ',' ? skipJSONSpace(s, i + 1) : i;
}

// The one reader of a container's entries: visits those of the array or object
// that starts at s[i] (white space before it allowed). `entry` gets a member's
// name literal (empty in an array) and the index where the value starts, and
// gives the index just past the value: it may read the value as it steps over
// it, so nothing is scanned twice. Gives the index just past the container.
template <class Entry>
size_t forEachEntry(std::string_view s, size_t i, Entry&& entry) {
  i = skipJSONSpace(s, i);
  if (i >= s.size()) return s.size();
  const bool isObject = s[i] == '{';
  const char close = isObject ? '}' : ']';
  for (i = skipJSONSpace(s, i + 1); i < s.size() && s[i] != close;) {
    std::string_view name;
    size_t value = i;
    if (isObject) {
      const size_t nameEnd = skipJSONString(s, i);
      name = s.substr(i, nameEnd - i);
      value = skipJSONSpace(s, skipJSONSpace(s, nameEnd) + 1);  // past ':'
      if (value >= s.size()) return s.size();                   // cut off before its value
    }
    i = nextEntry(s, entry(name, value));
  }
  return std::min(i + 1, s.size());
}

}  // namespace vl::json
