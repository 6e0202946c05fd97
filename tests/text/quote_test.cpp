#include "text/quote.h"

#include <gtest/gtest.h>

namespace vl::text {
namespace {

TEST(Quote, EscapesLikeGoQuote) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain text %d", R"("plain text %d")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string_view("\x00\x01\x1f\x7f", 4), R"("\x00\x01\x1f\x7f")"},
      {"caf\u00e9 \U0001F600", "\"caf\u00e9 \U0001F600\""},
      {"\u0080\u00a0\u00ad\u2028\ufeff", R"("\u0080\u00a0\u00ad\u2028\ufeff")"},
      {"\U0010ffff\U000e0001", R"("\U0010ffff\U000e0001")"},
      // Invalid UTF-8: lone bytes, a cut sequence, overlong, a surrogate.
      {"\xff", R"("\xff")"},
      {"a\xc3", R"("a\xc3")"},
      {"\xc0\xaf", R"("\xc0\xaf")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"\xe2\x82x", R"("\xe2\x82x")"},
      // Lead bytes from 0xF5 on start no sequence, even before continuation bytes.
      {"\xf9\x80\x80\x80", R"("\xf9\x80\x80\x80")"},
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
  };
  for (const Case& c : cases) EXPECT_EQ(quote(c.in), c.want) << c.want;
}

TEST(EscapeControls, OnlyControlsAndInvalidBytesChange) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      {R"(plain "text" \ path)", R"(plain "text" \ path)"},
      {"caf\u00e9 \U0001F600 \u00a0\u2028", "caf\u00e9 \U0001F600 \u00a0\u2028"},
      {"\x1b[2J\x1b]0;title\a", R"(\x1b[2J\x1b]0;title\a)"},
      {"tab\there\nnext\rover", R"(tab\there\nnext\rover)"},
      {std::string_view("\x00\x7f", 2), R"(\x00\x7f)"},
      {"\u0085\u009b31m\u009f", R"(\u0085\u009b31m\u009f)"},
      {"\x9b\xff ok", R"(\x9b\xff ok)"},
  };
  for (const Case& c : cases) EXPECT_EQ(escapeControls(c.in), c.want) << c.want;
  EXPECT_EQ(escapeControls("a\tb\nc\r\x1b", LineBreaks::kept), "a\tb\nc\\r\\x1b");
}

}  // namespace
}  // namespace vl::text
