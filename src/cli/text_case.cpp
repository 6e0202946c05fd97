/*
 * Changes the letter case of UTF-8 text one rune at a time. ASCII runes are handled inline, and
 * every other rune goes through the wide-character functions under a C.UTF-8 locale that is opened
 * once and shared. mapRunes rebuilds a string through lowerRune or upperRune. equalFold compares
 * two strings rune pair by rune pair, and camelToKebab decides where a hyphen goes from the case
 * of each rune and the one before it.
 */
#include "cli/text_case.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

#include "text/utf8.h"

namespace vl::cli {
namespace {

// The UTF-8 locale that carries the Unicode case tables; opened on first use.
// Without one, case changes fall back to ASCII.
locale_t unicodeLocale() {
  // A function-local static, so it is opened once even when several threads call at the same time.
  // The two spellings are tried in turn, and the locale is never freed. If neither exists, loc
  // stays null and every non-ASCII rune passes through unchanged.
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", locale_t(0));
    return l;
  }();
  return loc;
}

// The rune at s[i], advancing i past it.
char32_t nextRune(std::string_view s, size_t& i) {
  const text::Rune r = text::decodeRune(s.substr(i));
  i += r.size;
  return r.value;
}

char32_t lowerRune(char32_t r) {
  // ASCII never touches the locale: 'A' (65) + 32 gives 'a' (97).
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + 32 : r;
  locale_t l = unicodeLocale();
  return l ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(r), l)) : r;
}

char32_t upperRune(char32_t r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') ? r - 32 : r;
  locale_t l = unicodeLocale();
  return l ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(r), l)) : r;
}

bool isUpperRune(char32_t r) {
  if (r < 0x80) return r >= 'A' && r <= 'Z';
  locale_t l = unicodeLocale();
  // With no locale, a non-ASCII rune counts as neither upper- nor lower-case.
  return l && iswupper_l(static_cast<wint_t>(r), l);
}

bool isLowerRune(char32_t r) {
  if (r < 0x80) return r >= 'a' && r <= 'z';
  locale_t l = unicodeLocale();
  return l && iswlower_l(static_cast<wint_t>(r), l);
}

template <class Map>
std::string mapRunes(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  // The reservation is only a hint, because a non-ASCII mapping may take a different number of
  // bytes.
  for (size_t i = 0; i < s.size();) text::appendRune(out, map(nextRune(s, i)));
  return out;
}

}  // namespace

std::string toLowerUnicode(std::string_view s) { return mapRunes(s, lowerRune); }

std::string toUpperUnicode(std::string_view s) { return mapRunes(s, upperRune); }

bool equalFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t x = nextRune(a, i);
    char32_t y = nextRune(b, j);
    // A pair matches if it is equal, equal once lowered, or equal once raised. A pair that agrees
    // in only one of the two directions still matches.
    if (x != y && lowerRune(x) != lowerRune(y) && upperRune(x) != upperRune(y)) return false;
  }
  // Both sides must be used up: for "ab" against "abc" the loop stops with i = 2 and j = 2 < 3,
  // which gives false.
  return i == a.size() && j == b.size();
}

std::string camelToKebab(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 4);
  bool prevLower = false;
  for (size_t i = 0; i < s.size();) {
    char32_t r = nextRune(s, i);
    // A hyphen goes in only after a lower-case rune. "URLPath" gives "urlpath", and a digit clears
    // prevLower, so "v2Name" gives "v2name".
    if (prevLower && isUpperRune(r)) out += '-';
    prevLower = isLowerRune(r);
    text::appendRune(out, lowerRune(r));
  }
  return out;
}

}  // namespace vl::cli
