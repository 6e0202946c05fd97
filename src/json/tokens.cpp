#include "json/tokens.h"

#include "json/bytes.h"
#include "json/json.h"

namespace vl::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void appendEscape(std::string& out, unsigned char c) {
  if (const size_t at = kEscapedBytes.find(static_cast<char>(c)); at != std::string_view::npos) {
    out += '\\';
    out += kEscapeLetters[at];
    return;
  }
  char buf[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
  out.append(buf, sizeof buf);
}

void appendLineSeparatorEscape(std::string& out, unsigned char last) { out += last == 0xA8 ? "\\u2028" : "\\u2029"; }

void appendQuoted(std::string& out, std::string_view s) {
  out += '"';
  auto* p = reinterpret_cast<const unsigned char*>(s.data());
  auto* end = p + s.size();
  auto* run = p;
  auto flush = [&] { out.append(reinterpret_cast<const char*>(run), p - run); };
  for (;;) {
    p = skipPlain<kWriteStops>(p, end);
    if (p == end) break;
    if (!stopsAt(*p, kNonAscii)) {
      flush();
      appendEscape(out, *p++);
      run = p;
      continue;
    }
    int n = utf8Length(p, end);
    if (n == 0 || isLineSeparator(p, end)) {
      flush();
      if (n == 0) {
        out += "\\ufffd";
        ++p;
      } else {
        appendLineSeparatorEscape(out, p[2]);
        p += 3;
      }
      run = p;
      continue;
    }
    p += n;
  }
  flush();
  out += '"';
}

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  appendQuoted(out, s);
  return out;
}

}  // namespace vl::json
