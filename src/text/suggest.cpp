/*
 * Measures the byte edit distance with a single-row dynamic program and picks the closest name
 * under fixed limits.
 */
#include "text/suggest.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace vl::text {

size_t levenshteinDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    // diagonal keeps the previous row's value at j - 1, which row[j - 1] has already overwritten.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      size_t substitution = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string_view closestName(std::string_view typed, std::span<const std::string_view> names) {
  std::string_view best;
  size_t bound = 4;
  for (std::string_view name : names) {
    const size_t d = levenshteinDistance(typed, name);
    // The strict < against a bound that drops to d keeps the first of equally close names; a
    // 5-byte typed name allows at most 2 edits.
    if (d < bound && 5 * d <= 2 * typed.size()) {
      best = name;
      bound = d;
    }
  }
  return best;
}

}  // namespace vl::text
