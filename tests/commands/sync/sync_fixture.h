// A scripted getter in place of the service, a mirror in a temporary directory and
// captured event lines, for running the sync routines in-process.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/client.h"
#include "commands/sync/sync.h"
#include "json/json.h"
#include "store/store.h"
#include "support/api_error.h"
#include "support/run_binary.h"

namespace vl::commands::sync::testing {

// A GET's error as the client returns it for an HTTP status of 400 or more.
inline Error apiError(int status, std::string body, std::string path = "/v2/x") {
  return testsupport::apiError(status, std::move(body), "GET", std::move(path));
}

// "path?k=v&k=v" with the keys in order, as the log of a request.
inline std::string requestLine(std::string_view path, const client::Params& params) {
  std::string line(path);
  char sep = '?';
  for (const auto& [k, v] : params) {
    line += sep + k + "=" + v;
    sep = '&';
  }
  return line;
}

// Answers by request line (path and query), else by path alone; each list is
// used in order and its last answer repeats. Unscripted requests get a 404.
class ScriptedGetter : public rateLimitedGetter {
 public:
  void on(const std::string& key, std::vector<Result<std::string>> answers) { script_[key] = {std::move(answers), 0}; }
  void on(const std::string& key, std::string body) { on(key, std::vector<Result<std::string>>{std::move(body)}); }

  Result<std::string> Get(const vl::Context&, std::string_view path, const client::Params& params) override {
    std::string line = requestLine(path, params);
    requests.push_back(line);
    auto it = script_.find(line);
    if (it == script_.end()) it = script_.find(std::string(path));
    if (it == script_.end()) return apiError(404, "{}", std::string(path));
    auto& [answers, next] = it->second;
    Result<std::string> answer = answers[std::min(next, answers.size() - 1)];
    ++next;
    return answer;
  }
  double RateLimit() const override { return rate; }

  std::vector<std::string> requests;
  double rate = 0;

 private:
  std::map<std::string, std::pair<std::vector<Result<std::string>>, size_t>> script_;
};

class SyncFixture : public ::testing::Test {
 protected:
  SyncFixture() {
    auto opened = store::Store::OpenWithContext(vl::Context(), dir_.sub("data.db"), cliutil::WarningWriter());
    EXPECT_TRUE(opened.ok()) << opened.error().message();
    if (opened) store_ = std::move(*opened);
  }

  syncEvents& events(bool humanFriendly = false) {
    events_ = std::make_unique<syncEvents>(&lines_, text_, humanFriendly);
    return *events_;
  }

  // The event lines written so far, one string each.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(lines_.str());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  // "event" or "event:reason" of every line, in order.
  std::vector<std::string> eventNames() const {
    std::vector<std::string> out;
    for (const std::string& line : lines()) {
      auto v = json::parse(line);
      EXPECT_TRUE(v.ok()) << line;
      if (!v) continue;
      std::string name(v->find("event") ? v->find("event")->asString() : "?");
      if (const json::Value* reason = v->find("reason")) name.append(":").append(reason->asString());
      out.push_back(name);
    }
    return out;
  }

  // The first column of every row of `sql` on the mirror.
  std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> out;
    auto lease = store_->DB().acquire();
    EXPECT_TRUE(lease.ok());
    if (!lease) return out;
    auto stmt = lease->conn().prepare(sql);
    EXPECT_TRUE(stmt.ok()) << sql;
    if (!stmt) return out;
    while (true) {
      auto row = stmt->step();
      if (!row || !*row) break;
      out.emplace_back(stmt->text(0));
    }
    return out;
  }

  test::TempDir dir_;
  std::unique_ptr<store::Store> store_;
  std::ostringstream lines_, text_;
  std::unique_ptr<syncEvents> events_;
  ScriptedGetter getter_;
};

}  // namespace vl::commands::sync::testing
