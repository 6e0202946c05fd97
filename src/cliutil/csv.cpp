/*
 * Splits a comma-separated flag value into trimmed, non-empty pieces.
 */
#include "cliutil/csv.h"

#include "cliutil/text.h"
#include "text/split.h"
#include "text/trim.h"

namespace vl::cliutil {

std::vector<std::string> SplitCSV(std::string_view text) {
  std::vector<std::string> pieces;
  for (std::string_view piece : text::split(text, ',')) {
    piece = text::trimSpace(piece);
    // E.g. "a, ,b," yields "a" and "b".
    if (!piece.empty()) pieces.emplace_back(piece);
  }
  return pieces;
}

}  // namespace vl::cliutil
