#include "json/raw.h"

#include <gtest/gtest.h>

#include <string>

namespace vl::json {
namespace {

// Names match the paths without regard to case.
TEST(JsonSelect, KeepsWhatThePathsName) {
  const char* const selection = "a,b.c";
  struct Case {
    const char* body;
    const char* want;
  };
  const Case cases[] = {
      {R"({"z":0,"A":1,"a":2})", R"({"A":1,"a":2})"},  // a name written as it stands, in name order
      {R"({"a":1,"a":2})", R"({"a":2})"},              // of duplicates the last
      {R"({"a":1,"\u0061":2})", R"({"a":2})"},         // also of names that only decode alike
      {R"([{"b":{"c":"<","d":2}},null,7])", R"([{"b":{"c":"\u003c"}},[],7])"},
      {R"({"x":[{"a":1,"q":0}],"y":{"a":3}})", R"({"x":[{"a":1}],"y":{"a":3}})"},  // no name here: arrays searched
      {R"({"y":2})", "{}"},
      {"null", "[]"},
      // rows that name their members otherwise than the row before: in another
      // order, none of the paths', the same name twice or spelled with an escape
      {R"([{"a":1,"q":0},{"q":0,"a":2},{"q":1},{"x":[{"a":3}]},{"a":4,"q":0,"a":5},{"\u0061":6}])",
       R"([{"a":1},{"a":2},{},{"x":[{"a":3}]},{"a":5},{"a":6}])"},
  };
  for (const Case& c : cases) EXPECT_EQ(selectFields(c.body, selection), c.want) << c.body;
}

}  // namespace
}  // namespace vl::json
