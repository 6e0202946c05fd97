/*
 * Trims white space from both ends of a UTF-8 view and lower-cases ASCII letters. trimSpace
 * decodes runes forward from the front and steps back from the end to the lead byte of the last
 * rune, testing each with isSpaceRune, and returns a view into the caller's string.
 */
#include "store/text_util.h"

#include <cstdint>

namespace vl::store {

namespace {

// Besides the listed code points, the range U+2000 to U+200A counts as space.
bool isSpaceRune(uint32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

// The rune starting at s[i] and its length; invalid bytes decode as a non-space.
uint32_t decodeAt(std::string_view s, size_t i, size_t& len) {
  auto b = static_cast<unsigned char>(s[i]);
  len = 1;
  if (b < 0x80) return b;
  // The lead byte fixes the length, such as 0xE3 giving 3; a stray continuation byte (0x80 to
  // 0xBF) or a rune cut off by the end decodes as U+FFFD with length 1.
  size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return 0xFFFD;
  // Keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
  uint32_t r = b & (0x3F >> (n - 1));
  for (size_t k = 1; k < n; ++k) r = (r << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  len = n;
  return r;
}

}  // namespace

std::string_view trimSpace(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    size_t len;
    if (!isSpaceRune(decodeAt(s, start, len))) break;
    start += len;
  }
  size_t end = s.size();
  while (end > start) {
    // Step back to the first byte of the last rune.
    size_t begin = end - 1;
    while (begin > start && (static_cast<unsigned char>(s[begin]) & 0xC0) == 0x80 && end - begin < 4) --begin;
    size_t len;
    uint32_t r = decodeAt(s, begin, len);
    // A rune that does not end exactly at `end` means the tail is malformed, so trimming stops
    // there; U+3000 (E3 80 80) steps back two bytes and removes all three.
    if (begin + len != end || !isSpaceRune(r)) break;
    end = begin;
  }
  return s.substr(start, end - start);
}

std::string lowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace vl::store
