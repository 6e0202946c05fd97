// The dependent pass: parents from the mirror, the page loop of each parent and
// where it stops, the stamp on every item, failures per parent and the result.
#include <gtest/gtest.h>

#include "commands/sync/sync_dependents.h"

#include <set>

#include <fmt/core.h>

#include "cli/mirror_read.h"

#include "commands/sync/sync_fixture.h"
#include "commands/sync/sync_items.h"
#include "commands/sync/sync_user_params.h"

namespace vl::commands::sync {
namespace {

using testing::apiError;

// A page of `n` objects with ids from `first`, and optional extra members.
std::string page(int first, int n, const std::string& extra = "") {
  // Ids run from first to first+n-1; page(100, 2) gives {"data":[{"id":"m100"},{"id":"m101"}]}.
  std::string items;
  for (int i = first; i < first + n; ++i) items += fmt::format("{}{{\"id\":\"m{}\"}}", items.empty() ? "" : ",", i);
  // The extra members follow the array after a comma only when given, so page(0, 0) is
  // {"data":[]}.
  return "{\"data\":[" + items + "]" + (extra.empty() ? "" : "," + extra) + "}";
}

// An unknown name records a test failure and returns a default-constructed def, so the calling
// test still runs to its checks.
dependentResourceDef defNamed(const std::string& name) {
  for (const dependentResourceDef& d : dependentResourceDefs()) {
    if (d.Name == name) return d;
  }
  ADD_FAILURE() << "no dependent " << name;
  return {};
}

// Adds to SyncFixture a way to seed parents, a runner for one dependent and a pause hook that
// counts calls instead of sleeping.
class DependentFixture : public testing::SyncFixture {
 protected:
  void storeParents(std::string_view type, const std::vector<std::string>& items) {
    auto batch = store_->UpsertBatch(type, items);
    // ASSERT in a void helper returns from this helper only; the calling test goes on after a
    // failed upsert.
    ASSERT_FALSE(batch.error) << batch.error.message();
  }

  syncResult runOne(const std::string& name, int64_t pageLimit = 0, bool latestOnly = false,
                    const syncUserParams* params = nullptr, std::string_view since = "", bool human = false) {
    // Each call builds a fresh syncEvents through events(human), replacing the previous one, and
    // hands over the fixture's scripted getter, mirror and counting pause.
    return syncDependentResource(vl::Context(), getter_, *store_, since, false, pageLimit, defNamed(name), latestOnly,
                                 params, events(human), pause_);
  }

  // Compared against the number of parents a run fetched: one per parent in the paging cases, none
  // in the dry run.
  int pauses_ = 0;
  // Every pause must ask for kParentPause; recording it rather than waiting keeps the runs
  // instant.
  syncPause pause_ = [this](const vl::Context&, std::chrono::milliseconds d) {
    EXPECT_EQ(d, kParentPause);
    ++pauses_;
  };
};

// One chat's messages, page after page.
struct PagingCase {
  std::string label;
  // Each pair goes to getter_.on, so its first item may be a full request line or a bare path that
  // answers any query.
  std::vector<std::pair<std::string, std::string>> answers;  // request line -> body
  int64_t pageLimit = 0;
  bool latestOnly = false;
  // Expected requests after the first one; the first is always kFirst and is prepended by the
  // test.
  std::vector<std::string> requests;  // after the first, which has no page
  // In eventNames() form, "event" or "event:reason".
  std::vector<std::string> events;
  // The Count the run's result must report.
  int64_t count = 0;
};

// Lets gtest print a case by its label in failure output.
void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.label; }

class DependentPaging : public DependentFixture, public ::testing::WithParamInterface<PagingCase> {};

// The query separator is already on, so at() only appends the query.
constexpr std::string_view kMessages = "/v2/chat/c1/messages?";

std::string at(std::string_view query) { return std::string(kMessages) + std::string(query); }

// One chat c1 is the only parent, so every request is for its messages and exactly one pause is
// expected.
TEST_P(DependentPaging, FollowsAndStopsAsTheAnswersSay) {
  const PagingCase& c = GetParam();
  storeParents("chats", {R"({"id":"c1","workspace_id":"w1"})"});
  for (const auto& [line, body] : c.answers) getter_.on(line, body);
  syncResult r = runOne("chat_messages", c.pageLimit, c.latestOnly);
  std::vector<std::string> expected{at("pageSize=100")};
  expected.insert(expected.end(), c.requests.begin(), c.requests.end());
  EXPECT_EQ(getter_.requests, expected);
  EXPECT_EQ(eventNames(), c.events);
  EXPECT_FALSE(r.Err) << r.Err.message();
  EXPECT_EQ(r.Count, c.count);
  EXPECT_EQ(pauses_, 1);
}

// The first request of every case: page size 100 and no page parameter.
const std::string kFirst = at("pageSize=100");

// Full pages of 100, 100 and 1 step page=2 and page=3 for a count of 201. A "+5" cursor is sent as
// given, and the full page after it counts on to page=6. A page limit of 2 stops after the second
// page with max_pages_cap_hit even when that page is short (105). Latest-only with limit 1 stops
// silently. A repeated or cycling cursor ends with stuck_pagination, and so do fresh cursors whose
// items are all stored already. So does a bare-path answer that returns the same items for page 2.
INSTANTIATE_TEST_SUITE_P(
    Loops, DependentPaging,
    ::testing::Values(
        PagingCase{"full pages step the page number until a short one",
                   {{kFirst, page(0, 100)},
                    {at("page=2&pageSize=100"), page(100, 100)},
                    {at("page=3&pageSize=100"), page(200, 1)}},
                   0,
                   false,
                   {at("page=2&pageSize=100"), at("page=3&pageSize=100")},
                   {},
                   201},
        PagingCase{"an explicit end stops a full page",
                   {{kFirst, page(0, 100, R"("has_more":false)")}},
                   0,
                   false,
                   {},
                   {},
                   100},
        PagingCase{"an explicit cursor is followed whatever the page holds",
                   {{kFirst, page(0, 2, R"("next_cursor":"k2")")}, {at("page=k2&pageSize=100"), page(2, 1)}},
                   0,
                   false,
                   {at("page=k2&pageSize=100")},
                   {},
                   3},
        PagingCase{"an explicit more without cursor takes the next page number",
                   {{kFirst, page(0, 3, R"("hasMore":true)")}, {at("page=2&pageSize=100"), page(3, 3)}},
                   0,
                   false,
                   {at("page=2&pageSize=100")},
                   {},
                   6},
        PagingCase{"a full page counts on from a signed page number",
                   {{kFirst, page(0, 1, R"("next_cursor":"+5")")},
                    {at("page=+5&pageSize=100"), page(1, 100)},
                    {at("page=6&pageSize=100"), page(101, 1)}},
                   0,
                   false,
                   {at("page=+5&pageSize=100"), at("page=6&pageSize=100")},
                   {},
                   102},
        PagingCase{"an empty page ends the parent",
                   {{kFirst, page(0, 100)}, {at("page=2&pageSize=100"), R"({"data":[]})"}},
                   0,
                   false,
                   {at("page=2&pageSize=100")},
                   {},
                   100},
        PagingCase{"the page limit ends a parent with more pages",
                   {{kFirst, page(0, 100)}, {at("page=2&pageSize=100"), page(100, 100)}},
                   2,
                   false,
                   {at("page=2&pageSize=100")},
                   {"sync_warning:max_pages_cap_hit"},
                   200},
        PagingCase{"the page limit fires on a short last page too",
                   {{kFirst, page(0, 100)}, {at("page=2&pageSize=100"), page(100, 5)}},
                   2,
                   false,
                   {at("page=2&pageSize=100")},
                   {"sync_warning:max_pages_cap_hit"},
                   105},
        PagingCase{
            "latest-only takes the first page without a warning", {{kFirst, page(0, 100)}}, 1, true, {}, {}, 100},
        PagingCase{"a cursor that repeats is stuck",
                   {{kFirst, page(0, 2, R"("next_cursor":"same")")},
                    {at("page=same&pageSize=100"), page(2, 2, R"("next_cursor":"same")")}},
                   0,
                   false,
                   {at("page=same&pageSize=100")},
                   {"sync_warning:stuck_pagination"},
                   4},
        PagingCase{"cursors that cycle are stuck",
                   {{kFirst, page(0, 1, R"("next_cursor":"a")")},
                    {at("page=a&pageSize=100"), page(1, 1, R"("next_cursor":"b")")},
                    {at("page=b&pageSize=100"), page(2, 1, R"("next_cursor":"a")")}},
                   0,
                   false,
                   {at("page=a&pageSize=100"), at("page=b&pageSize=100")},
                   {"sync_warning:stuck_pagination"},
                   3},
        PagingCase{"fresh cursors that bring back only stored items are stuck",
                   {{kFirst, page(0, 2, R"("next_cursor":"k1")")},
                    {at("page=k1&pageSize=100"), page(1, 2, R"("next_cursor":"k2")")},
                    {at("page=k2&pageSize=100"), page(0, 2, R"("next_cursor":"k3")")}},
                   0,
                   false,
                   {at("page=k1&pageSize=100"), at("page=k2&pageSize=100")},
                   {"sync_warning:stuck_pagination"},
                   4},
        PagingCase{"a service that ignores the page number is stuck on the repeat",
                   {{"/v2/chat/c1/messages", page(0, 100)}},
                   0,
                   false,
                   {at("page=2&pageSize=100")},
                   {"sync_warning:stuck_pagination"},
                   100},
        PagingCase{
            "a body that is not JSON", {{kFirst, "<html>"}}, 0, false, {}, {"sync_anomaly:non_json_200_body"}, 0},
        PagingCase{"a single object is not stored", {{kFirst, R"({"id":"x"})"}}, 0, false, {}, {}, 0}));

// The answer {"dry_run": true} to w1's request leaves w2 unrequested, emits only sync_dryrun,
// takes no pause, counts nothing and leaves lastSynced unset.
TEST_F(DependentFixture, DryRunShowsOneRequestAndWritesNothing) {
  storeParents("workspaces", {R"({"id":"w1"})", R"({"id":"w2"})"});
  getter_.on("/v2/workspace/w1/agents", R"({"dry_run": true})");
  syncResult r = runOne("agents");
  EXPECT_FALSE(r.Err || r.Warn || r.Skipped);
  EXPECT_EQ(r.Count, 0);
  EXPECT_EQ(getter_.requests, std::vector<std::string>{"/v2/workspace/w1/agents?pageSize=100"});
  EXPECT_EQ(eventNames(), std::vector<std::string>{"sync_dryrun"});
  EXPECT_EQ(pauses_, 0);
  EXPECT_FALSE(store_->GetSyncState("agents")->lastSynced.has_value());
}

TEST_F(DependentFixture, ParentsAreAPIIdsReadOnceEach) {
  // The same agent under two workspaces is one parent, known by its API id.
  storeParents("agents", {R"({"id":"a1","workspace_id":"w1"})", R"({"id":"a1","workspace_id":"w2"})",
                          R"({"id":"a2","workspace_id":"w1"})"});
  // The same a1 stored under w1 and w2 yields one row, and rows keep first-seen order: a1 then a2.
  auto rows = dependentParentRows(*store_, "agents", defNamed("intentions").PathParams);
  ASSERT_TRUE(rows.ok());
  std::vector<std::string> ids;
  // row.at("id") is each parent's API id.
  for (const parentRow& row : *rows) ids.push_back(row.at("id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"a1", "a2"}));

  // Custom fields hang under a workspace's workspace_id, else its id.
  storeParents("workspaces",
               {R"({"id":"w1","workspace_id":"ws-9"})", R"({"id":"w2"})", R"({"id":"w3","workspace_id":"ws-9"})"});
  auto fieldRows = dependentParentRows(*store_, "workspaces", defNamed("custom_field").PathParams);
  ASSERT_TRUE(fieldRows.ok());
  // For custom_field, id and workspace_id both carry the workspace's workspace_id when it has one,
  // else its id. w1 and w3 share ws-9 and so yield one row, and w2 falls back to its own id.
  std::vector<parentRow> expected{{{"id", "ws-9"}, {"workspace_id", "ws-9"}}, {{"id", "w2"}, {"workspace_id", "w2"}}};
  EXPECT_EQ(*fieldRows, expected);
}

TEST_F(DependentFixture, AStoredAnswerThatIsNoRecordIsNoParent) {
  // An empty body or a bare text answering workspaces is kept as one row named
  // after the resource; the workspaces stored beside it stay the only parents.
  for (std::string stray : {"", R"("just text")"}) {
    // The mirror is not reset between the two strays, so the second pass also runs over the rows
    // the first one left.
    SCOPED_TRACE(stray);
    storeParents("workspaces", {R"({"id":"w1","workspace_id":"ws-9"})", R"({"id":"w2"})"});
    // The stray is upserted as a single object under workspaces, next to the w1 and w2 rows stored
    // just before.
    ASSERT_FALSE(upsertSingleObject(*store_, "workspaces", stray));
    // agents takes the raw ids and custom_field takes the workspace_id fallback; the stray row
    // shows up in neither list.
    const std::pair<std::string, std::vector<std::string>> expected[] = {{"agents", {"w1", "w2"}},
                                                                         {"custom_field", {"ws-9", "w2"}}};
    for (const auto& [dependent, parents] : expected) {
      auto rows = dependentParentRows(*store_, "workspaces", defNamed(dependent).PathParams);
      ASSERT_TRUE(rows.ok()) << dependent << ": " << rows.error().message();
      std::vector<std::string> ids;
      for (const parentRow& row : *rows) ids.push_back(row.at("id"));
      EXPECT_EQ(ids, parents) << dependent;
    }
  }
}

TEST_F(DependentFixture, StampsEveryItemWithItsParent) {
  struct Case {
    std::string dependent, item, stamped;
  } cases[] = {
      // parent_id is always the parent's; the store's parent column is added when missing or null.
      {"chats", R"({"id":"c1","parent_id":"other","n":1.50})",
       R"({"id":"c1","n":1.50,"parent_id":"w1","workspace_id":"w1","workspaces_id":"w1"})"},
      {"chats", R"({ "workspaces_id": "keep", "workspace_id": null, "id": "c1" })",
       R"({"id":"c1","parent_id":"w1","workspace_id":"w1","workspaces_id":"keep"})"},
      {"agent_search", R"({"id":"s","agent_id":"a9","t":"<b>\u00e9"})",
       R"({"agent_id":"a9","agents_id":"w1","id":"s","parent_id":"w1","t":"\u003cb\u003e\u00e9"})"},
      // A path field other than id is added from the parent row.
      {"custom_field", R"({"id":"f"})", R"({"id":"f","parent_id":"w1","workspace_id":"w1","workspaces_id":"w1"})"},
      {"chats", "[1,2]", "[1,2]"},
      {"chats", "null", "null"},
  };
  for (const Case& c : cases) {
    // The same row serves every case; the last argument is the id stamped into parent_id.
    parentRow row{{"id", "w1"}, {"workspace_id", "w1"}};
    EXPECT_EQ(stampParent(c.item, defNamed(c.dependent), row, "w1"), c.stamped) << c.item;
  }
}

// A bare JSON array is accepted as the page, and the typed chats table gets workspace_id and
// parent_id from the stamp, read back as "w1/w1".
TEST_F(DependentFixture, StampedItemsReachTheTypedTable) {
  storeParents("workspaces", {R"({"id":"w1"})"});
  getter_.on("/v2/workspace/w1/chats", R"([{"id":"c1"}])");
  syncResult r = runOne("chats");
  EXPECT_EQ(r.Count, 1);
  EXPECT_EQ(column("SELECT workspace_id || '/' || parent_id FROM chats"), std::vector<std::string>{"w1/w1"});
}

// The table of the reads whose objects sync fetches names every dependent at the
// path sync pages it, and nothing that sync does not keep.
TEST(SyncedReads, NameWhatSyncStores) {
  // Returns "" when no synced read has that template, so a dependent missing from the table fails
  // with an empty name.
  auto syncTypeAt = [](std::string_view path) -> std::string {
    for (const cli::syncedRead& r : cli::syncedReads()) {
      if (r.pathTemplate == path) return std::string(r.syncType);
    }
    return "";
  };
  // workspaces is seeded as the top-level resource; every dependent is added as it is checked.
  std::set<std::string> stored{"workspaces"};
  for (const dependentResourceDef& d : dependentResourceDefs()) {
    EXPECT_EQ(syncTypeAt(d.PathTemplate), d.Name) << d.PathTemplate;
    stored.insert(d.Name);
  }
  EXPECT_EQ(syncTypeAt("/v2/workspaces"), "workspaces");
  // The reverse direction: every synced read must name a type that sync stores.
  for (const cli::syncedRead& r : cli::syncedReads())
    EXPECT_TRUE(stored.count(std::string(r.syncType))) << r.pathTemplate;
}

// A 200 answers one agent, a 403 has the body "no", and a 500 has "boom". A denial warns for its
// parent only. When every parent is denied, Warn says so with the count. A 500 makes Err report
// failed parents out of all and the first failure, with Count 0 even though w2's agent was fetched
// in "one failed". lastSynced is set in every case.
TEST_F(DependentFixture, EachParentFailsOrIsDeniedOnItsOwn) {
  struct Case {
    std::string label;
    std::vector<int> statuses;  // per workspace; 200 answers one agent
    std::vector<std::string> events;
    std::string err, warn;
    int64_t count;
  } cases[] = {
      {"all fine", {200, 200}, {}, "", "", 2},
      {"one denied", {403, 200}, {"sync_warning:forbidden"}, "", "", 1},
      {"all denied",
       {403, 403},
       {"sync_warning:forbidden", "sync_warning:forbidden"},
       "",
       "skipped agents: forbidden on all 2 parents",
       0},
      {"one failed",
       {500, 200},
       {"sync_error"},
       "1 of 2 parents failed; first, parent w1: GET /v2/workspace/w1/agents returned HTTP 500: boom",
       "",
       0},
      {"denied and failed",
       {403, 500},
       {"sync_warning:forbidden", "sync_error"},
       "1 of 2 parents failed; first, parent w2: GET /v2/workspace/w2/agents returned HTTP 500: boom",
       "",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Clears the script and the request log; the mirror is not reset, so w1 and w2 are simply
    // upserted again.
    getter_ = {};
    storeParents("workspaces", {R"({"id":"w1"})", R"({"id":"w2"})"});
    for (size_t i = 0; i < c.statuses.size(); ++i) {
      std::string w = "w" + std::to_string(i + 1), path = "/v2/workspace/" + w + "/agents";
      // Scripting by bare path lets the request, which carries pageSize=100, still find this
      // answer.
      getter_.on(path, std::vector<Result<std::string>>{
                           c.statuses[i] == 200 ? Result<std::string>("[{\"id\":\"a-" + w + "\"}]")
                                                : apiError(c.statuses[i], c.statuses[i] == 500 ? "boom" : "no", path)});
    }
    // Cleared per case so eventNames() sees only this case; the last case's lines stay for the
    // check after the loop.
    lines_.str("");
    syncResult r = runOne("agents");
    EXPECT_EQ(eventNames(), c.events);
    EXPECT_EQ(r.Err.message(), c.err);
    EXPECT_EQ(r.Warn.message(), c.warn);
    EXPECT_EQ(r.Count, c.count);
    EXPECT_TRUE(store_->GetSyncState("agents")->lastSynced.has_value());
  }
  // In the last case the failure of w2 is written with a parent member naming it.
  EXPECT_TRUE(lines_.str().find(R"("parent":"w2")") != std::string::npos);
}

// c1 yields two items of which one has an id, and c2 yields none with an id. The run still reports
// a single primary_key_unresolved, for c1 with consumed 2 and stored 1. Count 1 is m1, and two
// parents make two pauses.
TEST_F(DependentFixture, IdAnomaliesAreReportedOncePerResource) {
  storeParents("chats", {R"({"id":"c1","workspace_id":"w"})", R"({"id":"c2","workspace_id":"w"})"});
  getter_.on("/v2/chat/c1/messages", R"([{"text":"no id"},{"id":"m1"}])");
  getter_.on("/v2/chat/c2/messages", R"([{"text":"no id either"}])");
  syncResult r = runOne("chat_messages");
  EXPECT_EQ(eventNames(), std::vector<std::string>{"sync_anomaly:primary_key_unresolved"});
  EXPECT_EQ(lines()[0],
            R"({"event":"sync_anomaly","resource":"chat_messages","parent":"c1","consumed":2,"stored":1,"count":1,)"
            R"("reason":"primary_key_unresolved"})");
  EXPECT_EQ(r.Count, 1);
  EXPECT_EQ(pauses_, 2);
}

TEST_F(DependentFixture, NothingStoredOfScalarItemsIsReportedTwice) {
  storeParents("chats", {R"({"id":"c1","workspace_id":"w"})"});
  getter_.on("/v2/chat/c1/messages", "[1,2]");
  // The scalars 1 and 2 carry no id, so both anomalies follow in this order; the returned error is
  // dropped because the events are the check.
  ignoreError(runOne("chat_messages").Err, "checked by the events");
  EXPECT_EQ(eventNames(), (std::vector<std::string>{"sync_anomaly:all_items_failed_id_extraction",
                                                    "sync_anomaly:stored_count_zero_after_extraction"}));
}

// With no workspaces stored, agents is skipped with no request, no event line, no Err or Warn, and
// lastSynced stays unset.
TEST_F(DependentFixture, AnEmptyParentTableSkipsTheDependentSilently) {
  syncResult r = runOne("agents");
  EXPECT_TRUE(r.Skipped);
  EXPECT_FALSE(r.Err || r.Warn);
  EXPECT_TRUE(lines().empty());
  EXPECT_TRUE(getter_.requests.empty());
  EXPECT_FALSE(store_->GetSyncState("agents")->lastSynced.has_value());

  // The human-friendly run writes the skip as one text line naming the empty parent table.
  EXPECT_TRUE(runOne("agents", 0, false, nullptr, "", true).Skipped);
  EXPECT_EQ(text_.str(), "  agents: skipping (parent table workspaces is empty, sync it first)\n");
}

TEST_F(DependentFixture, OnlyGlobalAndOwnParametersReachDependentRequests) {
  storeParents("workspaces", {R"({"id":"w 1/x"})"});
  // Of these, only g=3 and channels:pageSize=5 reach the channels request; flat=1 and agents:own=2
  // do not.
  auto params = parseSyncUserParams({"flat=1"}, {"channels:pageSize=5", "agents:own=2"}, {"g=3"});
  ASSERT_TRUE(params.ok());
  // The parent id is escaped as one path segment: the space becomes %20 and the slash becomes %2F.
  getter_.on("/v2/workspace/w%201%2Fx/channels", "[]");
  ignoreError(runOne("channels", 0, false, &*params).Err, "checked by the request");
  // pageSize=5 replaces the default 100, and the query keys come out sorted with g first.
  EXPECT_EQ(getter_.requests, std::vector<std::string>{"/v2/workspace/w%201%2Fx/channels?g=3&pageSize=5"});
}

// ".." as a parent id is refused before any request is made, giving one sync_error event and an
// Err.
TEST_F(DependentFixture, AParentIdThatStepsOutOfItsSegmentIsRefused) {
  storeParents("workspaces", {R"({"id":".."})"});
  syncResult r = runOne("agents");
  EXPECT_TRUE(getter_.requests.empty());
  EXPECT_EQ(eventNames(), std::vector<std::string>{"sync_error"});
  EXPECT_TRUE(r.Err);
}

TEST_F(DependentFixture, HumanFriendlyLinesNameTheParent) {
  storeParents("workspaces", {R"({"id":"w1"})"});
  getter_.on("/v2/workspace/w1/interactions", std::vector<Result<std::string>>{apiError(500, "boom", "/p")});
  ignoreError(runOne("interactions", 0, false, nullptr, "2024-01-01T00:00:00Z", true).Err, "checked by the text");
  EXPECT_EQ(lines_.str(), "");
  // Nothing goes to the event lines. The text carries the parent count, a note that the since
  // value is ignored, and a progress line that begins with a carriage return so it overwrites
  // itself. The error then starts on a fresh line, and a final newline ends the progress line.
  EXPECT_EQ(text_.str(),
            "  interactions: syncing for 1 workspaces parents\n"
            "  interactions: incremental sync ignored (endpoint declares no temporal filter; falling back to full "
            "pagination)\n"
            "\r  interactions: syncing for workspaces (1/1 parents)"
            "\n  interactions: error for parent w1: GET /p returned HTTP 500: boom\n"
            "\n");
}

// An empty list runs all nine dependents: the workspace ones first, then those under agents and
// chats. Listing workspaces runs only its six direct dependents. Listing agents or chats runs it
// and its own dependents. Unknown names are ignored.
TEST_F(DependentFixture, ResourcesSelectTheirDependents) {
  struct Case {
    std::vector<std::string> listed, ran;
  } cases[] = {
      {{},
       {"agents", "channels", "chats", "custom_field", "interactions", "workspace_search", "agent_search",
        "chat_messages", "intentions"}},
      {{"workspaces"}, {"agents", "channels", "chats", "custom_field", "interactions", "workspace_search"}},
      {{"agents"}, {"agents", "agent_search", "intentions"}},
      {{"chats"}, {"chats", "chat_messages"}},
      {{"intentions", "unknown"}, {"intentions"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> ran;
    // The mirror holds no parents, so each dependent is skipped; a skipped result still names its
    // resource.
    for (const syncResult& r : syncDependentResources(vl::Context(), getter_, *store_, "", false, 0, false, c.listed,
                                                      nullptr, events(), pause_)) {
      ran.push_back(r.Resource);
    }
    EXPECT_EQ(ran, c.ran);
  }
}

}  // namespace
}  // namespace vl::commands::sync
