// Quoting of values in messages: the %q form of the program's texts.
#pragma once

#include <string>
#include <string_view>

namespace vl::text {

// `s` in double quotes with backslash escapes: \" \\ \a \b \f \n \r \t \v, other
// non-printable runes as \xNN, \uNNNN or \UNNNNNNNN, and each byte of invalid UTF-8 as \xNN.
std::string quote(std::string_view s);

// Whether tabs and line feeds count as controls: in a cell of a table they would
// break the row; in free text they are its layout.
enum class LineBreaks { escaped, kept };

// `s` as a terminal may show it: C0 controls, DEL and C1 controls in the escaped
// forms of quote(), each byte of invalid UTF-8 as \xNN, everything else unchanged;
// so text from outside cannot move the cursor, recolour, retitle or ring.
std::string escapeControls(std::string_view s, LineBreaks breaks = LineBreaks::escaped);

}  // namespace vl::text
