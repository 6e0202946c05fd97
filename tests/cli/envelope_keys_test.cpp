/*
 * Checks the write-through envelope key set: one name it holds, one it lacks, and that walking it
 * yields no two equal neighbouring names.
 */
#include "cli/envelope_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vl::cli {
namespace {

TEST(EnvelopeKeys, WriteThroughLookups) {
  EXPECT_TRUE(writeThroughEnvelopeKeys.contains("Errors"));
  EXPECT_FALSE(writeThroughEnvelopeKeys.contains("NextCursor"));
  std::vector<std::string_view> names(writeThroughEnvelopeKeys.begin(), writeThroughEnvelopeKeys.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "duplicate name";
}

}  // namespace
}  // namespace vl::cli
