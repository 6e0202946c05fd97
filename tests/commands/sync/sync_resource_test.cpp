// One top-level resource: its events, what it stores, its result and its state.
#include <gtest/gtest.h>

#include "commands/sync/sync_fixture.h"
#include "commands/sync/sync_user_params.h"

namespace vl::commands::sync {
namespace {

using testing::apiError;

// One canned answer for /v2/workspaces and everything the sync should report and leave behind for
// it; defaults describe a plain 200 success that writes sync state.
struct ResourceCase {
  std::string label;
  std::string body;
  int status = 200;                 // above 299: the request fails with this status and body
  std::vector<std::string> events;  // "event" or "event:reason"
  int64_t count = 0;
  std::string err;   // the result's error message; empty: none
  std::string warn;  // the result's warning message; empty: none
  size_t rows = 0;   // generic rows of workspaces afterwards
  // Whether GetSyncState has a lastSynced time afterwards; errors, skipped resources and the dry
  // run leave it unset.
  bool stateWritten = true;
};

// gtest prints the case label rather than the struct when a parameter fails.
void PrintTo(const ResourceCase& c, std::ostream* os) { *os << c.label; }

class SyncResourceAnswers : public testing::SyncFixture, public ::testing::WithParamInterface<ResourceCase> {};

TEST_P(SyncResourceAnswers, ReportStoreAndRecord) {
  const ResourceCase& c = GetParam();
  // Statuses of 300 and above turn the case into an apiError carrying the status and body, the
  // same shape a failing HTTP call produces; below that, the body is handed back as the page.
  getter_.on("/v2/workspaces",
             std::vector<Result<std::string>>{c.status < 300 ? Result<std::string>(c.body)
                                                             : apiError(c.status, c.body, "/v2/workspaces")});
  syncResult r = syncResource(vl::Context(), getter_, *store_, "workspaces", "", false, 0, false, nullptr, events());
  EXPECT_EQ(eventNames(), c.events);
  EXPECT_EQ(r.Resource, "workspaces");
  EXPECT_EQ(r.Count, c.count);
  EXPECT_EQ(r.Err.message(), c.err);
  EXPECT_EQ(r.Warn.message(), c.warn);
  // Counts generic rows stored for workspaces, which can differ from r.Count, as the scalar-items
  // case shows.
  EXPECT_EQ(store_->Count("workspaces").value(), static_cast<int64_t>(c.rows));
  auto state = store_->GetSyncState("workspaces");
  ASSERT_TRUE(state.ok());
  EXPECT_EQ(state->lastSynced.has_value(), c.stateWritten);
  // When state is written, its totalCount equals the result's count.
  if (c.stateWritten) {
    EXPECT_EQ(state->totalCount, c.count);
  }
  // Exactly one request per run: the "list" case's next_cursor is not followed at this level.
  EXPECT_EQ(getter_.requests, std::vector<std::string>{"/v2/workspaces"});
}

const std::string kForbiddenBody = R"({"message":"Forbidden"})";

// An empty body is stored as one object, matching upsertSingleObject's behaviour. In the no-ids
// case, {"name":"a"} takes its name as id and the other two are dropped, giving count 1. A 403 or
// a "workspace argument is missing" 400 skips the resource with a warning instead of failing.
INSTANTIATE_TEST_SUITE_P(
    Answers, SyncResourceAnswers,
    ::testing::Values(
        ResourceCase{"list",
                     R"({"data":[{"id":"w1"},{"id":"w2"}],"next_cursor":"ignored"})",
                     200,
                     {"sync_start", "sync_progress", "sync_complete"},
                     2,
                     "",
                     "",
                     2},
        ResourceCase{"empty list", "[]", 200, {"sync_start", "sync_complete"}, 0, "", "", 0},
        ResourceCase{"one object", R"({"id":"w1","name":"W"})", 200, {"sync_start", "sync_complete"}, 1, "", "", 1},
        ResourceCase{"empty body", "", 200, {"sync_start", "sync_complete"}, 1, "", "", 1},
        ResourceCase{"not JSON",
                     "<html>oops</html>",
                     200,
                     {"sync_start", "sync_anomaly:non_json_200_body", "sync_complete"},
                     0,
                     "",
                     "",
                     0},
        ResourceCase{"scalar items",
                     "[1,2,3]",
                     200,
                     {"sync_start", "sync_anomaly:all_items_failed_id_extraction", "sync_progress",
                      "sync_anomaly:stored_count_zero_after_extraction", "sync_complete"},
                     0,
                     "",
                     "",
                     0},
        ResourceCase{"items without ids",
                     R"([{"name":"a"},{"x":1},{"y":2}])",
                     200,
                     {"sync_start", "sync_anomaly:primary_key_unresolved", "sync_progress", "sync_complete"},
                     1,
                     "",
                     "",
                     1},
        ResourceCase{"object without id",
                     R"({"x":1})",
                     200,
                     {"sync_start", "sync_error"},
                     0,
                     "missing id for workspaces",
                     "",
                     0,
                     false},
        ResourceCase{"forbidden",
                     kForbiddenBody,
                     403,
                     {"sync_start", "sync_warning:forbidden"},
                     0,
                     "",
                     "skipped workspaces: forbidden",
                     0,
                     false},
        ResourceCase{"argument missing",
                     "workspace argument is missing",
                     400,
                     {"sync_start", "sync_warning:argument_missing"},
                     0,
                     "",
                     "skipped workspaces: argument_missing",
                     0,
                     false},
        ResourceCase{"server error",
                     "boom",
                     500,
                     {"sync_start", "sync_error"},
                     0,
                     "fetching workspaces: GET /v2/workspaces returned HTTP 500: boom",
                     "",
                     0,
                     false},
        ResourceCase{"dry run", R"({"dry_run": true})", 200, {"sync_start", "sync_dryrun"}, 0, "", "", 0, false}));

// Checks the JSON event lines themselves, not just their names; the rate of 3.14 requests per
// second is written with one decimal as 3.1.
TEST_F(SyncResourceAnswers, EventLinesCarryTheirMembersInOrder) {
  getter_.on("/v2/workspaces", R"([{"id":"w1"}])");
  getter_.rate = 3.14;
  ignoreError(syncResource(vl::Context(), getter_, *store_, "workspaces", "", false, 0, false, nullptr, events()).Err,
              "checked by the lines");
  auto got = lines();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], R"({"event":"sync_start","resource":"workspaces"})");
  EXPECT_EQ(got[1], R"({"event":"sync_progress","resource":"workspaces","fetched":1,"rate_rps":3.1})");
  // duration_ms varies between runs, so only the prefix before it is compared.
  EXPECT_TRUE(got[2].starts_with(R"({"event":"sync_complete","resource":"workspaces","total":1,"duration_ms":)"))
      << got[2];

  // Clears the captured lines so the second run's lines are checked alone.
  lines_.str("");
  getter_.on("/v2/workspaces", std::vector<Result<std::string>>{apiError(403, "<no & access>", "/v2/workspaces")});
  ignoreError(syncResource(vl::Context(), getter_, *store_, "workspaces", "", true, 0, false, nullptr, events()).Warn,
              "checked by the lines");
  EXPECT_EQ(lines().back(), R"({"event":"sync_warning","resource":"workspaces","status":403,"reason":"forbidden",)"
                            R"("message":"\u003cno \u0026 access\u003e"})");
}

// The start line is written before the name is looked up, and an unknown name fails without
// sending any request.
TEST_F(SyncResourceAnswers, UnknownNameFailsAfterItsStartLine) {
  syncResult r = syncResource(vl::Context(), getter_, *store_, "chats", "", false, 0, false, nullptr, events());
  EXPECT_EQ(r.Err.message(), "unknown sync resource \"chats\"");
  EXPECT_EQ(eventNames(), std::vector<std::string>{"sync_start"});
  EXPECT_TRUE(getter_.requests.empty());
}

// The steps run in order over one store, so each run sees the rows and sync time the previous one
// left.
TEST_F(SyncResourceAnswers, ANewRunOverStoredRowsIsReportedAsNotIncremental) {
  struct Step {
    std::string since;
    bool full;
    bool warned;
  } steps[] = {
      {"", false, false},                    // nothing synced yet
      {"", false, true},                     // the last sync time is known and rows exist
      {"", true, false},                     // --full forgets it
      {"2024-01-01T00:00:00Z", true, true},  // an explicit window is always reported
  };
  // The same one-item answer serves every step.
  getter_.on("/v2/workspaces", R"([{"id":"w1"}])");
  for (const Step& step : steps) {
    lines_.str("");
    ignoreError(
        syncResource(vl::Context(), getter_, *store_, "workspaces", step.since, step.full, 0, false, nullptr, events())
            .Err,
        "checked by the lines");
    auto names = eventNames();
    // A step is counted as warned when any event equals "sync_warning:resource_not_incremental".
    bool warned = std::find(names.begin(), names.end(), "sync_warning:resource_not_incremental") != names.end();
    EXPECT_EQ(warned, step.warned) << step.since << " full=" << step.full;
  }
}

// State records three rows from an earlier sync, but the store has none, so the run behaves as a
// first sync and gives no not-incremental warning.
TEST_F(SyncResourceAnswers, ForgetsTheLastSyncWhenTheMirrorLostTheRows) {
  ASSERT_FALSE(store_->SaveSyncState("workspaces", "", 3));
  getter_.on("/v2/workspaces", "[]");
  ignoreError(syncResource(vl::Context(), getter_, *store_, "workspaces", "", false, 0, false, nullptr, events()).Err,
              "checked by the lines");
  EXPECT_EQ(eventNames(), (std::vector<std::string>{"sync_start", "sync_complete"}));
}

// Global parameters override flat ones (a=global), a resource's own entry overrides flat ones
// (b=own), and entries for other resources (agents:c) are not sent.
TEST_F(SyncResourceAnswers, UserParametersLaterKindsWin) {
  auto params = parseSyncUserParams({"a=flat", "b=flat"}, {"workspaces:b=own", "agents:c=other"}, {"a=global"});
  ASSERT_TRUE(params.ok());
  getter_.on("/v2/workspaces", "[]");
  ignoreError(syncResource(vl::Context(), getter_, *store_, "workspaces", "", false, 0, false, &*params, events()).Err,
              "checked by the request");
  EXPECT_EQ(getter_.requests, std::vector<std::string>{"/v2/workspaces?a=global&b=own"});
}

// With events(true), nothing goes to the line stream. The two items lacking a primary key get a
// prose warning, and progress is written after a carriage return so it rewrites the terminal line.
TEST_F(SyncResourceAnswers, HumanFriendlyModeWritesEnglishInsteadOfLines) {
  getter_.on("/v2/workspaces", R"([{"id":"w1"},{"x":1},{"y":2}])");
  ignoreError(
      syncResource(vl::Context(), getter_, *store_, "workspaces", "", false, 0, false, nullptr, events(true)).Err,
      "checked by the text");
  EXPECT_EQ(lines_.str(), "");
  EXPECT_EQ(text_.str(),
            "\nwarning: workspaces had 2 item(s) on this page with no extractable primary key — those rows were "
            "dropped silently. Annotate the spec with x-resource-id to fix.\n\r  workspaces: 1 synced");
}

}  // namespace
}  // namespace vl::commands::sync
