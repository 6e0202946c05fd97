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

}  // namespace
}  // namespace vl::text
