// Text replacement shared by the version template and the completion scripts.
#pragma once

#include <string>
#include <string_view>

namespace vl::cmdline {

// `s` with every occurrence of `from` (non-empty) replaced by `to`.
std::string replaceAll(std::string s, std::string_view from, std::string_view to);

}  // namespace vl::cmdline
