#include "json/row_list.h"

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

}  // namespace
}  // namespace vl::json
