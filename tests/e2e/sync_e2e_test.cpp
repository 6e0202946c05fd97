// `sync` run as a user runs it, against a fake service: its events in order, the
// summary, the exit policy, resource scoping, parameters, paging caps and the
// English mode.
#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <sstream>

#include <fmt/core.h>

#include "e2e/agent_fixture.h"
#include "json/json.h"

namespace vl {
namespace {

using test::AgentService;
using test::RunResult;
using testsupport::FakeResponse;

// Each name is one list that serveOneWorkspace answers as empty under workspace w1; every name
// except custom-field/workspace is joined onto the workspace path.
const std::vector<std::string> kWorkspaceDependents = {"agents",       "channels", "chats", "custom-field/workspace",
                                                       "interactions", "search"};

// The dependent path of workspace w1 for one of kWorkspaceDependents.
std::string workspacePath(const std::string& dependent) {
  // For example, "chats" gives "/v2/workspace/w1/chats", while "custom-field/workspace" puts the
  // id last: "/v2/custom-field/workspace/w1".
  return dependent == "custom-field/workspace" ? "/v2/custom-field/workspace/w1" : "/v2/workspace/w1/" + dependent;
}

class SyncRun : public ::testing::Test {
 protected:
  // One workspace, and an empty list under it for every dependent.
  void serveOneWorkspace() {
    // Tests that need another answer register the same route again after this call, and rely on
    // the later registration taking its place.
    service_.server.on("GET", "/v2/workspaces", test::answer(200, R"({"data":[{"id":"w1","name":"Main"}]})"));
    for (const std::string& d : kWorkspaceDependents)
      service_.server.on("GET", workspacePath(d), test::answer(200, "[]"));
  }

  // Takes the vector by value, so adding "sync" at the front leaves the caller's list as it was.
  RunResult sync(std::vector<std::string> args, const std::map<std::string, std::string>& env = {}) {
    args.insert(args.begin(), "sync");
    return service_.run(args, "", env);
  }

  // The stdout lines, each of which must be one JSON object.
  static std::vector<json::Value> events(const RunResult& r) {
    std::vector<json::Value> out;
    std::istringstream in(r.out);
    // A line that is not a JSON object fails the test but does not stop the loop; a line that does
    // not parse is left out of the result.
    for (std::string line; std::getline(in, line);) {
      auto v = json::parse(line);
      EXPECT_TRUE(v.ok() && v->isObject()) << line;
      if (v) out.push_back(std::move(*v));
    }
    return out;
  }

  // "event" or "event:reason" (with ":resource" for errors) of every line.
  static std::vector<std::string> names(const RunResult& r) {
    std::vector<std::string> out;
    for (const json::Value& e : events(r)) {
      std::string name(e.find("event")->asString());
      // A reason is added when present, and only a bare "sync_error" gets its resource, so a
      // warning gives "sync_warning:forbidden" and an error on channels gives
      // "sync_error:channels".
      if (const json::Value* reason = e.find("reason")) name.append(":").append(reason->asString());
      if (name == "sync_error") name.append(":").append(e.find("resource")->asString());
      out.push_back(name);
    }
    return out;
  }

  // Walks from the end, so it finds the final event of that kind, such as the closing summary; it
  // returns nullptr when there is none. The pointer points into `all`, which must outlive it.
  static const json::Value* last(const std::vector<json::Value>& all, std::string_view event) {
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if (it->find("event")->asString() == event) return &*it;
    }
    return nullptr;
  }

  AgentService service_;
};

struct Scenario {
  std::string label;
  std::vector<std::string> args;
  // Any status other than 200 replaces the workspace list with a denial body.
  int status = 200;              // of /v2/workspaces; one workspace when 200
  std::string failingDependent;  // answers 404 under w1
  std::vector<std::string> events;
  int exitCode = 0;
  // With the empty default, find always matches, so a scenario that names no stderr text puts no
  // check on standard error.
  std::string stderrHas = "";
  std::map<std::string, std::string> env = {};
};

// Lets gtest show a failing parameter by its label instead of by its bytes.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.label; }

class SyncScenarios : public SyncRun, public ::testing::WithParamInterface<Scenario> {};

TEST_P(SyncScenarios, EventsAndExitCode) {
  const Scenario& s = GetParam();
  serveOneWorkspace();
  // Registered after serveOneWorkspace, so it replaces the successful workspace list.
  if (s.status != 200) service_.server.on("GET", "/v2/workspaces", test::answer(s.status, R"({"error":"denied"})"));
  if (!s.failingDependent.empty()) {
    service_.server.on("GET", workspacePath(s.failingDependent), test::answer(404, R"({"error":"gone"})"));
  }
  RunResult r = sync(s.args, s.env);
  EXPECT_EQ(names(r), s.events) << r.out;
  EXPECT_EQ(r.exitCode, s.exitCode) << r.err;
  EXPECT_NE(r.err.find(s.stderrHas), std::string::npos) << r.err;
}

// The four events, in order, of a run with no failure, as the no-flags scenario and the delivered
// run both expect.
const std::vector<std::string> kPlainRun = {"sync_start", "sync_progress", "sync_complete", "sync_summary"};

// Argument errors expect no event at all, with exit code 1 or 2. A placeholder token stops the run
// at the first request, with exit code 4.
INSTANTIATE_TEST_SUITE_P(
    Runs, SyncScenarios,
    ::testing::Values(
        Scenario{"no flags", {}, 200, "", kPlainRun},
        Scenario{"a tolerated failure",
                 {},
                 200,
                 "channels",
                 {"sync_start", "sync_progress", "sync_complete", "sync_error:channels", "sync_summary",
                  "sync_warning:exit_policy_default_changed"}},
        Scenario{"a failure under --strict",
                 {"--strict"},
                 200,
                 "interactions",
                 {"sync_start", "sync_progress", "sync_complete", "sync_error:interactions", "sync_summary"},
                 1,
                 "Error: 1 resource(s) failed to sync"},
        Scenario{"workspaces denied on an empty mirror",
                 {},
                 403,
                 "",
                 {"sync_start", "sync_warning:forbidden", "sync_summary"},
                 1,
                 "Error: 1 resource(s) skipped due to insufficient access"},
        Scenario{"a dependent named alone with no parents",
                 {"--resources", "chats"},
                 200,
                 "",
                 {"sync_start", "sync_summary"},
                 1,
                 "Error: 1 resource(s) failed to sync"},
        Scenario{"an unknown name beside a good one",
                 {"--resources", "nope,workspaces", "--concurrency", "1"},
                 200,
                 "",
                 {"sync_start", "sync_start", "sync_progress", "sync_complete", "sync_summary",
                  "sync_warning:exit_policy_default_changed"}},
        Scenario{"dry run",
                 {"--dry-run", "--full"},
                 200,
                 "",
                 {"sync_start", "sync_dryrun", "sync_summary"},
                 0,
                 "(dry run - no request sent)"},
        Scenario{"a placeholder credential",
                 {},
                 200,
                 "",
                 {"sync_start", "sync_error:workspaces", "sync_summary"},
                 4,
                 "auth placeholder credential",
                 {{"VELMORA_API_TOKEN", "<your-token>"}}},
        Scenario{"a bad --since",
                 {"--since", "7x"},
                 200,
                 "",
                 {},
                 1,
                 "Error: invalid --since value \"7x\": expected format like 7d, 24h, 1w, or 30m"},
        Scenario{
            "a bad --param", {"--param", "a,b"}, 200, "", {}, 2, "Error: invalid --param \"a,b\": expected key=value"},
        Scenario{"an unknown --resource-param resource",
                 {"--resource-param", "zeta:a=1", "--resource-param", "beta:b=2"},
                 200,
                 "",
                 {},
                 2,
                 "Error: --resource-param references unknown resource(s): beta, zeta (known: workspaces, agents, "
                 "channels, chats, custom_field, interactions, workspace_search, agent_search, chat_messages, "
                 "intentions)"},
        Scenario{"human-friendly mode writes nothing on the output",
                 {"--human-friendly"},
                 200,
                 "",
                 {},
                 0,
                 "  workspaces: 1 synced (done)\n"}));

// The records come to 3: one workspace and two chats. The summary has 8 resources, and the one
// failed chat_messages fetch makes 1 errored and 7 successes, yet the exit code is still 0.
TEST_F(SyncRun, TheSummaryCountsSuccessesOnly) {
  serveOneWorkspace();
  service_.server.on("GET", workspacePath("chats"), test::answer(200, R"([{"id":"c1"},{"id":"c2"}])"));
  service_.server.on("GET", "/v2/chat/c1/messages", test::answer(200, R"([{"id":"m1"}])"));
  service_.server.on("GET", "/v2/chat/c2/messages", test::answer(404, "gone"));
  RunResult r = sync({});
  const std::vector<json::Value> all = events(r);
  const json::Value* summary = last(all, "sync_summary");
  ASSERT_NE(summary, nullptr) << r.out;
  // workspaces (1) and chats (2) count; chat_messages failed for c2, so its m1 does not.
  const std::pair<const char*, int64_t> expected[] = {
      {"total_records", 3}, {"resources", 8}, {"success", 7}, {"warned", 0}, {"errored", 1}};
  for (const auto& [key, value] : expected) {
    ASSERT_NE(summary->find(key), nullptr) << key;
    EXPECT_EQ(summary->find(key)->asInt64(), value) << key;
  }
  EXPECT_EQ(r.exitCode, 0);
}

// The one agents parent answers 403, which shows as a warning and a "1 warned" count, not as an
// error. Standard output must stay empty in this mode.
TEST_F(SyncRun, HumanFriendlyTextsTellTheRun) {
  serveOneWorkspace();
  service_.server.on("GET", workspacePath("agents"), test::answer(403, R"({"message":"no"})"));
  RunResult r = sync({"--human-friendly", "--since", "2h", "--latest-only", "--resources", "workspaces"});
  EXPECT_EQ(r.out, "");
  for (std::string_view text : {
           "warning: --latest-only ignored because --since is set; --since takes precedence\n",
           "  workspaces: incremental sync ignored (endpoint declares no temporal filter; falling back to full "
           "pagination)\n",
           "\r  workspaces: 1 synced",
           "  agents: syncing for 1 workspaces parents\n",
           "\n  agents: access denied for parent w1: forbidden\n",
           "  agents: warning: skipped agents: forbidden on all 1 parents\n",
           "  channels: 0 synced (done)\n",
           "Sync complete: 1 records across 7 resources (1 warned, ",
       }) {
    EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n--- in ---\n" << r.err;
  }
  EXPECT_EQ(r.exitCode, 0);
}

// The expected queries show keys in sorted order. --global-param reaches every request. The
// workspaces --resource-param replaces the --param value of the same key, and the channels one
// replaces the pageSize of 100 that agents still gets.
TEST_F(SyncRun, ParametersGoWhereTheirFlagSays) {
  serveOneWorkspace();
  RunResult r = sync({"--param", "scope=a,b", "--global-param", "g=1", "--resource-param", "workspaces:scope=own",
                      "--resource-param", "channels:pageSize=7", "--resources", "workspaces"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::map<std::string, std::string> targets;
  // Keyed by path, so when a path is fetched more than once, the target of its last request is the
  // one kept.
  for (const auto& req : service_.server.requests()) targets[req.path] = req.target;
  EXPECT_EQ(targets["/v2/workspaces"], "/v2/workspaces?g=1&scope=own");
  EXPECT_EQ(targets["/v2/workspace/w1/agents"], "/v2/workspace/w1/agents?g=1&pageSize=100");
  EXPECT_EQ(targets["/v2/workspace/w1/channels"], "/v2/workspace/w1/channels?g=1&pageSize=7");
}

// One list of agents is fetched per run, which is three runs in all. Only the second run,
// repeating a finished sync without --full, warns that a resource is not incremental.
TEST_F(SyncRun, ARunAfterASyncIsNotIncrementalUnlessFull) {
  serveOneWorkspace();
  ASSERT_EQ(sync({}).exitCode, 0);
  auto incremental = [](const std::vector<std::string>& all) {
    return std::count(all.begin(), all.end(), "sync_warning:resource_not_incremental");
  };
  EXPECT_EQ(incremental(names(sync({}))), 1);
  EXPECT_EQ(incremental(names(sync({"--full"}))), 0);
  // Dependents are paged from their first page on every run.
  EXPECT_EQ(service_.server.count("GET", "/v2/workspace/w1/agents"), 3u);
}

TEST_F(SyncRun, DogfoodModeCapsEveryParentAtTenPagesUnlessMaxPagesIsGiven) {
  serveOneWorkspace();
  std::vector<FakeResponse> pages;
  // Builds 12 pages: pages 0 to 10 hold 100 agents each and page 11 holds 3, so a run without a
  // cap needs all 12 requests.
  for (int p = 0; p < 12; ++p) {
    std::string items;
    // "{{" is fmt's escaped brace. The first item has no leading comma, so for example p=0 gives
    // {"id":"a0-0"},{"id":"a0-1"},…
    for (int i = 0; i < (p < 11 ? 100 : 3); ++i) items += fmt::format("{}{{\"id\":\"a{}-{}\"}}", i ? "," : "", p, i);
    pages.push_back(test::answer(200, "[" + items + "]"));
  }
  struct Case {
    std::vector<std::string> args;
    size_t requests;
    bool capped;
  } cases[] = {{{"--resources", "workspaces"}, 10, true},
               {{"--resources", "workspaces", "--max-pages", "0"}, 12, false}};
  for (const Case& c : cases) {
    // Registering the pages again and clearing the log makes each case start at page one and count
    // only its own requests.
    service_.server.on("GET", workspacePath("agents"), pages);
    service_.server.clearLog();
    RunResult r = sync(c.args, {{"IRONLEAF_DOGFOOD", "1"}});
    EXPECT_EQ(service_.server.count("GET", workspacePath("agents")), c.requests) << r.err;
    std::vector<std::string> all = names(r);
    EXPECT_EQ(std::count(all.begin(), all.end(), "sync_warning:max_pages_cap_hit"), c.capped ? 1 : 0);
  }
}

TEST_F(SyncRun, DeliveredRunsCarryTheEventLines) {
  serveOneWorkspace();
  std::string file = service_.home.sub("events.jsonl");
  RunResult r = sync({"--deliver", "file:" + file, "--resources", "workspaces"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(test::readTextFile(file), r.out);
  EXPECT_EQ(names(r), kPlainRun);
}

// The service holds each answer until as many requests as there should be workers
// are in, and a little longer, so that one worker too many or too few shows in the
// most requests it ever held at once.
TEST_F(SyncRun, WorkerCountFollowsConcurrencyAndVerifyMode) {
  // names is how many times "workspaces" is listed, which is the number of requests expected;
  // workers is the largest number of requests that should ever be held at once.
  struct Case {
    std::string label;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int names, workers;
  } cases[] = {
      {"--concurrency 0 runs the default four", {"--concurrency", "0"}, {}, 8, 4},
      {"a negative count runs four too", {"--concurrency", "-3"}, {}, 8, 4},
      {"verify mode runs one whatever --concurrency says", {"--concurrency", "8"}, {{"IRONLEAF_VERIFY", "1"}}, 3, 1},
      {"a count of its own runs that many", {"--concurrency", "3"}, {}, 6, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::mutex mu;
    std::condition_variable arrived;
    int inFlight = 0, most = 0;
    // Every request raises inFlight, records the peak in most, and wakes the others. It then waits
    // up to 500 ms for the expected worker count to arrive, so a pool that is too small times out
    // and leaves most below the target.
    service_.server.onHandler("GET", "/v2/workspaces", [&](const httplib::Request&, httplib::Response& res) {
      std::unique_lock<std::mutex> lock(mu);
      most = std::max(most, ++inFlight);
      arrived.notify_all();
      arrived.wait_for(lock, std::chrono::milliseconds(500), [&] { return inFlight >= c.workers; });
      // The predicate is never true, so this is a 30 ms pause with the lock released. A worker
      // beyond the expected count has time to arrive and push most above the target, for example
      // to 5 when four are expected.
      arrived.wait_for(lock, std::chrono::milliseconds(30), [] { return false; });
      --inFlight;
      res.set_content("[]", "application/json");
    });
    std::vector<std::string> args = c.args;
    std::string names = "workspaces";
    // For example, names 3 builds "workspaces,workspaces,workspaces", so the same resource is
    // synced three times and the server sees three requests.
    for (int i = 1; i < c.names; ++i) names += ",workspaces";
    args.insert(args.end(), {"--resources", names});
    RunResult r = sync(args, c.env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(service_.server.count("GET", "/v2/workspaces"), static_cast<size_t>(c.names));
    // The handler threads write most under mu, so it is read under the same lock.
    std::lock_guard<std::mutex> lock(mu);
    EXPECT_EQ(most, c.workers);
    service_.server.clearLog();
  }
}

TEST_F(SyncRun, ParallelWorkersWriteWholeLinesIntoOneMirror) {
  serveOneWorkspace();
  FakeResponse slow = test::answer(200, R"([{"id":"w1"}])");
  // The 30 ms delay keeps the eight workers' requests overlapping, so their writes into the one
  // mirror happen at the same time.
  slow.delay = std::chrono::milliseconds(30);
  service_.server.on("GET", "/v2/workspaces", slow);
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += (i ? "," : "") + std::string("workspaces");
  RunResult r = sync({"--resources", twenty, "--concurrency", "8"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("database is locked"), std::string::npos) << r.err;
  std::vector<std::string> all = names(r);
  EXPECT_EQ(std::count(all.begin(), all.end(), "sync_complete"), 20);
  const std::vector<json::Value> lines = events(r);
  const json::Value* summary = last(lines, "sync_summary");
  ASSERT_NE(summary, nullptr);
  // Every dependent list is empty, so the 20 records are one workspace per pass across twenty
  // passes. The success count of 26 is those twenty passes plus six more resource successes.
  EXPECT_EQ(summary->find("success")->asInt64(), 26);
  EXPECT_EQ(summary->find("total_records")->asInt64(), 20);
}

}  // namespace
}  // namespace vl
