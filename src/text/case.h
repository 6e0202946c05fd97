// Letter case by the Unicode simple mappings: one code point to one code point,
// the same in every locale, so texts from the service in any script compare alike.
#pragma once

#include <string>
#include <string_view>

namespace vl::text {

// `s` lower-cased code point by code point, appended to `out`; each byte of
// invalid UTF-8 becomes U+FFFD.
void appendLowerUnicode(std::string& out, std::string_view s);
std::string toLowerUnicode(std::string_view s);

}  // namespace vl::text
