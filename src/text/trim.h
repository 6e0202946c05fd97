// Trimming of byte strings.
#pragma once

#include <string>
#include <string_view>

namespace vl::text {

// `s` without surrounding white space: the ASCII spaces and the Unicode ones
// (U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
std::string_view trimSpace(std::string_view s);

// `s` without surrounding ASCII white space (blank, \t, \n, \v, \f, \r).
std::string_view trimASCIISpace(std::string_view s);
// `s` without trailing ASCII white space.
std::string_view trimTrailingASCIISpace(std::string_view s);

}  // namespace vl::text
