// Quoting of values in messages: the %q form of the program's texts.
#pragma once

#include <string>
#include <string_view>

namespace vl::text {

// `s` in double quotes with backslash escapes: \" \\ \a \b \f \n \r \t \v, other
// non-printable runes as \xNN, \uNNNN or \UNNNNNNNN, and each byte of invalid UTF-8 as \xNN.
std::string quote(std::string_view s);

}  // namespace vl::text
