// How much room a text takes at a terminal, in columns: East Asian wide and
// fullwidth characters take two, combining marks none, the rest one. Tables pad
// by these widths so that "Ágata" and a CJK name line up with ASCII ones.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vl::text {

// The columns `r` takes: 0 for combining marks (Mn, Me) and C0 and C1 controls,
// 2 for East Asian wide and fullwidth characters, else 1.
int runeWidth(char32_t r);

// The columns of `s`; each invalid byte takes one (terminals show U+FFFD).
std::size_t displayWidth(std::string_view s);

// `s` followed by blanks up to `width` columns; unchanged when it takes that many already.
std::string padRight(std::string_view s, std::size_t width);

// The longest prefix of `s` of at most `maxBytes` bytes that ends where a
// character ends: at a rune boundary that no combining mark follows, so that a
// letter is never shown without its accent. Each invalid byte counts as a
// character of its own.
std::string_view cutAtCharacter(std::string_view s, std::size_t maxBytes);

}  // namespace vl::text
