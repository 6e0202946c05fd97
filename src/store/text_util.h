// Small text helpers shared by the store's value and full-text code.
#pragma once

#include <string>
#include <string_view>

namespace vl::store {

// `s` without leading and trailing white space (ASCII and Unicode spaces).
std::string_view trimSpace(std::string_view s);

// ASCII lower case; other bytes unchanged.
std::string lowerASCII(std::string_view s);

}  // namespace vl::store
