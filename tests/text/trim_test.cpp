/*
 * Tests trimming of ASCII and Unicode whitespace from both ends, and trimming of ASCII whitespace
 * only, or from the end only.
 */
#include "text/trim.h"

#include <gtest/gtest.h>

namespace vl::text {
namespace {

TEST(TrimSpaceTest, ASCIIAndUnicodeSpaces) {
  EXPECT_EQ(trimSpace(" \t\r\n\v\fa b\n"), "a b");
  EXPECT_EQ(trimSpace("\u00A0\u2003x\u3000\u0085"), "x");
  EXPECT_EQ(trimSpace("   "), "");
  // A lone lead byte is not space and stays.
  EXPECT_EQ(trimSpace("\xc2"), "\xc2");
}

TEST(TrimSpaceTest, ASCIIOnlyLeavesUnicodeSpaces) {
  EXPECT_EQ(trimASCIISpace(" \t\r\n\v\fa b\n"), "a b");
  EXPECT_EQ(trimASCIISpace("\u00A0x "), "\u00A0x");
  EXPECT_EQ(trimTrailingASCIISpace("  x y \t\n"), "  x y");
}

}  // namespace
}  // namespace vl::text
