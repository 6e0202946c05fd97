// Cutting a text at a separator.
#pragma once

#include <string_view>
#include <vector>

namespace vl::text {

// The pieces of `s` between the separators, empty ones included: "a,,b" gives
// "a", "", "b"; an empty text gives one empty piece. The pieces view `s`.
std::vector<std::string_view> split(std::string_view s, char separator);

}  // namespace vl::text
