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
      {"\u212A", "k"},                       // the Kelvin sign
      {"\u0130", "i"},                       // dotted capital I: one code point, no combining dot
      {"\u1E9E", "\u00DF"},                  // capital sharp s
      {"\u01C4\u01C5", "\u01C6\u01C6"},      // a digraph and its title-case form
      {"\U00010413", "\U0001043B"},          // beyond the basic plane (Deseret)
      {"日本語", "日本語"},
      {"\xff", "\uFFFD"},
      {"A\xE2\x82Z", "a\uFFFD\uFFFDz"},      // each byte of a cut sequence on its own
      {"\xC0\xAF", "\uFFFD\uFFFD"},          // an overlong form
  };
  for (const Case& c : cases) EXPECT_EQ(toLowerUnicode(c.in), c.want) << c.in;
}

TEST(ToLowerUnicode, AppendsToWhatIsThere) {
  std::string out = "Keep ";
  appendLowerUnicode(out, "ÀB");
  EXPECT_EQ(out, "Keep àb");
}

}  // namespace
}  // namespace vl::text
