// A hostile service behind the real client: answers that are not JSON, nested past
// any sane depth or very large, error storms, rate limiting, connections cut
// mid-answer and a cursor that never moves. Each ends the resource with its events,
// never with a crash or a hang.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include "commands/sync/sync_dependents.h"
#include "commands/sync/sync_fixture.h"
#include "support/fake_env.h"
#include "support/fake_server.h"

namespace vl::commands::sync {
namespace {

using testsupport::FakeResponse;

// Builds one canned answer for the fake server; the content type defaults to JSON, so only the
// HTML-page case below passes its own.
FakeResponse respond(int status, std::string body, std::string contentType = "application/json") {
  FakeResponse r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

// Runs syncResource against a real client talking to a local FakeServer, so status codes, headers
// and cut connections go through the client's own retry and parsing paths.
class HostileService : public testing::SyncFixture {
 protected:
  HostileService() {
    auto cfg = std::make_shared<config::Config>();
    // The client's base URL is the fake server's, so every request in these tests stays local.
    cfg->BaseURL = server_.url();
    cfg->VelmoraApiToken = "tok-hostile-1234";
    cfg->Environment = env_.env();
    api_ = client::New(cfg, std::chrono::seconds(5), 0);
    api_->NoCache = true;
    // Client warnings go into clientErr_ rather than the terminal, keeping test output quiet.
    api_->setWarnings(cliutil::WarningWriter([this](std::string_view text) { clientErr_ << text; }));
    // Each wait the client asks for (retry back-off or Retry-After) is recorded and returns at
    // once with the context's error, so storms and rate limits take no real time and waits_ can be
    // counted afterwards.
    api_->setSleeper([this](const vl::Context& ctx, client::Duration d) {
      waits_.push_back(d);
      return ctx.err();
    });
  }

  test::FakeEnv env_;
  testsupport::FakeServer server_;
  std::unique_ptr<client::Client> api_;
  std::ostringstream clientErr_;
  // One entry per wait the client requested, in order.
  std::vector<client::Duration> waits_;
};

// answers are handed to the fake server for the path in that order; events are expected names in
// the fixture's "event" or "event:reason" form; fails says whether r.Err is set; count is the
// expected r.Count.
struct HostileCase {
  std::string label;
  std::vector<FakeResponse> answers;
  std::vector<std::string> events;
  bool fails;
  int64_t count;
};

// Makes gtest name each parameter by its label in failure messages instead of dumping the struct's
// bytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.label; }

class HostileAnswers : public HostileService, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileAnswers, EndTheResourceWithItsEvents) {
  const HostileCase& c = GetParam();
  server_.on("GET", "/v2/workspaces", c.answers);
  clientGetter getter(*api_);
  syncResult r = syncResource(vl::Context(), getter, *store_, "workspaces", "", false, 0, false, nullptr, events());
  EXPECT_EQ(eventNames(), c.events);
  // The error text is streamed so a wrong pass or fail shows what the sync reported.
  EXPECT_EQ(static_cast<bool>(r.Err), c.fails) << r.Err.message();
  EXPECT_EQ(r.Count, c.count);
}

// nested(3) gives "[[[]]]"; 20000 levels are well-formed brackets that still end as a non-JSON
// anomaly rather than a crash.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// manyWorkspaces(2) gives {"data":[{"id":"w0","name":"workspace 0"},{"id":"w1","name":"workspace
// 1"}]}; the comma is written before every item but the first.
std::string manyWorkspaces(int n) {
  std::string items;
  for (int i = 0; i < n; ++i)
    items += fmt::format("{}{{\"id\":\"w{}\",\"name\":\"workspace {}\"}}", i ? "," : "", i, i);
  return "{\"data\":[" + items + "]}";
}

// A full 50-item page whose connection the server closes after 40 bytes, so the client sees a body
// cut off mid-answer and the sync fails.
FakeResponse cutShort() {
  FakeResponse r = respond(200, manyWorkspaces(50));
  r.closeAfterBytes = 40;
  return r;
}

// A 429 with Retry-After of one second; the recording sleeper absorbs the wait, so the following
// 200 answer is fetched at once.
FakeResponse rateLimited() {
  FakeResponse r = respond(429, R"({"error":"slow down"})");
  r.headers = {{"Retry-After", "1"}};
  return r;
}

// Bodies that are not JSON, including nesting too deep to parse, still complete with zero items
// and an anomaly event; only server errors and cut connections end in sync_error.
INSTANTIATE_TEST_SUITE_P(
    Answers, HostileAnswers,
    ::testing::Values(HostileCase{"an HTML page",
                                  {respond(200, "<html><body>maintenance</body></html>", "text/html")},
                                  {"sync_start", "sync_anomaly:non_json_200_body", "sync_complete"},
                                  false,
                                  0},
                      HostileCase{"nesting past the parser's limit",
                                  {respond(200, nested(20000))},
                                  {"sync_start", "sync_anomaly:non_json_200_body", "sync_complete"},
                                  false,
                                  0},
                      HostileCase{"a very large page",
                                  {respond(200, manyWorkspaces(20000))},
                                  {"sync_start", "sync_progress", "sync_complete"},
                                  false,
                                  20000},
                      HostileCase{
                          "a storm of server errors", {respond(503, "busy")}, {"sync_start", "sync_error"}, true, 0},
                      HostileCase{"rate limited, then answered",
                                  {rateLimited(), respond(200, manyWorkspaces(2))},
                                  {"sync_start", "sync_progress", "sync_complete"},
                                  false,
                                  2},
                      HostileCase{"connections cut mid-answer", {cutShort()}, {"sync_start", "sync_error"}, true, 0}));

// A single 503 answer is given to every request: four requests means one first try plus three
// retries, and three recorded waits means one wait before each retry.
TEST_F(HostileService, ErrorStormsAreRetriedWithoutRealWaits) {
  server_.on("GET", "/v2/workspaces", respond(503, "busy"));
  clientGetter getter(*api_);
  syncResult r = syncResource(vl::Context(), getter, *store_, "workspaces", "", false, 0, false, nullptr, events());
  // The final error reads "fetching <resource>: GET <path> returned HTTP <status>: <body>".
  EXPECT_EQ(r.Err.message(), "fetching workspaces: GET /v2/workspaces returned HTTP 503: busy");
  EXPECT_EQ(server_.count("GET", "/v2/workspaces"), 4u);
  EXPECT_EQ(waits_.size(), 3u);
}

// Every page of the dependent path returns the same next_cursor "again", so the second page would
// lead back to itself.
TEST_F(HostileService, ACursorThatNeverMovesEndsItsParent) {
  // Seeds parent workspace w1 so the dependent sync has a parent whose agents it pages.
  ASSERT_FALSE(store_->UpsertBatch("workspaces", {R"({"id":"w1"})"}).error);
  server_.on("GET", "/v2/workspace/w1/agents", respond(200, R"({"items":[{"id":"a1"}],"next_cursor":"again"})"));
  clientGetter getter(*api_);
  // Relies on the first dependent definition being the agents one under /v2/workspace/{id}/agents.
  dependentResourceDef agents = dependentResourceDefs().front();
  syncResult r = syncDependentResource(vl::Context(), getter, *store_, "", false, 0, agents, false, nullptr, events(),
                                       [](const vl::Context&, std::chrono::milliseconds) {});
  // Only the stuck-pagination warning is emitted; after two requests the parent's paging ends
  // instead of looping, and the repeated item a1 is counted once.
  EXPECT_EQ(eventNames(), std::vector<std::string>{"sync_warning:stuck_pagination"});
  EXPECT_EQ(server_.count("GET", "/v2/workspace/w1/agents"), 2u);
  EXPECT_EQ(r.Count, 1);
}

}  // namespace
}  // namespace vl::commands::sync
