#include "cliutil/csv.h"

#include "cliutil/text.h"
#include "text/trim.h"

namespace vl::cliutil {

std::vector<std::string> SplitCSV(std::string_view text) {
  std::vector<std::string> pieces;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view piece = text::trimSpace(text.substr(0, comma));
    if (!piece.empty()) pieces.emplace_back(piece);
    if (comma == std::string_view::npos) return pieces;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace vl::cliutil
