#include "text/width.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>

#include "text/utf8.h"

namespace vl::text {
namespace {

// U+0301 (combining acute) after "A" gives "Á" in two code points.
constexpr std::string_view kAcute = "\xCC\x81";

TEST(Width, FollowsICUForEveryCodePoint) {
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    const int eastAsian = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    const bool mark = (U_GET_GC_MASK(c) & (U_GC_MN_MASK | U_GC_ME_MASK)) != 0;
    const bool control = u_charType(c) == U_CONTROL_CHAR;
    const int want = mark || control ? 0 : (eastAsian == U_EA_WIDE || eastAsian == U_EA_FULLWIDTH ? 2 : 1);
    ASSERT_EQ(runeWidth(static_cast<char32_t>(c)), want) << std::hex << "U+" << c;
  }
}

TEST(Width, CountsColumnsOfTexts) {
  struct Case {
    std::string text;
    size_t width;
  };
  const Case cases[] = {
      {"", 0},
      {"Agata", 5},
      {"\xC3\x81gata", 5},                      // precomposed Á
      {"A" + std::string(kAcute) + "gata", 5},  // A and a combining acute
      {"\xE7\x94\xB0\xE4\xB8\xAD", 4},          // 田中
      {"\xEF\xBC\xA1", 2},                      // fullwidth A
      {"\xED\x95\x9C", 2},                      // Hangul 한
      {"\xF0\x9F\x98\x80!", 3},                 // 😀 and "!"
      {"a\x80\xFF"
       "b",
       4},  // invalid bytes take one each
      {"a\x1b"
       "b",
       2},  // a control takes none
  };
  for (const Case& c : cases) EXPECT_EQ(displayWidth(c.text), c.width) << c.text;
}

TEST(Width, PadsToColumns) {
  EXPECT_EQ(padRight("\xC3\x81gata", 7), "\xC3\x81gata  ");
  EXPECT_EQ(padRight("\xE7\x94\xB0\xE4\xB8\xAD", 7), "\xE7\x94\xB0\xE4\xB8\xAD   ");
  EXPECT_EQ(padRight("A" + std::string(kAcute), 3), "A" + std::string(kAcute) + "  ");
  EXPECT_EQ(padRight("toolong", 3), "toolong");
}

TEST(Width, CutsEndWhereACharacterEnds) {
  struct Case {
    std::string text;
    size_t max;
    std::string cut;
  };
  const std::string accented = "A" + std::string(kAcute) + "g";
  const Case cases[] = {
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {"a\xC3\xA9", 2, "a"},                                        // é would end past the limit
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 6, "\xF0\x9F\x98\x80"},  // 😀😀
      {accented, 2, ""},                                            // A would lose its accent
      {accented, 3, "A" + std::string(kAcute)},
      {"e" + std::string(kAcute) + std::string(kAcute) + "x", 4, ""},  // two marks on one letter
      {"a\x80\x80\x80", 2, "a\x80"},                                   // invalid bytes count one by one
  };
  for (const Case& c : cases) {
    const std::string_view cut = cutAtCharacter(c.text, c.max);
    EXPECT_EQ(cut, c.cut) << c.text << " / " << c.max;
    EXPECT_LE(cut.size(), c.max);
  }
}

}  // namespace
}  // namespace vl::text
