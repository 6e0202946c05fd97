/*
 * Quotes strings for every JSON writer. appendQuoted copies each run of bytes that needs no escape
 * whole, and hands each character that does need one to appendEscape.
 */
#include "json/tokens.h"

#include <algorithm>

#include "json/bytes.h"
#include "json/json.h"

namespace vl::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void appendEscape(std::string& out, const unsigned char* p, size_t length) {
  // Only U+2028 (E2 80 A8) and U+2029 (E2 80 A9) come here with three bytes.
  if (length == 3) {
    out += p[2] == 0xA8 ? "\\u2028" : "\\u2029";
    return;
  }
  if (const size_t at = kEscapedBytes.find(static_cast<char>(*p)); at != std::string_view::npos) {
    out += '\\';
    out += kEscapeLetters[at];
    return;
  }
  char buf[6] = {'\\', 'u', '0', '0', kHex[*p >> 4], kHex[*p & 0xF]};
  out.append(buf, sizeof buf);
}

void appendQuoted(std::string& out, std::string_view s) {
  out += '"';
  auto* p = reinterpret_cast<const unsigned char*>(s.data());
  auto* end = p + s.size();
  auto* run = p;
  for (;;) {
    p = skipPlain<kWriteStops>(p, end);
    // Well-formed characters other than U+2028 and U+2029 stay in the run.
    const int n = p < end && stopsAt(*p, kNonAscii) ? utf8Length(p, end) : 1;
    if (n > 1 && !isLineSeparator(p, end)) {
      p += n;
      continue;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    if (p == end) break;
    if (n == 0) {
      out += "\\ufffd";
    } else {
      appendEscape(out, p, static_cast<size_t>(n));
    }
    run = p += std::max(n, 1);
  }
  out += '"';
}

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  appendQuoted(out, s);
  return out;
}

}  // namespace vl::json
