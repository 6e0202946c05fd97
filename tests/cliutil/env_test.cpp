#include "cliutil/env.h"

#include <gtest/gtest.h>

#include "support/fake_env.h"

namespace vl::cliutil {
namespace {

TEST(NoProxyHosts, TheUsersListThenLoopback) {
  struct Case {
    std::map<std::string, std::string> vars;
    std::string want;
  };
  const Case cases[] = {
      {{}, "localhost,127.0.0.1,::1"},
      {{{"NO_PROXY", "corp.example"}}, "corp.example,localhost,127.0.0.1,::1"},
      {{{"no_proxy", "lower.example"}}, "lower.example,localhost,127.0.0.1,::1"},
      {{{"NO_PROXY", "upper.example"}, {"no_proxy", "lower.example"}}, "upper.example,localhost,127.0.0.1,::1"},
      // Set but empty still decides: the lower-case name is not consulted.
      {{{"NO_PROXY", ""}, {"no_proxy", "lower.example"}}, "localhost,127.0.0.1,::1"},
      // "*" is every host wherever it stands; appending loopback would make it a host name.
      {{{"NO_PROXY", "*"}}, "*"},
      {{{"no_proxy", " * "}}, "*"},
      {{{"NO_PROXY", "corp.example, *"}}, "*"},
      {{{"NO_PROXY", "*.corp.example"}}, "*.corp.example,localhost,127.0.0.1,::1"},
  };
  for (const Case& c : cases) {
    test::FakeEnv env;
    for (const auto& [k, v] : c.vars) env.vars[k] = v;
    EXPECT_EQ(noProxyHosts(env.env()), c.want);
  }
}

}  // namespace
}  // namespace vl::cliutil
