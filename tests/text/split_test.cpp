/*
 * Checks that split cuts at every separator and keeps empty pieces, including those at either end.
 */
#include "text/split.h"

#include <gtest/gtest.h>

namespace vl::text {
namespace {

TEST(Split, KeepsEveryPieceEmptyOnesIncluded) {
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(split("a,b", ','), (Pieces{"a", "b"}));
  EXPECT_EQ(split("a,,b,", ','), (Pieces{"a", "", "b", ""}));
  // Empty input yields one empty piece, not none.
  EXPECT_EQ(split("", ','), (Pieces{""}));
  EXPECT_EQ(split("abc", ','), (Pieces{"abc"}));
}

}  // namespace
}  // namespace vl::text
