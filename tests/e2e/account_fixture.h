// Running the account commands under a temporary home, with an environment of the
// test's choosing (nothing of the developer's own leaks in).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace vl::test {

class AccountHome {
 public:
  TempDir home;
  std::map<std::string, std::string> env;
  bool unprivileged = false;  // see RunOptions::unprivileged

  RunResult run(const std::vector<std::string>& args, const std::string& stdinText = "") const {
    RunOptions options;
    options.env = env;
    options.home = home.path();
    options.stdinText = stdinText;
    options.unprivileged = unprivileged;
    return runBinary(args, options);
  }

  std::string configDir() const { return home.sub(".config/velmora-il-cli"); }
  std::string dataDir() const { return home.sub(".local/share/velmora-il-cli"); }
  std::string configFile() const { return configDir() + "/config.toml"; }
  std::string credentialsFile() const { return dataDir() + "/credentials.toml"; }
  std::string profilesFile() const { return configDir() + "/profiles.json"; }
  std::string feedbackFile() const { return dataDir() + "/feedback.jsonl"; }
  std::string mirrorFile() const { return dataDir() + "/data.db"; }

  // Every "{home}" in `text` replaced by the home directory.
  std::string expand(std::string text) const {
    const std::string marker = "{home}";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
      text.replace(at, marker.size(), home.path());
      at += home.path().size();
    }
    return text;
  }
};

}  // namespace vl::test
