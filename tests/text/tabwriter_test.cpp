/*
 * Tests that TabWriter aligns tab-separated cells into columns per block of consecutive tabbed
 * lines, measures cells in display columns, and starts each block afresh after flush.
 */
#include "text/tabwriter.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vl::text {
namespace {

// Writes the input through a writer with the tests' fixed settings and flushes; with them each
// cell but a line's last is padded two past the widest cell of its column.
std::string aligned(std::string_view in, char padChar = ' ') {
  std::ostringstream out;
  TabWriter w(out, 2, 4, 2, padChar);
  w << in;
  w.flush();
  return out.str();
}

TEST(TabWriter, AlignsColumnBlocks) {
  struct Case {
    std::string_view name;
    std::string_view in;
    std::string_view want;
  };
  // In "two columns" the first column is four wide plus two of padding, so "a" is followed by five
  // spaces.
  const Case cases[] = {
      {"two columns", "a\tbbb\tc\naaaa\tb\tc\n", "a     bbb  c\naaaa  b    c\n"},
      {"a line without tabs ends the block", "a\tb\nno tabs\nlonger\tc\n", "a  b\nno tabs\nlonger  c\n"},
      {"inner block broken by a shorter line", "a\tb\tc\naa\tbbbb\naaa\tb\tc\n", "a    b  c\naa   bbbb\naaa  b  c\n"},
      {"empty cells get the minimum width", "\tx\n\ty\n", "  x\n  y\n"},
      {"an accented letter takes one column", "\u00e9\tx\nab\ty\n", "\u00e9   x\nab  y\n"},
      {"a combining mark takes none", "e\u0301\tx\nab\ty\n", "e\u0301   x\nab  y\n"},
      {"wide characters take two", "\u7530\u4e2d\tx\nab\ty\n", "\u7530\u4e2d  x\nab    y\n"},
      {"an emoji takes two", "\U0001F600\tx\nabc\ty\n", "\U0001F600   x\nabc  y\n"},
      {"each invalid byte is one rune wide", "\x80\x80\tx\nab\ty\n", "\x80\x80  x\nab  y\n"},
      {"colour sequences take no room", "\x1b[1mID\x1b[0m\tx\nabc\ty\n", "\x1b[1mID\x1b[0m   x\nabc  y\n"},
      {"trailing text without a newline", "a\tb", "a  b"},
      {"last cell is not padded", "k\tvalue\nkey\tv\n", "k    value\nkey  v\n"},
      {"empty input", "", ""},
      {"blank lines pass through", "\n\n", "\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(aligned(c.in), c.want) << c.name;
}

// With tab padding the first column is five plus two, rounded up to the tab stop at eight: "a"
// needs two tabs and "aaaaa" one.
TEST(TabWriter, PadsWithTabsToTabStops) { EXPECT_EQ(aligned("a\tb\naaaaa\tc\n", '\t'), "a\t\tb\naaaaa\tc\n"); }

TEST(TabWriter, FlushStartsAfresh) {
  std::ostringstream out;
  TabWriter w(out, 2, 4, 2, ' ');
  w << "long cell\tx\n";
  w.flush();
  // The earlier "long cell" no longer counts, so "a" is padded to just three columns.
  w << "a\tb\n";
  w.flush();
  EXPECT_EQ(out.str(), "long cell  x\na  b\n");
}

}  // namespace
}  // namespace vl::text
