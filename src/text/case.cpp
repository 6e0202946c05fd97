#include "text/case.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "text/utf8.h"

namespace vl::text {
namespace {

// The rune at s[i], advancing i past it.
char32_t nextRune(std::string_view s, size_t& i) {
  const Rune r = decodeRune(s.substr(i));
  i += r.size;
  return r.value;
}

// ICU's case tables are compiled into the program; pages of them are touched
// only when a text leaves ASCII.
char32_t lowerRune(char32_t r) {
  if (r < 0x80) return static_cast<unsigned char>(asciiLower(static_cast<char>(r)));
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(r)));
}

char32_t upperRune(char32_t r) {
  if (r < 0x80) return static_cast<unsigned char>(asciiUpper(static_cast<char>(r)));
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(r)));
}

bool isUpperRune(char32_t r) { return r < 0x80 ? r >= 'A' && r <= 'Z' : u_isupper(static_cast<UChar32>(r)); }

bool isLowerRune(char32_t r) { return r < 0x80 ? r >= 'a' && r <= 'z' : u_islower(static_cast<UChar32>(r)); }

// The only characters outside ASCII whose simple lower case is in it (i and k).
constexpr std::string_view kCapitalIWithDot = "\xC4\xB0";  // U+0130
constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";   // U+212A

// Whether `s` contains `lowerNeedle` once ASCII letters are lower-cased.
bool containsFoldedASCII(std::string_view s, std::string_view lowerNeedle) {
  if (lowerNeedle.empty()) return true;
  const char first = lowerNeedle[0];
  const char firstUpper = asciiUpper(first);
  for (size_t i = 0; i + lowerNeedle.size() <= s.size(); ++i) {
    if (s[i] != first && s[i] != firstUpper) continue;
    size_t j = 1;
    while (j < lowerNeedle.size() && asciiLower(s[i + j]) == lowerNeedle[j]) ++j;
    if (j == lowerNeedle.size()) return true;
  }
  return false;
}

}  // namespace

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiLower(c);
  return out;
}

bool equalFoldASCII(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

void appendLowerUnicode(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size());
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      out.push_back(asciiLower(s[i++]));
      continue;
    }
    appendRune(out, lowerRune(nextRune(s, i)));
  }
}

std::string toLowerUnicode(std::string_view s) {
  std::string out;
  appendLowerUnicode(out, s);
  return out;
}

bool containsLowered(std::string_view s, std::string_view lowerNeedle) {
  const bool asciiNeedle =
      std::all_of(lowerNeedle.begin(), lowerNeedle.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!asciiNeedle) return toLowerUnicode(s).find(lowerNeedle) != std::string::npos;
  // An ASCII needle is looked for in `s` itself, folding ASCII letters on the way:
  // no other byte of `s` can be part of a match, unless it belongs to one of the
  // two characters whose lower case is an ASCII letter.
  if (containsFoldedASCII(s, lowerNeedle)) return true;
  const bool lowersToASCII =
      s.find(kCapitalIWithDot) != std::string_view::npos || s.find(kKelvinSign) != std::string_view::npos;
  return lowersToASCII && toLowerUnicode(s).find(lowerNeedle) != std::string::npos;
}

std::string toUpperUnicode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) appendRune(out, upperRune(nextRune(s, i)));
  return out;
}

bool equalFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t x = nextRune(a, i);
    char32_t y = nextRune(b, j);
    if (x != y && lowerRune(x) != lowerRune(y) && upperRune(x) != upperRune(y)) return false;
  }
  return i == a.size() && j == b.size();
}

std::string camelToKebab(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 4);
  bool prevLower = false;
  for (size_t i = 0; i < s.size();) {
    char32_t r = nextRune(s, i);
    if (prevLower && isUpperRune(r)) out += '-';
    prevLower = isLowerRune(r);
    appendRune(out, lowerRune(r));
  }
  return out;
}

}  // namespace vl::text
