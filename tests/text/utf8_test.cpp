/*
 * Tests decoding one UTF-8 sequence, encoding code points, whole-text validity and repair, finding
 * the first bad byte, and cutting text to a byte limit without splitting a sequence.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace vl::text {
namespace {

TEST(DecodeRune, ValidSequencesAndInvalidBytes) {
  struct Case {
    std::string_view in;
    char32_t value;
    std::size_t size;
    bool valid;
  };
  // Each invalid case here reports size 1, so a caller skips a single byte and tries again; only
  // empty input reports size 0.
  const Case cases[] = {
      {"a", 'a', 1, true},
      {"\xC3\xA9x", 0xE9, 2, true},
      {"\xE2\x82\xAC", 0x20AC, 3, true},
      {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
      {"\xEF\xBF\xBD", kReplacementRune, 3, true},       // a real U+FFFD
      {"\x80", kReplacementRune, 1, false},              // stray continuation byte
      {"\xC0\xAF", kReplacementRune, 1, false},          // overlong
      {"\xE0\x80\xAF", kReplacementRune, 1, false},      // overlong
      {"\xED\xA0\x80", kReplacementRune, 1, false},      // surrogate
      {"\xF4\x90\x80\x80", kReplacementRune, 1, false},  // past U+10FFFF
      {"\xF5\x80\x80\x80", kReplacementRune, 1, false},
      {"\xE2\x82", kReplacementRune, 1, false},  // cut short
      {"\xC3"
       "a",
       kReplacementRune, 1, false},
      {"", kReplacementRune, 0, false},
  };
  for (const Case& c : cases) {
    const Rune r = decodeRune(c.in);
    EXPECT_EQ(r.value, c.value) << testing::PrintToString(c.in);
    EXPECT_EQ(r.size, c.size) << testing::PrintToString(c.in);
    EXPECT_EQ(r.valid, c.valid) << testing::PrintToString(c.in);
    // sequenceLength gives the decoded size for valid input and 0 otherwise, which also tells a
    // real U+FFFD from an error.
    EXPECT_EQ(sequenceLength(c.in), c.valid ? c.size : 0u) << testing::PrintToString(c.in);
  }
}

TEST(AppendRune, EncodesAndReplacesWhatUtf8CannotHold) {
  std::string out;
  // The four values take one, two, three and four bytes in turn.
  for (char32_t r : {char32_t('A'), char32_t(0xE9), char32_t(0x20AC), char32_t(0x1F600)}) appendRune(out, r);
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  out.clear();
  // A surrogate and a value past U+10FFFF each become the three-byte encoding of the replacement
  // rune.
  appendRune(out, 0xD800);
  appendRune(out, 0x110000);
  EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Validity, WholeTextsAndTheirRepair) {
  EXPECT_TRUE(isValidUTF8(""));
  EXPECT_TRUE(isValidUTF8("ok\xC3\xA9"));
  EXPECT_FALSE(isValidUTF8("ok\xC3"));
  EXPECT_FALSE(isValidUTF8("\xED\xBF\xBF"));
  // Repair drops invalid bytes rather than replacing them: the stray "\xFF" and the cut-short tail
  // both vanish.
  EXPECT_EQ(toValidUTF8("ok\xC3\xA9\xFF\xE2\x82"), "ok\xC3\xA9");
  EXPECT_EQ(toValidUTF8("\xE2\x82\xAC"), "\xE2\x82\xAC");
}

TEST(UTF8, FirstInvalidByte) {
  struct Case {
    std::string_view in;
    std::optional<std::size_t> want;
  };
  // The result is the offset where the first bad sequence starts; with é taking two bytes, the
  // lone continuation byte after it is at offset 2.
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
  // max is in bytes; a sequence that would end past it is left out whole, so two four-byte
  // sequences under a limit of 7 keep only one.
  const Case cases[] = {
      {"abc", 5, "abc"},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {"ab\xC3\xA9", 3, "ab"},  // é would end past the limit
      {"a\xE2\x82\xAC"
       "b",
       3, "a"},  // so would €
      {"a\xE2\x82\xAC"
       "b",
       4, "a\xE2\x82\xAC"},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 7, "\xF0\x9F\x98\x80"},
      {"a\x80\x80\x80\x80", 3, "a\x80\x80"},  // invalid bytes count one by one
      {"\xC3\xA9", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cutAtCharBoundary(c.text, c.max), c.cut) << c.text << " / " << c.max;
}

}  // namespace
}  // namespace vl::text
