#include "text/quote.h"

#include <cstdint>
#include <optional>

#include "text/utf8.h"

namespace vl::text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Runes shown as escapes: controls, separators other than the blank, format
// characters, private use and non-characters. Unassigned code points count as
// printable: no Unicode database is linked for the sake of quoting.
bool isPrintable(char32_t r) {
  struct Range {
    char32_t lo, hi;
  };
  static constexpr Range kNotPrintable[] = {
      {0x0000, 0x001F},   {0x007F, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},    {0x061C, 0x061C},
      {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x1680, 0x1680},   {0x180E, 0x180E},    {0x2000, 0x200F},
      {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},    {0xE000, 0xF8FF},
      {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},  {0x1BCA0, 0x1BCA3},
      {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
  };
  if ((r & 0xFFFE) == 0xFFFE) return false;
  for (const Range& range : kNotPrintable) {
    if (r >= range.lo && r <= range.hi) return false;
  }
  return true;
}

bool isC0OrC1Control(char32_t r) { return r < 0x20 || (r >= 0x7F && r < 0xA0); }

// U+2028 to U+202E: the line and paragraph separators, then the embeddings and
// overrides; U+2066 to U+2069: the isolates.
bool isBidiOrSeparator(char32_t r) { return (r >= 0x2028 && r <= 0x202E) || (r >= 0x2066 && r <= 0x2069); }

void appendHex(std::string& out, std::uint32_t v, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 0xF];
}

void appendEscaped(std::string& out, char32_t r) {
  switch (r) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  if (r < ' ' || r == 0x7F) {
    out += "\\x";
    appendHex(out, r, 2);
  } else if (r < 0x10000) {
    out += "\\u";
    appendHex(out, r, 4);
  } else {
    out += "\\U";
    appendHex(out, r, 8);
  }
}

// The next rune of `s`, or nullopt for an invalid byte, which is taken off `s`
// and written to `out` as "\xNN".
std::optional<Rune> nextRuneOrEscapedByte(std::string_view& s, std::string& out) {
  const Rune rune = decodeRune(s);
  if (rune.valid) return rune;
  out += "\\x";
  appendHex(out, static_cast<unsigned char>(s[0]), 2);
  s.remove_prefix(1);
  return std::nullopt;
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  while (!s.empty()) {
    const std::optional<Rune> rune = nextRuneOrEscapedByte(s, out);
    if (!rune) continue;
    if (rune->value == '"' || rune->value == '\\') {
      out += '\\';
      out += static_cast<char>(rune->value);
    } else if (isPrintable(rune->value)) {
      out.append(s.substr(0, rune->size));
    } else {
      appendEscaped(out, rune->value);
    }
    s.remove_prefix(rune->size);
  }
  out += '"';
  return out;
}

bool isTerminalControl(char32_t r) { return isC0OrC1Control(r) || isBidiOrSeparator(r); }

std::string escapeControls(std::string_view s, LineBreaks breaks, BidiAndSeparators bidi) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const std::optional<Rune> rune = nextRuneOrEscapedByte(s, out);
    if (!rune) continue;
    const char32_t r = rune->value;
    const bool layout = breaks == LineBreaks::kept && (r == '\n' || r == '\t');
    const bool control =
        !layout && (isC0OrC1Control(r) || (bidi == BidiAndSeparators::escaped && isBidiOrSeparator(r)));
    if (control) {
      appendEscaped(out, r);
    } else {
      out.append(s.substr(0, rune->size));
    }
    s.remove_prefix(rune->size);
  }
  return out;
}

}  // namespace vl::text
