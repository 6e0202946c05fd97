// The byte-level work every pass over JSON text shares: classes of bytes in
// string contents, and finding the end of a run of plain bytes eight or sixteen
// at a time. Private to the JSON layer.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/utf8.h"

namespace vl::json {

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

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

// Bytes that end a run of string content that is copied unchanged.
enum ByteClass : unsigned char { kPlain = 0, kSpecial = 1, kNonAscii = 2 };

// For reading: the quote, the backslash and control characters.
inline constexpr std::array<unsigned char, 256> kReadClass = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = kSpecial;
  t['"'] = t['\\'] = kSpecial;
  for (int c = 0x80; c < 0x100; ++c) t[c] = kNonAscii;
  return t;
}();

// For checking a string without copying it: what ends it or must be looked at.
inline constexpr std::array<unsigned char, 256> kCheckClass = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = kSpecial;
  t['"'] = t['\\'] = kSpecial;
  return t;
}();

// For writing: also the characters that get escaped for embedding in HTML.
inline constexpr std::array<unsigned char, 256> kWriteClass = [] {
  std::array<unsigned char, 256> t = kReadClass;
  t['<'] = t['>'] = t['&'] = kSpecial;
  return t;
}();


// Eight bytes at a time: which words hold a byte that ends a plain run. Of the
// flags a word gets, the lowest is always exact (borrows only run towards higher
// bytes), which is all that finding the end of a run needs.
inline constexpr uint64_t kOnes = 0x0101010101010101ull;
inline constexpr uint64_t kHighBits = 0x8080808080808080ull;
inline uint64_t bytesBelow(uint64_t w, unsigned char n) { return (w - kOnes * n) & ~w & kHighBits; }
inline uint64_t bytesEqual(uint64_t w, unsigned char c) { return bytesBelow(w ^ (kOnes * c), 1); }

#if defined(__SSE2__)
// Sixteen bytes at a time where the processor can (every x86-64 one): a mask of the bytes.
using Block = __m128i;
inline Block blockEqual(Block v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
inline Block blockQuoteOrBackslash(Block v) { return _mm_or_si128(blockEqual(v, '"'), blockEqual(v, '\\')); }
inline Block blockControl(Block v) { return blockEqual(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), 0x1F); }
// A signed comparison: the bytes from 0x80 up are below 0x20 as well.
inline Block blockControlOrHigh(Block v) { return _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)); }
#endif

// The bytes that end a plain run, a word at a time, a block at a time and one by one.
struct ReadBytes {
  static uint64_t word(uint64_t w) {
    return bytesBelow(w, 0x20) | bytesEqual(w, '"') | bytesEqual(w, '\\') | (w & kHighBits);
  }
#if defined(__SSE2__)
  static Block block(Block v) { return _mm_or_si128(blockControlOrHigh(v), blockQuoteOrBackslash(v)); }
#endif
  static constexpr const std::array<unsigned char, 256>& table = kReadClass;
};

struct CheckBytes {
  static uint64_t word(uint64_t w) { return bytesBelow(w, 0x20) | bytesEqual(w, '"') | bytesEqual(w, '\\'); }
#if defined(__SSE2__)
  static Block block(Block v) { return _mm_or_si128(blockControl(v), blockQuoteOrBackslash(v)); }
#endif
  static constexpr const std::array<unsigned char, 256>& table = kCheckClass;
};

struct WriteBytes {
  static uint64_t word(uint64_t w) {
    return ReadBytes::word(w) | bytesEqual(w, '<') | bytesEqual(w, '>') | bytesEqual(w, '&');
  }
#if defined(__SSE2__)
  static Block block(Block v) {
    Block html = _mm_or_si128(_mm_or_si128(blockEqual(v, '<'), blockEqual(v, '>')), blockEqual(v, '&'));
    return _mm_or_si128(ReadBytes::block(v), html);
  }
#endif
  static constexpr const std::array<unsigned char, 256>& table = kWriteClass;
};

// The end of the run of plain bytes that starts at p: the first byte that
// `Bytes::table` does not call plain.
template <class Bytes>
inline const unsigned char* skipPlain(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const Block bytes = _mm_loadu_si128(reinterpret_cast<const Block*>(p));
    auto found = static_cast<unsigned>(_mm_movemask_epi8(Bytes::block(bytes)));
    if (found != 0) return p + std::countr_zero(found);
    p += 16;
  }
#endif
  while (end - p >= 8) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if (uint64_t found = Bytes::word(w)) {
      if constexpr (std::endian::native == std::endian::little) return p + std::countr_zero(found) / 8;
      break;
    }
    p += 8;
  }
  while (p < end && Bytes::table[*p] == kPlain) ++p;
  return p;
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
