#include "cli/text_case.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace vl::cli {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The UTF-8 locale that carries the Unicode case tables; opened on first use.
// Without one, case changes fall back to ASCII.
locale_t unicodeLocale() {
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", locale_t(0));
    return l;
  }();
  return loc;
}

// Decodes one rune at s[i] and advances i; a malformed sequence yields U+FFFD and one byte.
char32_t decodeRune(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  if (len == 0 || b0 > 0xF4 || i + len > s.size()) {
    ++i;
    return kReplacement;
  }
  char32_t r = b0 & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    r = (r << 6) | (b & 0x3F);
  }
  bool overlong = (len == 3 && r < 0x800) || (len == 4 && r < 0x10000);
  if (overlong || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += len;
  return r;
}

void appendRune(std::string& out, char32_t r) {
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

char32_t lowerRune(char32_t r) {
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
  for (size_t i = 0; i < s.size();) appendRune(out, map(decodeRune(s, i)));
  return out;
}

}  // namespace

std::string toLowerUnicode(std::string_view s) { return mapRunes(s, lowerRune); }

std::string toUpperUnicode(std::string_view s) { return mapRunes(s, upperRune); }

bool equalFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t x = decodeRune(a, i);
    char32_t y = decodeRune(b, j);
    if (x != y && lowerRune(x) != lowerRune(y) && upperRune(x) != upperRune(y)) return false;
  }
  return i == a.size() && j == b.size();
}

std::string camelToKebab(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 4);
  bool prevLower = false;
  for (size_t i = 0; i < s.size();) {
    char32_t r = decodeRune(s, i);
    if (prevLower && isUpperRune(r)) out += '-';
    prevLower = isLowerRune(r);
    appendRune(out, lowerRune(r));
  }
  return out;
}

size_t runeCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) decodeRune(s, i);
  return n;
}

}  // namespace vl::cli
