// Elastic tab stops: text whose cells end in tabs, aligned column by column.
//
// A column block is a run of consecutive lines that all have a tab-terminated
// cell in that column; every cell of a block is padded to the block's widest
// cell plus `padding` (at least `minWidth`). The text after a line's last tab
// is not part of any column. Widths are display columns (text/width.h); colour
// and style sequences (ESC "[" ... "m") count as nothing. Output is produced on flush(),
// which the destructor does not do for you.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace vl::text {

class TabWriter {
 public:
  // With padChar '\t' the padding is written as tabs of `tabWidth` columns.
  TabWriter(std::ostream& out, int minWidth, int tabWidth, int padding, char padChar);

  void write(std::string_view s) { buffer_.append(s); }
  TabWriter& operator<<(std::string_view s) {
    write(s);
    return *this;
  }
  // Formats and writes everything buffered, then starts afresh.
  void flush();

 private:
  std::ostream& out_;
  int minWidth_;
  int tabWidth_;
  int padding_;
  char padChar_;
  std::string buffer_;
};

}  // namespace vl::text
