// Tables of command lines and what each must give.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "insights_fixture.h"

namespace vl::commands::insights {

struct RunCase {
  std::vector<std::string> args;
  int code;
  std::string out;  // the start of standard output; empty: nothing at all
  std::string errHas;
};

// Runs `command` followed by each case's arguments through `run`.
template <class Runner>
void expectRuns(Runner&& run, const cmdline::Args& command, std::initializer_list<RunCase> cases) {
  for (const RunCase& c : cases) {
    cmdline::Args args = command;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = run(args);
    const std::string line = testing::PrintToString(args);
    EXPECT_EQ(r.code, c.code) << line << "\n" << r.err;
    if (c.out.empty()) {
      EXPECT_EQ(r.out, "") << line;
    } else {
      EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << line << "\n" << r.out;
    }
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << line << "\n" << r.err;
  }
}

}  // namespace vl::commands::insights
