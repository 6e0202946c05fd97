// UTF-8 decoding as the program's texts need it: one rune at a time, where a text
// stops being valid UTF-8, and cuts that never split a character.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vl::text {

// One decoded rune and its length in bytes; length 0 marks an invalid byte.
struct Rune {
  char32_t value;
  std::size_t length;
};

// The rune at the start of a non-empty `s`. Overlong forms, surrogates and values
// past U+10FFFF are invalid.
Rune decodeRune(std::string_view s);

// The offset of the first byte that is not valid UTF-8, or nullopt when all are.
std::optional<std::size_t> firstInvalidUTF8(std::string_view s);

// The longest prefix of `s` of at most `maxBytes` bytes that ends at a character
// boundary; each invalid byte counts as a character of its own.
std::string_view cutAtCharBoundary(std::string_view s, std::size_t maxBytes);

}  // namespace vl::text
