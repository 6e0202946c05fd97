#include "json/runs_in_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::json {
namespace {

// Runs of unequal cost, so that the makers finish out of turn.
std::string runText(size_t run) { return std::string(run % 3 == 0 ? 200000 : 10, static_cast<char>('a' + run % 26)); }

TEST(RunsInOrder, HandsOnEveryRunInOrderEachMakerInTurn) {
  for (size_t runs : {0, 1, 2, 3, 40}) {
    SCOPED_TRACE(runs);
    std::vector<size_t> lastRun(kRunMakers, SIZE_MAX);
    std::vector<char> inTurn(kRunMakers, 1);  // one entry per maker
    std::string handedOn;
    size_t pieces = 0;
    writeRunsInOrder(
        [&](size_t maker, size_t run, std::string& out) {
          // Each maker touches only its own entry: its runs come in order.
          inTurn[maker] = inTurn[maker] && out.empty() && run % kRunMakers == maker &&
                          (lastRun[maker] == SIZE_MAX ? run == maker : run == lastRun[maker] + kRunMakers);
          lastRun[maker] = run;
          if (run >= runs) return false;
          out += runText(run);
          return true;
        },
        [&](std::string_view piece) {
          handedOn += piece;
          ++pieces;
        });
    std::string expected;
    for (size_t run = 0; run < runs; ++run) expected += runText(run);
    EXPECT_EQ(std::count(inTurn.begin(), inTurn.end(), 1), static_cast<long>(kRunMakers));
    EXPECT_EQ(pieces, runs);
    EXPECT_EQ(handedOn, expected);
  }
}

TEST(RunsInOrder, AFailingMakerFailsTheCall) {
  size_t handedOn = 0;
  auto make = [](size_t, size_t run, std::string& out) {
    if (run == 5) throw std::runtime_error("no room");
    out = "x";
    return run < 20;
  };
  EXPECT_THROW(writeRunsInOrder(make, [&](std::string_view) { ++handedOn; }), std::runtime_error);
  EXPECT_EQ(handedOn, 5u);  // every run before the failed one
}

}  // namespace
}  // namespace vl::json
