// Suggestions for a mistyped name: the edit distance between two texts, and the
// closest of a list of names.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace vl::text {

// The fewest insertions, deletions and substitutions of bytes that turn `a` into `b`.
size_t levenshteinDistance(std::string_view a, std::string_view b);

// The first of `names` nearest to `typed`, when it is fewer than 4 edits away and
// those edits are at most 40% of typed's length; otherwise "".
std::string_view closestName(std::string_view typed, std::span<const std::string_view> names);

}  // namespace vl::text
