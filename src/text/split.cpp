/*
 * Cuts a text at each separator with find, stopping after the first piece that has no separator
 * after it.
 */
#include "text/split.h"

namespace vl::text {

std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t at = s.find(separator);
    pieces.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    s.remove_prefix(at + 1);
  }
}

}  // namespace vl::text
