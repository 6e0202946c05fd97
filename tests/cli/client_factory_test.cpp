/*
 * Checks that boundCtx sets a deadline only for a positive timeout, also accepts null flags, and
 * that its cancel function cancels the child context without touching the parent.
 */
#include "cli/client_factory.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vl::cli {
namespace {

using namespace std::chrono_literals;

TEST(BoundCtx, DeadlineOnlyForAPositiveTimeout) {
  vl::Context background;
  rootFlags flags;
  for (text::Duration timeout : {text::Duration(0), text::Duration(-1s)}) {
    flags.timeout = timeout;
    auto [ctx, cancel] = boundCtx(background, &flags);
    EXPECT_FALSE(ctx.deadline().has_value());
    cancel();
    // With no deadline, calling cancel leaves the context without an error.
    EXPECT_TRUE(ctx.err().ok());
  }
  auto [unbounded, noop] = boundCtx(background, nullptr);
  EXPECT_FALSE(unbounded.deadline().has_value());

  flags.timeout = 5s;
  auto [ctx, cancel] = boundCtx(background, &flags);
  ASSERT_TRUE(ctx.deadline().has_value());
  // 5 s of timeout must put the deadline more than 4 s ahead.
  EXPECT_GT(*ctx.deadline(), vl::SteadyClock::now() + 4s);
  cancel();
  EXPECT_TRUE(ctx.err().is(vl::ErrCanceled()));
  EXPECT_TRUE(background.err().ok());
}

}  // namespace
}  // namespace vl::cli
