// A client wired to a fake server, a temporary cache folder, a fake environment,
// captured stderr and a sleeper that records waits instead of making them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "client/client.h"
#include "support/fake_env.h"
#include "support/fake_server.h"

namespace vl::client::testing {

inline constexpr const char* kToken = "tok-Secret-7f3a9c";

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vl-client-XXXXXX";
    home = mkdtemp(tmpl);
    env["HOME"] = home;
    env["VELMORA_CACHE_DIR"] = home + "/cache";
    cfg = std::make_shared<config::Config>();
    cfg->Environment = test::envOf(env);
    cfg->BaseURL = server.url() + "/";
    cfg->VelmoraApiToken = kToken;
    cfg->Path = home + "/config/config.toml";
  }

  void TearDown() override {
    client.reset();
    std::filesystem::remove_all(home);
  }

  // The client under test, made on first use so that tests can adjust cfg first.
  Client& c(Duration timeout = std::chrono::seconds(5), double rate = 0) {
    if (!client) {
      client = New(cfg, timeout, rate);
      client->setWarnings(cliutil::WarningWriter([this](std::string_view text) { errOut << text; }));
      client->setSleeper([this](const Context& ctx, Duration d) {
        waits.push_back(d);
        return ctx.err();
      });
    }
    return *client;
  }

  std::string cacheFolder() const { return home + "/cache/http"; }

  testsupport::FakeServer server;
  std::string home;
  std::map<std::string, std::string> env;
  std::shared_ptr<config::Config> cfg;
  std::unique_ptr<Client> client;
  std::ostringstream errOut;
  std::vector<Duration> waits;
  Context ctx;
};

inline testsupport::FakeResponse json(int status, std::string body) {
  testsupport::FakeResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

}  // namespace vl::client::testing
