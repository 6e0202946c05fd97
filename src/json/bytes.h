// The byte-level work every pass over JSON text shares: which bytes of string
// contents need a look (one table, the only statement of the rule), and finding
// the end of a run of plain bytes sixteen at a time. Private to the JSON layer.
#pragma once

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/utf8.h"

namespace vl::json {

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The escapes of one letter: the letter after the backslash, and the byte it
// stands for at the same place.
inline constexpr std::string_view kEscapeLetters = "\"\\/bfnrt", kEscapedBytes = "\"\\/\b\f\n\r\t";

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline int utf8Length(const unsigned char* p, const unsigned char* end) {
  return static_cast<int>(text::sequenceLength(std::string_view(reinterpret_cast<const char*>(p), end - p)));
}

// U+2028 and U+2029 end a line in JavaScript, so they never appear unescaped.
inline bool isLineSeparator(const unsigned char* p, const unsigned char* end) {
  return end - p >= 3 && p[0] == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9);
}

// What a byte of string contents is to the readers and writers of JSON text. A
// pass names the classes that end its runs of bytes copied (or skipped) unchanged.
enum ByteClass : unsigned {
  kPlain = 0,
  kQuoteOrBackslash = 1,  // end a string or start an escape
  kControl = 2,           // never stand in a string unescaped
  kHtml = 4,              // "<", ">" and "&": written escaped, for embedding in HTML
  kNonAscii = 8,          // part of a character that may be ill-formed, U+2028 or U+2029
};
inline constexpr unsigned kReadStops = kQuoteOrBackslash | kControl | kNonAscii;
inline constexpr unsigned kCheckStops = kQuoteOrBackslash | kControl;
inline constexpr unsigned kWriteStops = kQuoteOrBackslash | kControl | kHtml | kNonAscii;

inline constexpr std::array<unsigned char, 256> kByteClass = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = kControl;
  t['"'] = t['\\'] = kQuoteOrBackslash;
  t['<'] = t['>'] = t['&'] = kHtml;
  for (int c = 0x80; c < 0x100; ++c) t[c] = kNonAscii;
  return t;
}();

// Whether `c` is one of the classes in `stops`.
inline bool stopsAt(unsigned char c, unsigned stops) { return (kByteClass[c] & stops) != 0; }

#if defined(__SSE2__)
// Sixteen bytes at a time where the processor can (every x86-64 one): a mask of the bytes.
using Block = __m128i;
inline Block blockEqual(Block v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }

template <unsigned Stops>
Block blockStops(Block v) {
  Block found = _mm_setzero_si128();
  if constexpr ((Stops & kQuoteOrBackslash) != 0) {
    found = _mm_or_si128(found, _mm_or_si128(blockEqual(v, '"'), blockEqual(v, '\\')));
  }
  if constexpr ((Stops & kNonAscii) != 0) {
    // A signed comparison: the bytes from 0x80 up are below zero, so below 0x20 as well.
    found = _mm_or_si128(found, _mm_cmplt_epi8(v, _mm_set1_epi8((Stops & kControl) != 0 ? 0x20 : 0)));
  } else if constexpr ((Stops & kControl) != 0) {
    found = _mm_or_si128(found, blockEqual(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), 0x1F));
  }
  if constexpr ((Stops & kHtml) != 0) {
    found = _mm_or_si128(found, _mm_or_si128(_mm_or_si128(blockEqual(v, '<'), blockEqual(v, '>')), blockEqual(v, '&')));
  }
  return found;
}
#endif

// The end of the run of plain bytes that starts at p: the first byte of a class in `Stops`.
template <unsigned Stops>
inline const unsigned char* skipPlain(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const Block bytes = _mm_loadu_si128(reinterpret_cast<const Block*>(p));
    auto found = static_cast<unsigned>(_mm_movemask_epi8(blockStops<Stops>(bytes)));
    if (found != 0) return p + std::countr_zero(found);
    p += 16;
  }
#endif
  while (p < end && !stopsAt(*p, Stops)) ++p;
  return p;
}

// The same over a view: the index of the first byte from s[i] on of a class in `Stops`.
template <unsigned Stops>
inline size_t skipPlain(std::string_view s, size_t i) {
  auto* begin = reinterpret_cast<const unsigned char*>(s.data());
  return static_cast<size_t>(skipPlain<Stops>(begin + i, begin + s.size()) - begin);
}

// Copies n bytes; the short copies most tokens make go without a library call,
// as two fixed-size copies that may overlap.
inline void copyBytes(char* to, const char* from, size_t n) {
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(to, from, 2);
    std::memcpy(to + n - 2, from + n - 2, 2);
  } else if (n == 1) {
    *to = *from;
  }
}

}  // namespace vl::json
