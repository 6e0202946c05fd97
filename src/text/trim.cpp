#include "text/trim.h"

#include <array>

namespace vl::text {
namespace {

bool isASCIISpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The UTF-8 encodings of the Unicode white space outside ASCII.
constexpr std::array<std::string_view, 19> kUnicodeSpaces = {
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

// The length of the white space that starts (atEnd: ends) `s`, 0 when none.
std::size_t spaceLength(std::string_view s, bool atEnd) {
  if (s.empty()) return 0;
  const char edge = atEnd ? s.back() : s.front();
  if (isASCIISpace(edge)) return 1;
  // Every other space is several bytes, none of them ASCII: most texts stop here.
  if (static_cast<unsigned char>(edge) < 0x80) return 0;
  const auto matches = [&](std::string_view space) { return atEnd ? s.ends_with(space) : s.starts_with(space); };
  for (std::string_view space : kUnicodeSpaces) {
    if (matches(space)) return space.size();
  }
  return 0;
}

}  // namespace

std::string_view trimSpace(std::string_view s) {
  while (std::size_t n = spaceLength(s, false)) s.remove_prefix(n);
  while (std::size_t n = spaceLength(s, true)) s.remove_suffix(n);
  return s;
}

std::string_view trimASCIISpace(std::string_view s) {
  while (!s.empty() && isASCIISpace(s.front())) s.remove_prefix(1);
  return trimTrailingASCIISpace(s);
}

std::string_view trimTrailingASCIISpace(std::string_view s) {
  while (!s.empty() && isASCIISpace(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace vl::text
