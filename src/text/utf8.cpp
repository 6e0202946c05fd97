#include "text/utf8.h"

namespace vl::text {

Rune decodeRune(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(0);
  if (b0 < 0x80) return {b0, 1};
  // Lead bytes are C2-DF, E0-EF and F0-F4; the others start no sequence.
  std::size_t n = b0 >= 0xF5 ? 0 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  if (n == 0 || s.size() < n) return {0, 0};
  char32_t r = b0 & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0, 0};
    r = (r << 6) | (byte(i) & 0x3F);
  }
  static constexpr char32_t kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
  if (r < kMinForLength[n] || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return {0, 0};
  return {r, n};
}

std::optional<std::size_t> firstInvalidUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    Rune rune = decodeRune(s.substr(i));
    if (rune.length == 0) return i;
    i += rune.length;
  }
  return std::nullopt;
}

std::string_view cutAtCharBoundary(std::string_view s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  std::size_t end = 0;
  while (end < s.size()) {
    std::size_t length = decodeRune(s.substr(end)).length;
    if (length == 0) length = 1;
    if (end + length > maxBytes) break;
    end += length;
  }
  return s.substr(0, end);
}

}  // namespace vl::text
