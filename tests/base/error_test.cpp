// A Result is a value or an error: it can neither claim success without a value
// nor hand out the value it does not have.
#include "base/error.h"

#include <gtest/gtest.h>

#include <string>

namespace vl {
namespace {

Result<int> fails(Error err) { return err; }

TEST(ResultTest, AnEmptyErrorStillMakesAFailure) {
  Result<int> r = fails(Error());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "internal error: a failed result without an error");
}

TEST(ResultDeathTest, ReadingTheValueOfAFailureEndsTheProcess) {
  Result<std::string> r = Error::make("boom");
  EXPECT_DEATH((void)r.value(), "the value of a failed result was read \\(boom\\)");
}

}  // namespace
}  // namespace vl
