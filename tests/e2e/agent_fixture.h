// Running agent commands against a fake service under a temporary home.
#pragma once

#include <map>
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

}  // namespace vl::test
