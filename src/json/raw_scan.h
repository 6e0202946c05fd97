// Scanners over JSON text, for the passes that walk a document's raw text
// instead of decoding it. They split text that valid() accepts; any other text
// they still leave, without reading past its end.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vl::json {

inline bool isJSONSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline size_t skipJSONSpace(std::string_view s, size_t i) {
  while (i < s.size() && isJSONSpace(s[i])) ++i;
  return i;
}

// Index of the first byte from s[i] on that is one of `Bytes` (the end when none
// is), sixteen bytes at a time where the processor can.
template <char... Bytes>
size_t findFirstOf(std::string_view s, size_t i) {
#if defined(__SSE2__)
  for (; i + 16 <= s.size(); i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    __m128i found = _mm_setzero_si128();
    ((found = _mm_or_si128(found, _mm_cmpeq_epi8(block, _mm_set1_epi8(Bytes)))), ...);
    if (auto mask = static_cast<unsigned>(_mm_movemask_epi8(found))) return i + std::countr_zero(mask);
  }
#endif
  while (i < s.size() && ((s[i] != Bytes) && ...)) ++i;
  return i;
}

// Index just past the string literal that starts at s[i] (the end when it is not
// closed). In valid text every backslash starts an escape, whose second byte
// cannot end the string.
inline size_t skipJSONString(std::string_view s, size_t i) {
  for (i = findFirstOf<'"', '\\'>(s, i + 1); i < s.size(); i = findFirstOf<'"', '\\'>(s, i + 2)) {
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
  size_t depth = 0;
  for (i = findFirstOf<'"', '{', '}', '[', ']'>(s, i); i < s.size(); i = findFirstOf<'"', '{', '}', '[', ']'>(s, i)) {
    const char c = s[i];
    if (c == '"') {
      i = skipJSONString(s, i);
      continue;
    }
    if (c == '{' || c == '[') {
      ++depth;
    } else if (--depth == 0) {
      return i + 1;
    }
    ++i;
  }
  return s.size();
}

}  // namespace vl::json
