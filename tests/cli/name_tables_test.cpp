/*
 * Checks that a NameSet built at compile time holds its names in byte order and matches only whole
 * names in exact case, and that with() yields a larger set holding both lists sorted.
 */
#include "cli/name_tables.h"

#include <gtest/gtest.h>

#include <vector>

namespace vl::cli {
namespace {

constexpr NameSet<3> kBase{{"page", "Data", "cursor"}};
constexpr auto kJoined = kBase.with({"next", "Page"});

TEST(NameSet, MatchesExactlyInByteOrder) {
  // Capitals sort before lowercase in byte order, so "Data", listed second, comes first.
  EXPECT_EQ(std::vector<std::string_view>(kBase.begin(), kBase.end()),
            (std::vector<std::string_view>{"Data", "cursor", "page"}));
  EXPECT_TRUE(kBase.contains("Data"));
  EXPECT_FALSE(kBase.contains("data"));
  EXPECT_FALSE(kBase.contains("pag"));
}

TEST(NameSet, WithHoldsBothSetsSorted) {
  static_assert(decltype(kJoined)::size() == 5);
  EXPECT_EQ(std::vector<std::string_view>(kJoined.begin(), kJoined.end()),
            (std::vector<std::string_view>{"Data", "Page", "cursor", "next", "page"}));
  EXPECT_TRUE(kJoined.contains("next"));
  EXPECT_FALSE(kBase.contains("next"));
}

}  // namespace
}  // namespace vl::cli
