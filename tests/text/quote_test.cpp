#include "text/quote.h"

#include <gtest/gtest.h>

#include <utility>

#include "text/utf8.h"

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
      {"caf\u00e9 \U0001F600 \u00a0", "caf\u00e9 \U0001F600 \u00a0"},
      {"\x1b[2J\x1b]0;title\a", R"(\x1b[2J\x1b]0;title\a)"},
      {"tab\there\nnext\rover", R"(tab\there\nnext\rover)"},
      {std::string_view("\x00\x7f", 2), R"(\x00\x7f)"},
      {"\u0085\u009b31m\u009f", R"(\u0085\u009b31m\u009f)"},
      {"\x9b\xff ok", R"(\x9b\xff ok)"},
  };
  for (const Case& c : cases) EXPECT_EQ(escapeControls(c.in), c.want) << c.want;
  EXPECT_EQ(escapeControls("a\tb\nc\r\x1b", LineBreaks::kept), "a\tb\nc\\r\\x1b");
  EXPECT_EQ(escapeControls("caf\u00e9 \U0001F600 \u00a0\u2028", LineBreaks::escaped, BidiAndSeparators::kept),
            "caf\u00e9 \U0001F600 \u00a0\u2028");
}

// Characters that reorder what a person reads or break its lines are escaped, in
// free text too; the marks, joiners and letters that real names need are kept.
TEST(EscapeControls, BidiControlsAndSeparatorsButNotTheLettersOfAnyScript) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  const Case escaped[] = {
      {"\u202a", R"(\u202a)"}, {"\u202b", R"(\u202b)"}, {"\u202c", R"(\u202c)"},
      {"\u202d", R"(\u202d)"}, {"\u202e", R"(\u202e)"}, {"\u2066", R"(\u2066)"},
      {"\u2067", R"(\u2067)"}, {"\u2068", R"(\u2068)"}, {"\u2069", R"(\u2069)"},
      {"\u2028", R"(\u2028)"}, {"\u2029", R"(\u2029)"}, {"invoice\u202egnp.exe", R"(invoice\u202egnp.exe)"},
  };
  for (const Case& c : escaped) {
    EXPECT_EQ(escapeControls(c.in), c.want) << c.want;
    EXPECT_EQ(escapeControls(c.in, LineBreaks::kept), c.want) << c.want;
    EXPECT_EQ(escapeControls(c.in, LineBreaks::escaped, BidiAndSeparators::kept), c.in) << c.want;
  }
  const std::string_view kept[] = {
      "\u200e\u200f",                                      // left-to-right and right-to-left marks
      "\u0645\u200c\u06cc \u0915\u094d\u200d\u0937",       // joiners in Persian and Devanagari
      "\u0e20\u0e32\u0e29\u0e32\u200b\u0e44\u0e17\u0e22",  // Thai breaks its words with U+200B
      "\u0645\u062d\u0645\u062f \u05e9\u05dc\u05d5\u05dd \u0928\u092e\u0938\u094d\u0924\u0947",
      "\U0001F469\U0001F3FD\u200d\U0001F4BB \u2764\ufe0f \U0001F3F3\ufe0f\u200d\U0001F308",
  };
  for (std::string_view name : kept) EXPECT_EQ(escapeControls(name), name) << name;
}

// The rule asked one character at a time, as the JSON shown at a terminal asks it.
TEST(IsTerminalControl, IsWhatEscapeControlsEscapes) {
  const std::pair<char32_t, bool> cases[] = {
      {U'\0', true},      {U'\t', true},      {U'\n', true},          {U'\x1b', true},    {U'\x7f', true},
      {U'\x85', true},    {U'\x9f', true},    {U'\u2028', true},      {U'\u202e', true},  {U'\u2069', true},
      {U' ', false},      {U'~', false},      {U'\xa0', false},       {U'\u200b', false}, {U'\u200d', false},
      {U'\u200f', false}, {U'\u2027', false}, {U'\u202f', false},     {U'\u2065', false}, {U'\u206a', false},
      {U'\u0645', false}, {U'\ufe0f', false}, {U'\U0001F600', false},
  };
  for (const auto& [rune, control] : cases) {
    std::string encoded;
    appendRune(encoded, rune);
    EXPECT_EQ(isTerminalControl(rune), control) << static_cast<uint32_t>(rune);
    EXPECT_EQ(escapeControls(encoded) != encoded, control) << static_cast<uint32_t>(rune);
  }
}

}  // namespace
}  // namespace vl::text
