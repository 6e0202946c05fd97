#include "json/raw.h"

#include <gtest/gtest.h>

#include <string>

namespace vl::json {
namespace {

// Rows keep what the caller's choice keeps, given how many rows name each member.
TEST(RowList, KeepsTheMembersTheCallerChooses) {
  struct Case {
    const char* body;
    const char* want;
  };
  const Case cases[] = {
      // "a" is kept; a row without any kept member keeps them all, sorted
      {R"([{"b":1,"a":2},{"c":3,"b":4}])", R"([{"a":2},{"b":4,"c":3}])"},
      // of equal names the last, as a decoder keeps it; escaped names decoded
      {R"([{"a":1,"\u0061":2,"z":0}])", R"([{"a":2}])"},
      // in most rows: kept by the count the choice is given
      {R"([{"m":1,"x":1},{"m":2},{"m":3},null])", R"([{"m":1},{"m":2},{"m":3},null])"},
      // a row naming the members of the row before in another order, or fewer of them
      {R"([{"a":1,"b":2},{"b":3,"a":4},{"a":5},{"a":6,"b":7}])", R"([{"a":1},{"a":4},{"a":5},{"a":6}])"},
  };
  const RowList::KeepName keep = [](std::string_view name, size_t rows, size_t rowCount) {
    return name == "a" || (name == "m" && rows == 3 && rowCount == 4);
  };
  for (const Case& c : cases) {
    std::optional<RowList> list = RowList::read(c.body, keep);
    ASSERT_TRUE(list) << c.body;
    EXPECT_EQ(list->compact(), c.want) << c.body;
  }
}

// A single object is shaped from its raw members: what decoding it, dropping the
// members and writing it again gives, without the decoded object.
TEST(CompactFields, ShapesAnObjectAsItsDecodedObjectWouldBeWritten) {
  const CompactRules rules{
      .inList = [](std::string_view, size_t, size_t) { return true; },
      .inObject = [](std::string_view name) { return name != "d"; },
  };
  struct Case {
    const char* body;
    const char* want;
  };
  const Case cases[] = {
      {R"( { "b" : [ 1 , { "z" : 1 , "y" : "<" } ] , "d" : 1 , "a" : 1.50 } )",
       R"({"a":1.50,"b":[1,{"y":"\u003c","z":1}]})"},
      {R"({"a":1,"d":2,"a":3,"d":4})", R"({"a":3})"},                    // of equal names the last
      {R"({"\u0064":1,"\u0061":"\u00e9\/"})", "{\"a\":\"\xC3\xA9/\"}"},  // names and strings decoded
      {"{\"s\":\"bad \xFF\"}", "{\"s\":\"bad \xEF\xBF\xBD\"}"},          // a byte that is not UTF-8 replaced
      {R"({"d":{}})", "{}"},
      {"{", "{"},
      {"{} x", "{} x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compactFields(c.body, rules), c.want) << c.body;
    Result<Value> tree = parse(c.body);
    if (!tree) continue;
    tree->erase("d");
    EXPECT_EQ(compactFields(c.body, rules), write(*tree)) << c.body;
  }
}

}  // namespace
}  // namespace vl::json
