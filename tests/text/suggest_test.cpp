/*
 * Tests byte-level edit distance and the pick of a nearest known name for a mistyped one.
 */
#include "text/suggest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::text {
namespace {

TEST(Levenshtein, CountsByteEdits) {
  struct Case {
    std::string a, b;
    size_t d;
  };
  // "abc" and "cba" differ by two substitutions at the ends; the two-byte "\xc3\xa9" against "e"
  // needs one substitution and one deletion.
  const Case cases[] = {
      {"", "", 0},         {"", "abc", 3},     {"abc", "", 3},
      {"json", "json", 0}, {"jsn", "json", 1}, {"kitten", "sitting", 3},
      {"flaw", "lawn", 2}, {"abc", "cba", 2},  {"\xc3\xa9", "e", 2},  // bytes, not characters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(levenshteinDistance(c.a, c.b), c.d) << c.a << " " << c.b;
    // Each pair is also checked reversed, so the distance must not depend on argument order.
    EXPECT_EQ(levenshteinDistance(c.b, c.a), c.d) << c.b << " " << c.a;
  }
}

TEST(ClosestName, TheFirstNearestWithinBounds) {
  const std::vector<std::string_view> names = {"json", "jsonl", "timeout", "dry-run", "abcd", "abce"};
  struct Case {
    std::string_view typed, want;
  };
  // An exact match returns itself; "abcx" is one edit from both "abcd" and "abce", and the earlier
  // listed name wins.
  const Case cases[] = {
      {"jsn", "json"},       {"json", "json"}, {"timeot", "timeout"},
      {"dry-rn", "dry-run"}, {"abcx", "abcd"},             // a tie goes to the first
      {"zzz", ""},           {"", ""},         {"a", ""},  // 1 edit in 1 byte is more than 40%
      {"qwxzvkabc", ""},                                   // 4 edits or more are never close
  };
  for (const Case& c : cases) EXPECT_EQ(closestName(c.typed, names), c.want) << c.typed;
  // An empty list of names gives an empty result.
  EXPECT_EQ(closestName("jsn", {}), "");
}

}  // namespace
}  // namespace vl::text
