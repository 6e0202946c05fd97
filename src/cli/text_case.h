// Unicode letter case for member names, selection paths and response bodies.
//
// Keys and bodies come from the service in any script, so case changes follow
// the Unicode simple mappings rather than ASCII only. Invalid UTF-8 becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace vl::cli {

std::string toLowerUnicode(std::string_view s);
std::string toUpperUnicode(std::string_view s);

// Equal under simple case folding (so "Name" matches "name" and the Kelvin sign matches "k").
bool equalFold(std::string_view a, std::string_view b);

// A "-" before every upper-case letter that follows a lower-case one, then all lower-cased:
// "createdAt" gives "created-at".
std::string camelToKebab(std::string_view s);

}  // namespace vl::cli
