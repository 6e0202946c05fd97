#include "text/case.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace vl::text {

// ICU's case tables are compiled into the program; pages of them are touched
// only when a text leaves ASCII.
void appendLowerUnicode(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size());
  for (size_t i = 0; i < s.size();) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte < 0x80) {
      out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + ('a' - 'A')) : static_cast<char>(byte));
      ++i;
      continue;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data() + i);
    const auto available = static_cast<int32_t>(std::min<size_t>(s.size() - i, U8_MAX_LENGTH));
    int32_t length = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, length, available, c);
    if (c < 0) {
      c = 0xFFFD;
      length = 1;
    }
    char encoded[U8_MAX_LENGTH];
    int32_t written = 0;
    U8_APPEND_UNSAFE(encoded, written, u_tolower(c));
    out.append(encoded, static_cast<size_t>(written));
    i += static_cast<size_t>(length);
  }
}

std::string toLowerUnicode(std::string_view s) {
  std::string out;
  appendLowerUnicode(out, s);
  return out;
}

}  // namespace vl::text
