/*
 * Aligns tab-separated cells into columns. flush splits the buffered text into lines of cells with
 * their display widths, and Formatter walks the lines: a run of consecutive lines that each have a
 * cell in a column forms a block whose width is its widest cell plus padding, never less than
 * minWidth. The columns to its right are then aligned recursively within that block. widths_ is a
 * stack that holds the widths of the enclosing columns.
 */
#include "text/tabwriter.h"

#include <algorithm>
#include <vector>

#include "text/width.h"

namespace vl::text {
namespace {

struct Cell {
  std::string_view text;
  int width;  // in columns
};
// The last cell of a line is never tab-terminated (it may be empty).
using Line = std::vector<Cell>;

// The columns a cell takes at a terminal, less the colour and style sequences
// (ESC "[" parameters and a final byte), which take none.
int cellWidth(std::string_view s) {
  std::size_t width = 0;
  for (std::size_t start = 0; start < s.size();) {
    std::size_t escape = s.find("\x1b[", start);
    if (escape == std::string_view::npos) escape = s.size();
    width += displayWidth(s.substr(start, escape - start));
    // Skips ESC "[" and its parameter bytes up to the final byte in 0x40 to 0x7E; with no escape
    // left, start passes the end and the loop stops.
    start = escape + 2;
    while (start < s.size() && !(s[start] >= 0x40 && s[start] <= 0x7E)) ++start;
    ++start;  // the final byte
  }
  return static_cast<int>(width);
}

std::vector<Line> splitCells(std::string_view text) {
  std::vector<Line> lines(1);
  std::size_t start = 0;
  // i reaches text.size() so that the last cell is added even without a closing tab or newline; a
  // trailing newline leaves a final line holding one empty cell.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\t' && text[i] != '\n') continue;
    std::string_view cell = text.substr(start, i - start);
    lines.back().push_back({cell, cellWidth(cell)});
    if (i < text.size() && text[i] == '\n') lines.emplace_back();
    start = i + 1;
  }
  return lines;
}

class Formatter {
 public:
  Formatter(std::ostream& out, int minWidth, int tabWidth, int padding, char padChar, std::vector<Line> lines)
      : out_(out),
        minWidth_(minWidth),
        tabWidth_(tabWidth),
        padding_(padding),
        padChar_(padChar),
        lines_(std::move(lines)) {}

  void run() { format(0, lines_.size()); }

 private:
  // Writes lines [pos, line1), aligning column widths_.size() block by block
  // and recursing into the columns to its right; returns line1.
  std::size_t format(std::size_t pos, std::size_t line1) {
    std::size_t column = widths_.size();
    for (std::size_t current = pos; current < line1; ++current) {
      // A cell that is the last of its line is not tab-terminated, so that line takes no part in
      // this column and ends any block.
      if (column + 1 >= lines_[current].size()) continue;
      pos = writeLines(pos, current);
      int width = minWidth_;
      for (; current < line1 && column + 1 < lines_[current].size(); ++current) {
        width = std::max(width, lines_[current][column].width + padding_);
      }
      widths_.push_back(width);
      pos = format(pos, current);
      widths_.pop_back();
    }
    return writeLines(pos, line1);
  }

  std::size_t writeLines(std::size_t pos, std::size_t end) {
    for (; pos < end; ++pos) {
      const Line& line = lines_[pos];
      for (std::size_t j = 0; j < line.size(); ++j) {
        write(line[j].text);
        if (j < widths_.size()) writePadding(line[j].width, widths_[j]);
      }
      // No newline goes after the last line, because that line holds what follows the final '\n'
      // of the text.
      if (pos + 1 < lines_.size()) out_.put('\n');
    }
    return pos;
  }

  void writePadding(int textWidth, int cellWidth) {
    if (padChar_ == '\t') {
      if (tabWidth_ == 0) return;
      // The width is rounded up to a tab stop: tabWidth 8 and cellWidth 10 give 16, so a 5-column
      // text gets (11 + 7) / 8 = 2 tabs.
      cellWidth = (cellWidth + tabWidth_ - 1) / tabWidth_ * tabWidth_;
      write(std::string((cellWidth - textWidth + tabWidth_ - 1) / tabWidth_, '\t'));
      return;
    }
    write(std::string(cellWidth - textWidth, padChar_));
  }

  void write(std::string_view s) { out_.write(s.data(), static_cast<std::streamsize>(s.size())); }

  std::ostream& out_;
  int minWidth_;
  int tabWidth_;
  int padding_;
  char padChar_;
  std::vector<Line> lines_;
  std::vector<int> widths_;
};

}  // namespace

TabWriter::TabWriter(std::ostream& out, int minWidth, int tabWidth, int padding, char padChar)
    : out_(out), minWidth_(minWidth), tabWidth_(tabWidth), padding_(padding), padChar_(padChar) {}

void TabWriter::flush() {
  if (buffer_.empty()) return;
  // The buffer is moved into a local first, because the cells view this text and it has to outlive
  // run().
  std::string text = std::move(buffer_);
  buffer_.clear();
  Formatter(out_, minWidth_, tabWidth_, padding_, padChar_, splitCells(text)).run();
}

}  // namespace vl::text
