#include "json/scanner.h"

#include <fmt/core.h>

namespace vl::json {

// How a byte is named in a syntax error.
std::string describe(char c) {
  if (c == '\'') return "'\\''";
  if (c >= 0x20 && c < 0x7F) return fmt::format("'{}'", c);
  return fmt::format("'\\x{:02x}'", static_cast<unsigned char>(c));
}

}  // namespace vl::json
