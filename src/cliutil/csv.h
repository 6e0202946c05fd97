// Comma-separated flag values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vl::cliutil {

// The pieces between commas, trimmed, empty ones dropped, in order. No quoting.
std::vector<std::string> SplitCSV(std::string_view text);

}  // namespace vl::cliutil
