/*
 * Checks membership lookups in compactListDropKeys and compactObjectDropKeys: one hit, one miss.
 */
#include "cli/compact_keys.h"

#include <gtest/gtest.h>

namespace vl::cli {
namespace {

TEST(CompactKeys, Lookups) {
  EXPECT_TRUE(compactListDropKeys.contains("markdown"));
  EXPECT_FALSE(compactObjectDropKeys.contains("body"));
}

}  // namespace
}  // namespace vl::cli
