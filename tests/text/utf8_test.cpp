#include "text/utf8.h"

#include <gtest/gtest.h>

namespace vl::text {
namespace {

TEST(UTF8, FirstInvalidByte) {
  struct Case {
    std::string_view in;
    std::optional<std::size_t> want;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"plain", std::nullopt},
      {"caf\u00e9 \U0001F600", std::nullopt},
      {std::string_view("a\0b", 3), std::nullopt},  // NUL is valid UTF-8
      {"ab\xff", 2},
      {"\xc3", 0},              // cut short
      {"ok\xc0\xaf", 2},        // overlong
      {"x\xed\xa0\x80", 1},     // a surrogate
      {"\xf4\x90\x80\x80", 0},  // past U+10FFFF
      {"\u00e9\x80", 2},        // a lone continuation byte
  };
  for (const Case& c : cases) EXPECT_EQ(firstInvalidUTF8(c.in), c.want) << testing::PrintToString(c.in);
}

TEST(UTF8, CutsNeverSplitACharacter) {
  struct Case {
    std::string text;
    size_t max;
    std::string cut;
  };
  const Case cases[] = {
      {"abc", 5, "abc"},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {"ab\xC3\xA9", 3, "ab"},                  // é would end past the limit
      {"a\xE2\x82\xAC" "b", 3, "a"},            // so would €
      {"a\xE2\x82\xAC" "b", 4, "a\xE2\x82\xAC"},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 7, "\xF0\x9F\x98\x80"},
      {"a\x80\x80\x80\x80", 3, "a\x80\x80"},    // invalid bytes count one by one
      {"\xC3\xA9", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cutAtCharBoundary(c.text, c.max), c.cut) << c.text << " / " << c.max;
}

}  // namespace
}  // namespace vl::text
