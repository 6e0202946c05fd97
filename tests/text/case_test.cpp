#include "text/case.h"

#include <gtest/gtest.h>

namespace vl::text {
namespace {

TEST(ToLowerUnicode, MapsEachCodePointByItsSimpleMapping) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      {"", ""},
      {"AbC 09_-!", "abc 09_-!"},
      {"ÀÉÎÕÜ Ç", "àéîõü ç"},
      {"ΣΑΣ ΕΠΙΣΤΡΟΦΉ", "σασ επιστροφή"},  // no final-sigma rule
      {"ПРИВЕТ", "привет"},
      {"\u212A", "k"},                   // the Kelvin sign
      {"\u0130", "i"},                   // dotted capital I: one code point, no combining dot
      {"\u1E9E", "\u00DF"},              // capital sharp s
      {"\u01C4\u01C5", "\u01C6\u01C6"},  // a digraph and its title-case form
      {"\U00010413", "\U0001043B"},      // beyond the basic plane (Deseret)
      {"日本語", "日本語"},
      {"\xff", "\uFFFD"},
      {"A\xE2\x82Z", "a\uFFFD\uFFFDz"},  // each byte of a cut sequence on its own
      {"\xC0\xAF", "\uFFFD\uFFFD"},      // an overlong form
  };
  for (const Case& c : cases) EXPECT_EQ(toLowerUnicode(c.in), c.want) << c.in;
}

TEST(ToLowerUnicode, AppendsToWhatIsThere) {
  std::string out = "Keep ";
  appendLowerUnicode(out, "ÀB");
  EXPECT_EQ(out, "Keep àb");
}

TEST(ContainsLowered, AgreesWithSearchingTheLowerCasedText) {
  struct Case {
    std::string_view text;
    std::string_view needle;  // lower-cased, as callers pass it
    bool want;
  };
  const Case cases[] = {
      {"Hello World", "o wor", true},
      {"HELLO", "hello", true},
      {"HELLO", "help", false},
      {"abc", "", true},
      {"", "a", false},
      {"ab", "abc", false},
      {"Ça VA", "ça va", true},  // a needle beyond ASCII
      {"ÀÉÎ", "àéî", true},
      {"ÀÉÎ", "aei", false},                  // accents are not dropped
      {"\u0130stanbul", "istanbul", true},    // dotted capital I lower-cases to i
      {"\u212Aelvin scale", "kelvin", true},  // so does the Kelvin sign to k
      {"\u212Aelvin", "xelvin", false},
      {"na\xff"
       "ve",
       "nave", false},  // an invalid byte stays in the way
      {"na\xff"
       "ve",
       "\uFFFDve", true},  // and is matched as U+FFFD
      {"ΣΑΣ and Tea", "tea", true},
      {"mixed ПРИВЕТ text", "привет t", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(containsLowered(c.text, c.needle), c.want) << c.text << " / " << c.needle;
    EXPECT_EQ(toLowerUnicode(c.text).find(c.needle) != std::string::npos, c.want) << c.text << " / " << c.needle;
  }
}

TEST(AsciiCase, OnlyASCIILettersChange) {
  EXPECT_EQ(asciiLower("AbC-\xC3\x89"), "abc-\xC3\x89");
  EXPECT_TRUE(equalFoldASCII("Content-TYPE", "content-type"));
  EXPECT_FALSE(equalFoldASCII("\xC3\x89", "\xC3\xA9"));  // É and é differ outside ASCII
  EXPECT_FALSE(equalFoldASCII("abc", "ab"));
}

TEST(UnicodeCase, UpperCaseBySimpleMappings) {
  EXPECT_EQ(toUpperUnicode("\xC3\xA9t\xC3\xA9"), "\xC3\x89T\xC3\x89");  // été
  EXPECT_EQ(toUpperUnicode("stra\xC3\x9F"
                           "e"),
            "STRA\xC3\x9F"
            "E");  // ß has no simple upper case
  EXPECT_EQ(toUpperUnicode("a\xFF"
                           "b"),
            "A\xEF\xBF\xBD"
            "B");  // an invalid byte becomes U+FFFD
}

TEST(UnicodeCase, EqualFoldMatchesAcrossCase) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"Name", "name", true},      {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", true},
      {"\xE2\x84\xAA", "k", true},  // the Kelvin sign
      {"name", "names", false},    {"a", "b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(equalFold(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(UnicodeCase, CamelToKebab) {
  EXPECT_EQ(camelToKebab("createdAt"), "created-at");
  EXPECT_EQ(camelToKebab("HTTPStatus"), "httpstatus");
  EXPECT_EQ(camelToKebab("\xC3\xA9t\xC3\xA9\xC3\x89t\xC3\xA9"), "\xC3\xA9t\xC3\xA9-\xC3\xA9t\xC3\xA9");
}

}  // namespace
}  // namespace vl::text
