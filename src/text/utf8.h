// UTF-8 as the program reads and writes it, with one definition of what is valid
// and of how invalid input counts. A byte that begins no well-formed sequence (a
// stray continuation byte, the lead of an overlong form, of a surrogate or of a
// value past U+10FFFF, a sequence cut short) is invalid on its own: readers step
// over it as one rune, U+FFFD, one byte long.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vl::text {

inline constexpr char32_t kReplacementRune = 0xFFFD;

// The length (1 to 4) of the well-formed sequence at the start of `s`; 0 when `s`
// is empty or starts with an invalid byte. Inline: the JSON reader calls it for
// every non-ASCII character.
inline std::size_t sequenceLength(std::string_view s) {
  if (s.empty()) return 0;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto continues = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return i < s.size() && at(i) >= lo && at(i) <= hi;
  };
  const unsigned char c = at(0);
  if (c < 0x80) return 1;
  if (c < 0xC2) return 0;
  if (c < 0xE0) return continues(1) ? 2 : 0;
  // The second byte's range shuts out overlong forms, surrogates and values past U+10FFFF.
  if (c < 0xF0) return continues(1, c == 0xE0 ? 0xA0 : 0x80, c == 0xED ? 0x9F : 0xBF) && continues(2) ? 3 : 0;
  if (c < 0xF5) {
    return continues(1, c == 0xF0 ? 0x90 : 0x80, c == 0xF4 ? 0x8F : 0xBF) && continues(2) && continues(3) ? 4 : 0;
  }
  return 0;
}

struct Rune {
  char32_t value = kReplacementRune;
  std::size_t size = 0;  // bytes taken; 1 for an invalid byte
  bool valid = false;    // false for an invalid byte (a well-formed U+FFFD is valid)
};

// The rune at the start of `s`; size 0 only when `s` is empty.
Rune decodeRune(std::string_view s);

// Appends the encoding of `r`; a surrogate or a value past U+10FFFF as U+FFFD.
void appendRune(std::string& out, char32_t r);

bool isValidUTF8(std::string_view s);
// The offset of the first invalid byte, or nullopt when there is none.
std::optional<std::size_t> firstInvalidUTF8(std::string_view s);

// `s` without its invalid bytes.
std::string toValidUTF8(std::string_view s);

// The longest prefix of `s` of at most `maxBytes` bytes that ends at a character
// boundary; each invalid byte counts as a character of its own.
std::string_view cutAtCharBoundary(std::string_view s, std::size_t maxBytes);

}  // namespace vl::text
