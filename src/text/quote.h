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

// Whether the invisible characters that reorder text or break its lines count as
// controls: the bidirectional embeddings, overrides and isolates (U+202A to U+202E,
// U+2066 to U+2069) and the line and paragraph separators (U+2028, U+2029). Shown to
// a person they disguise the text ("gnp.exe" read as "exe.png"); a message that
// goes into JSON output as well keeps them, so that the JSON keeps its bytes, and
// each line for a person escapes them as it shows the message.
enum class BidiAndSeparators { escaped, kept };

// `s` as a terminal may show it: C0 controls, DEL, C1 controls and the characters
// above in the escaped forms of quote(), each byte of invalid UTF-8 as \xNN, all
// else unchanged; so text from outside cannot move the cursor, recolour, retitle,
// ring or reorder what a person reads. Letters of every script, the marks U+200E
// and U+200F, the joiners and U+200B (which Thai and Khmer use) stay as they are.
std::string escapeControls(std::string_view s, LineBreaks breaks = LineBreaks::escaped,
                           BidiAndSeparators bidi = BidiAndSeparators::escaped);

// Whether escapeControls escapes `r` with its defaults (tab and line feed included).
bool isTerminalControl(char32_t r);

}  // namespace vl::text
