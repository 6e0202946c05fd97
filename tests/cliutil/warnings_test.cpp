#include "cliutil/warnings.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>

namespace vl::cliutil {
namespace {

// The sync workers warn through copies of one run's writer at the same time: every
// text arrives whole, and a warning given once is given once among all the copies.
TEST(WarningWriter, CopiesShareOneDestinationAndOneRecordAcrossThreads) {
  std::string written;
  const WarningWriter writer([&written](std::string_view text) { written += text; });
  constexpr int kThreads = 8, kWarnings = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([copy = writer, t] {
      const std::string text = fmt::format("warning: worker {} {}\n", t, std::string(100, 'x'));
      for (int i = 0; i < kWarnings; ++i) {
        copy.writeOnce("the same cause", "warning: once\n");
        copy.write(text);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::istringstream lines(written);
  int once = 0, others = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line == "warning: once") {
      ++once;
    } else {
      ASSERT_TRUE(line.starts_with("warning: worker ") && line.ends_with(std::string(100, 'x'))) << line;
      ++others;
    }
  }
  EXPECT_EQ(once, 1);
  EXPECT_EQ(others, kThreads * kWarnings);
}

}  // namespace
}  // namespace vl::cliutil
