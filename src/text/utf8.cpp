/*
 * Decodes, encodes, checks and cuts UTF-8, using the header's sequenceLength as the single test of
 * well-formedness, so every reader here treats an invalid byte as one byte.
 */
#include "text/utf8.h"

namespace vl::text {

Rune decodeRune(std::string_view s) {
  const std::size_t n = sequenceLength(s);
  // An invalid byte reads as U+FFFD, one byte long and not valid; an empty text gives size 0.
  if (n == 0) return Rune{kReplacementRune, s.empty() ? 0u : 1u, false};
  const auto at = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
  if (n == 1) return Rune{at(0), 1, true};
  // 0x7F >> n keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07. For C3 A9, (0xC3 &
  // 0x1F) << 6 | 0x29 = 0xE9.
  char32_t r = at(0) & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) r = (r << 6) | (at(i) & 0x3F);
  return Rune{r, n, true};
}

void appendRune(std::string& out, char32_t r) {
  if ((r >= 0xD800 && r <= 0xDFFF) || r > 0x10FFFF) r = kReplacementRune;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

bool isValidUTF8(std::string_view s) { return !firstInvalidUTF8(s); }

std::optional<std::size_t> firstInvalidUTF8(std::string_view s) {
  for (std::size_t at = 0; at < s.size();) {
    const std::size_t n = sequenceLength(s.substr(at));
    if (n == 0) return at;
    at += n;
  }
  return std::nullopt;
}

std::string toValidUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const std::size_t n = sequenceLength(s);
    if (n > 0) out.append(s.substr(0, n));
    // An invalid byte is dropped by stepping over just that byte, so the next valid sequence is
    // still found.
    s.remove_prefix(n > 0 ? n : 1);
  }
  return out;
}

std::string_view cutAtCharBoundary(std::string_view s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  std::size_t end = 0;
  while (end < s.size()) {
    const std::size_t size = decodeRune(s.substr(end)).size;
    // Stops before a rune that would cross maxBytes; invalid bytes have size 1, so the loop always
    // advances.
    if (end + size > maxBytes) break;
    end += size;
  }
  return s.substr(0, end);
}

}  // namespace vl::text
