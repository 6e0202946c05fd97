// Running the generated commands against a fake service under a temporary home, and
// the two checks their tables share: exactly this request, or none at all.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_server.h"
#include "support/run_binary.h"

namespace vl::test {

class AgentService {
 public:
  testsupport::FakeServer server;
  TempDir home;

  RunResult run(const std::vector<std::string>& args, const std::string& stdinText = "",
                const std::map<std::string, std::string>& extraEnv = {}) const {
    RunOptions opts = options();
    for (const auto& [k, v] : extraEnv) opts.env[k] = v;
    opts.stdinText = stdinText;
    return runBinary(args, opts);
  }

  // The service's address, a credential and this home.
  RunOptions options() const {
    RunOptions opts;
    opts.env = {{"VELMORA_BASE_URL", server.url()}, {"VELMORA_API_TOKEN", "test-token-4821"}};
    opts.home = home.path();
    return opts;
  }

  // Where the mirror of this home lives.
  std::string mirrorPath() const { return home.sub(".local/share/velmora-il-cli/data.db"); }
};

inline testsupport::FakeResponse answer(int status, std::string body) {
  testsupport::FakeResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// The request target without its query, percent escapes decoded (as the fake server logs paths).
inline std::string pathOf(const std::string& target) {
  std::string path = target.substr(0, target.find('?'));
  std::string decoded;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size()) {
      decoded += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += path[i];
    }
  }
  return decoded;
}

// A command line as a test failure shows it.
inline std::string joinArgs(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) line += (line.empty() ? "" : " ") + (a.empty() ? std::string("''") : a);
  return line;
}

// A command line and the one request it must send.
struct RequestCase {
  std::vector<std::string> args;
  std::string method;
  std::string target;  // path and query as sent
  std::string body;    // as sent (empty for none)
  std::string stdinText = "";
};

inline void PrintTo(const RequestCase& c, std::ostream* os) { *os << joinArgs(c.args); }

inline void expectExactlyThisRequest(const RequestCase& c) {
  AgentService service;
  service.server.on(c.method, pathOf(c.target), answer(200, "{}"));
  RunResult r = service.run(c.args, c.stdinText);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  auto requests = service.server.requests();
  ASSERT_EQ(requests.size(), 1u) << r.err;
  EXPECT_EQ(requests[0].method, c.method);
  EXPECT_EQ(requests[0].target, c.target);
  EXPECT_EQ(requests[0].body, c.body);
}

// A command line that must stop before any request; BROKEN among its arguments
// stands for a configuration file that cannot be parsed.
struct CheckCase {
  std::vector<std::string> args;
  int exitCode;
  std::string errPrefix;  // what standard error begins with
  std::string outPrefix = "";
  std::string stdinText = "";
};

inline void PrintTo(const CheckCase& c, std::ostream* os) { *os << joinArgs(c.args); }

inline void expectStopsBeforeAnyRequest(const CheckCase& c) {
  AgentService service;
  writeTextFile(service.home.sub("broken.toml"), "x = [");
  std::vector<std::string> args = c.args;
  for (std::string& a : args) {
    if (a == "BROKEN") a = service.home.sub("broken.toml");
  }
  RunResult r = service.run(args, c.stdinText);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  EXPECT_TRUE(r.err.starts_with(c.errPrefix)) << r.err;
  EXPECT_TRUE(r.out.starts_with(c.outPrefix)) << r.out;
  EXPECT_TRUE(service.server.requests().empty());
  EXPECT_FALSE(pathExists(service.mirrorPath()));
}

}  // namespace vl::test
