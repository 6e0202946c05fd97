// How every writer of JSON text writes a token, a line end and an indent: the
// writer of a decoded tree, the stream writer, the raw passes, the sorted raw
// indenting and the shaping of --compact and --select all write through these,
// so that a change to the program's output is made here, once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace vl::json {

// The escape of a character that written strings never hold as it is, given its
// `length` bytes: the quote, the backslash, a control character, "<", ">" or "&"
// (escaped for embedding in HTML), or U+2028 or U+2029 (they end a line in JavaScript).
void appendEscape(std::string& out, const unsigned char* p, size_t length);
// A string literal for `s` with those escapes; invalid UTF-8 is written as \ufffd.
void appendQuoted(std::string& out, std::string_view s);

inline std::string_view literal(bool b) { return b ? "true" : "false"; }
// What stands between a member's name and its value.
inline std::string_view colon(bool indent) { return indent ? ": " : ":"; }

// Decoded objects are written in name order with, of equal names, only the last
// member, as a decoder keeps it. Sorts [begin, end) so by `name` and gives where
// the members to write begin.
template <class It, class Name>
It sortKeepingLast(It begin, It end, Name name) {
  std::stable_sort(begin, end, [&](const auto& a, const auto& b) { return name(a) < name(b); });
  auto kept = std::unique(std::make_reverse_iterator(end), std::make_reverse_iterator(begin),
                          [&](const auto& a, const auto& b) { return name(a) == name(b); });
  return kept.base();
}

// The start of a line: nothing for compact text; when indenting, a line end, the
// prefix of every line but the first, and two blanks per level.
class LineStart {
 public:
  explicit LineStart(bool indent, std::string_view prefix = {})
      : indent_(indent), text_("\n" + std::string(prefix)), prefixEnd_(text_.size()) {}

  bool indents() const { return indent_; }
  std::string_view colon() const { return json::colon(indent_); }

  // The start of a line at `depth`, as one view (its blanks grow to the deepest line so far).
  std::string_view at(size_t depth) {
    if (!indent_) return {};
    const size_t length = prefixEnd_ + 2 * depth;
    if (length > text_.size()) text_.resize(std::max(length, 2 * text_.size() - prefixEnd_), ' ');
    return {text_.data(), length};
  }
  void appendTo(std::string& out, size_t depth) {
    if (indent_) out += at(depth);
  }

 private:
  bool indent_;
  std::string text_;  // the line end, the prefix, blanks
  size_t prefixEnd_;
};

}  // namespace vl::json
