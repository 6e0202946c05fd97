/*
 * Tests how a read chooses between the live API and a local mirror store, and how answers are
 * written through into that mirror. The DataSourceTest fixture points a client at a fake server or
 * at an unused port. It keeps the mirror in a fake home's data directory and captures the hint,
 * process and client warning streams. read() passes the fixture's flags and command to
 * resolveReadWithStrategy. Other tests cover strategy validation, local lookups by path segment
 * and by sync type, parent stamping on write-through, paginated reads, mutation answers, network
 * error classification and the default database path.
 */
#include "cli/data_source.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/root.h"
#include "client/transport.h"
#include "support/fake_env.h"
#include "support/fake_server.h"

namespace vl::cli {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeResponse;
using testsupport::FakeServer;

// Sets only status and body; every other response field stays default-constructed.
FakeResponse jsonAnswer(int status, std::string body) {
  FakeResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// A client aimed at a fake server (or at a port where nothing listens), a
// temporary home whose data directory holds the mirror, and captured streams.
class DataSourceTest : public ::testing::Test {
 protected:
  // Every test starts in auto mode with a 30-minute max age; tests that need another mode set
  // flags.dataSource before reading.
  DataSourceTest() {
    flags.env = env.env();
    flags.dataSource = "auto";
    flags.maxAge = 30min;
  }

  // Each call replaces the held client, so only the one from the latest live() or unreachable()
  // call stays alive. Caching is off so each read reaches the transport. Warnings go to clientErr.
  // The sleeper returns the context's error at once instead of waiting.
  client::Client& clientFor(const std::string& baseURL) {
    auto cfg = std::make_shared<config::Config>();
    cfg->BaseURL = baseURL;
    cfg->VelmoraApiToken = "tok-test-1234";
    cfg->Path = env.home.sub("config.toml");
    cfg->Environment = env.env();
    c = client::New(cfg, 5s, 0);
    c->NoCache = true;
    c->setWarnings(cliutil::WarningWriter([this](std::string_view text) { clientErr << text; }));
    c->setSleeper([](const vl::Context& ctx, client::Duration) { return ctx.err(); });
    return *c;
  }
  client::Client& live() { return clientFor(server.url()); }
  // The port is one FakeServer reports as unused, so the connection is refused and reads take the
  // network-failure path.
  client::Client& unreachable() { return clientFor("http://127.0.0.1:" + std::to_string(FakeServer::unusedPort())); }

  // Derived by the same defaultDBPath the code under test uses, so tests inspect the very file a
  // fallback or write-through opens.
  std::string dbPath() const { return defaultDBPath(env.env(), kProgramName); }
  bool mirrorExists() const { return test::pathExists(dbPath()); }

  // Each call opens its own handle on the mirror at dbPath(); a failed open fails the test and
  // yields nullptr.
  std::unique_ptr<store::Store> mirror() {
    auto s = store::Store::OpenWithContext(vl::Context(), dbPath(), cliutil::WarningWriter());
    EXPECT_TRUE(s.ok()) << s.error().message();
    return s.ok() ? std::move(*s) : nullptr;
  }
  // Asserts that every item was stored, so later expectations start from a known mirror.
  void seed(std::string_view type, const std::vector<std::string>& items) {
    auto s = mirror();
    ASSERT_EQ(s->UpsertBatch(type, items).stored, static_cast<int>(items.size()));
  }
  // A failed listing turns into an empty vector, so a type with nothing stored compares as no
  // rows.
  std::vector<std::string> stored(std::string_view type) {
    auto rows = mirror()->List(type, 0);
    return rows.ok() ? *rows : std::vector<std::string>{};
  }

  // The strategy is fixed to "auto", so the mode comes from flags.dataSource; hints and processErr
  // collect whatever the read prints.
  Result<strategyRead> read(client::Client& client, std::string_view path, bool listMode = false,
                            const client::Params& params = {}) {
    return resolveReadWithStrategy(ctx, client, flags, "auto", command, listMode, path, params, {}, &hints, processErr);
  }

  // Tests set syncType or replace the whole command to exercise the fallback to the type sync
  // stores objects under.
  mirrorRead command{.resourceType = "agent"};
  test::FakeEnv env;
  FakeServer server;
  // Declared after env and server, so the client is destroyed before the server it may be aimed
  // at.
  std::unique_ptr<client::Client> c;
  rootFlags flags;
  vl::Context ctx;
  std::ostringstream hints, processErr, clientErr;
};

TEST_F(DataSourceTest, ValidationOfStrategyAgainstTheFlag) {
  struct Case {
    std::string strategy, dataSource, error;
  };
  // Only a fixed strategy meeting a different explicit flag is refused. Auto on either side
  // passes, and a matching pair such as live with live passes. An empty message means no error.
  const Case cases[] = {
      {"live", "local",
       "no local data source for this command (requested \"local\"); use --data-source live or --data-source auto"},
      {"local", "live",
       "no live equivalent for this command (requested \"live\"); use --data-source local or --data-source auto"},
      {"auto", "local", ""},
      {"auto", "live", ""},
      {"live", "live", ""},
      {"local", "auto", ""},
  };
  for (const Case& k : cases) {
    flags.dataSource = k.dataSource;
    EXPECT_EQ(validateDataSourceStrategy(flags, k.strategy).message(), k.error) << k.strategy << k.dataSource;
  }
}

TEST_F(DataSourceTest, AutoReadsLiveAndWritesThrough) {
  // A successful auto read writes the body through, so afterwards the mirror holds exactly the
  // fetched object.
  server.on("GET", "/v2/agent/abc", jsonAnswer(200, R"({"id":"abc","name":"Ana"})"));
  auto got = read(live(), "/v2/agent/abc");
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(got->body, R"({"id":"abc","name":"Ana"})");
  EXPECT_EQ(got->provenance.Source, "live");
  EXPECT_EQ(got->provenance.Reason, "");
  EXPECT_EQ(stored("agent"), std::vector<std::string>{R"({"id":"abc","name":"Ana"})"});
}

// A 404 means the server was reached, so auto returns the APIError although the mirror holds the
// object, and prints no hint.
TEST_F(DataSourceTest, AutoPassesHTTPErrorsWithoutFallback) {
  seed("agent", {R"({"id":"abc"})"});
  server.on("GET", "/v2/agent/abc", jsonAnswer(404, R"({"message":"nope"})"));
  auto got = read(live(), "/v2/agent/abc");
  ASSERT_FALSE(got.ok());
  ASSERT_NE(got.error().as<client::APIError>(), nullptr);
  EXPECT_EQ(got.error().as<client::APIError>()->StatusCode, 404);
  EXPECT_EQ(hints.str(), "");
}

TEST_F(DataSourceTest, AutoFallsBackToTheMirrorWhenUnreachable) {
  seed("agent", {R"({"id":"abc","name":"Ana"})"});
  auto got = read(unreachable(), "/v2/agent/abc");
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(got->body, R"({"id":"abc","name":"Ana"})");
  EXPECT_EQ(got->provenance.Source, "local");
  EXPECT_EQ(got->provenance.Reason, "api_unreachable");
  EXPECT_EQ(got->provenance.ResourceType, "agent");
  // The seeded type has no saved sync state, so SyncedAt stays unset and the not-synced hint is
  // printed.
  EXPECT_FALSE(got->provenance.SyncedAt);
  EXPECT_EQ(hints.str(),
            "hint: local store has not been synced yet. Run 'velmora-il-cli sync' before trusting local results.\n");
}

// With nothing mirrored, the original network error is kept at the end of a longer message and is
// still classified as a network error. The failed fallback creates no mirror file.
TEST_F(DataSourceTest, AutoUnreachableWithoutMirrorKeepsTheNetworkError) {
  auto got = read(unreachable(), "/v2/agent/abc");
  ASSERT_FALSE(got.ok());
  const std::string& message = got.error().message();
  const std::string prefix =
      "API unreachable and no local data. Run 'velmora-il-cli sync' to enable offline access.\n\nOriginal error: ";
  ASSERT_TRUE(message.starts_with(prefix)) << message;
  EXPECT_NE(message.find("connection refused"), std::string::npos);
  EXPECT_TRUE(isNetworkError(got.error()));
  EXPECT_FALSE(mirrorExists());
}

// In live mode a successful read stores nothing, and a refused connection returns the plain error
// without the offline wording.
TEST_F(DataSourceTest, LiveNeitherFallsBackNorWrites) {
  flags.dataSource = "live";
  server.on("GET", "/v2/agent/abc", jsonAnswer(200, R"({"id":"abc"})"));
  auto got = read(live(), "/v2/agent/abc");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->provenance.Source, "live");
  EXPECT_FALSE(mirrorExists());

  auto down = read(unreachable(), "/v2/agent/abc");
  ASSERT_FALSE(down.ok());
  EXPECT_FALSE(down.error().message().starts_with("API unreachable"));
}

// Local mode with no mirror fails before any request and without creating the file.
TEST_F(DataSourceTest, LocalWithoutMirrorCreatesNothing) {
  flags.dataSource = "local";
  auto got = read(live(), "/v2/agent/abc");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(), "no local data. Run 'velmora-il-cli sync' first");
  EXPECT_FALSE(mirrorExists());
  EXPECT_TRUE(server.requests().empty());
}

// The id is the last non-empty path segment: a trailing slash is ignored, and a nested path such
// as /abc-1/settings looks up "settings".
TEST_F(DataSourceTest, LocalSingleReadUsesTheLastPathSegment) {
  flags.dataSource = "local";
  seed("agent", {R"({"id":"abc-1","n":1})", R"({"id":"settings","n":2})"});
  // Saving a sync state for the type makes SyncedAt set and keeps the not-synced hint from
  // printing.
  ASSERT_FALSE(mirror()->SaveSyncState("agent", "", 2));
  auto got = read(live(), "/v2/agent/abc-1/");
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(got->body, R"({"id":"abc-1","n":1})");
  EXPECT_EQ(got->provenance.Reason, "user_requested");
  EXPECT_TRUE(got->provenance.SyncedAt);
  EXPECT_EQ(hints.str(), "");

  auto sub = read(live(), "/v2/agent/abc-1/settings");
  ASSERT_TRUE(sub.ok());
  EXPECT_EQ(sub->body, R"({"id":"settings","n":2})");

  // The segment is split first and decoded after, so %2F yields the id zz/1 rather than a further
  // segment.
  auto missing = read(live(), "/v2/agent/zz%2F1");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(),
            "resource \"agent\" with ID \"zz/1\" not found in local store. Run 'velmora-il-cli sync' first");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(DataSourceTest, LocalSingleReadFindsIdsThatThePathEscapes) {
  flags.dataSource = "local";
  // A segment is percent-decoded, but a '+' stays a plus and a '%' not followed by two hex digits
  // stays as written, so 50%x finds the id 50%x.
  const std::pair<std::string, std::string> cases[] = {
      {"x y", "/v2/agent/x%20y"},   {"a/b", "/v2/agent/a%2Fb"}, {"é", "/v2/agent/%C3%A9"},
      {"100%", "/v2/agent/100%25"}, {"a+b", "/v2/agent/a+b"},   {"50%x", "/v2/agent/50%x"},
  };
  for (const auto& [id, path] : cases) {
    // Each case seeds another object into the same type, so earlier ids stay stored and the lookup
    // must pick the right one.
    seed("agent", {json::write(json::Value::object({{"id", json::Value::string(id)}}))});
    auto got = read(live(), path);
    ASSERT_TRUE(got.ok()) << path << ": " << got.error().message();
    EXPECT_NE(got->body.find(json::quote(id)), std::string::npos) << path;
  }
}

TEST_F(DataSourceTest, LocalListDropsEmptyObjectsAndWarnsUnfiltered) {
  flags.dataSource = "local";
  {
    auto s = mirror();
    // Rows whose JSON is null, an empty object or an array do not count as listable data, so a
    // listing of only these fails as if empty.
    for (auto [id, json] : {std::pair{"1", "null"}, {"2", "{}"}, {"3", " [] "}}) {
      ASSERT_FALSE(s->Upsert("intentions", id, json));
    }
  }
  auto empty =
      resolveReadWithStrategy(ctx, live(), flags, "auto", {"intentions"}, true, "/v2/x", {}, {}, &hints, processErr);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message(), "no local data for \"intentions\". Run 'velmora-il-cli sync' first");
  EXPECT_EQ(processErr.str(), "");

  // The listed row comes back compacted, with the long integer keeping every digit.
  ASSERT_FALSE(mirror()->Upsert("intentions", "4", "{ \"id\": 4, \"big\": 12345678901234567890123 }"));
  // Unlike the first call, this one passes an endpoint param, and that is when the unfiltered
  // warning appears on processErr.
  auto list = resolveReadWithStrategy(ctx, live(), flags, "auto", {"intentions"}, true, "/v2/x", {{"page", ""}}, {},
                                      &hints, processErr);
  ASSERT_TRUE(list.ok()) << list.error().message();
  EXPECT_EQ(list->body, R"([{"id":4,"big":12345678901234567890123}])");
  EXPECT_EQ(processErr.str(),
            "warning: local data is unfiltered \u2014 endpoint filters are not applied to cached data\n");
}

// A command whose own strategy is local reads the mirror while the flag says auto, reporting
// strategy_local. A live-only command refuses the local flag.
TEST_F(DataSourceTest, StrategyLocalAndLiveOfTheCommand) {
  seed("agent", {R"({"id":"abc"})"});
  auto local = resolveReadWithStrategy(ctx, live(), flags, "local", {"agent"}, false, "/v2/agent/abc", {}, {}, &hints,
                                       processErr);
  ASSERT_TRUE(local.ok());
  EXPECT_EQ(local->provenance.Reason, "strategy_local");

  flags.dataSource = "local";
  auto refused = resolveReadWithStrategy(ctx, live(), flags, "live", {"agent"}, false, "/v2/agent/abc", {}, {}, &hints,
                                         processErr);
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().message().starts_with("no local data source for this command"));
}

TEST_F(DataSourceTest, DryRunWritesNothingAndOpensNoMirror) {
  client::Client& client = live();
  // Dry run is set on both the client and the flags. The read still reports live, yet no mirror
  // file appears.
  client.DryRun = flags.dryRun = true;
  auto got = read(client, "/v2/agent/abc");
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(got->provenance.Source, "live");
  EXPECT_FALSE(mirrorExists());
}

// After the command's own type, a local read looks in the type sync keeps the
// same objects under, where a dependent's storage id names its parent; the hints
// and the provenance speak of the type that answered.
TEST_F(DataSourceTest, LocalReadsFallBackToTheSyncType) {
  flags.dataSource = "local";
  command.syncType = "agents";
  seed("agents", {R"({"id":"a1","workspace_id":"w1"})", R"({"id":"a2","workspace_id":"w2"})"});
  ASSERT_FALSE(mirror()->SaveSyncState("agents", "", 2));
  auto single = read(live(), "/v2/agent/a1");
  ASSERT_TRUE(single.ok()) << single.error().message();
  EXPECT_EQ(single->body, R"({"id":"a1","workspace_id":"w1"})");
  EXPECT_EQ(single->provenance.ResourceType, "agents");
  EXPECT_TRUE(single->provenance.SyncedAt);
  EXPECT_EQ(hints.str(), "");

  // The list path's workspace does not filter the rows: both agents come back, in the order the
  // mirror lists them.
  auto list = read(live(), "/v2/workspace/w1/agents", true);
  ASSERT_TRUE(list.ok()) << list.error().message();
  EXPECT_EQ(list->body, R"([{"id":"a2","workspace_id":"w2"},{"id":"a1","workspace_id":"w1"}])");
  EXPECT_EQ(list->provenance.ResourceType, "agents");

  // What a live read of the command stored answers first, under its own type.
  seed("agent", {R"({"id":"a1","live":true})"});
  auto own = read(live(), "/v2/agent/a1");
  ASSERT_TRUE(own.ok());
  EXPECT_EQ(own->body, R"({"id":"a1","live":true})");
  EXPECT_EQ(own->provenance.ResourceType, "agent");
  // The command's own type has no saved sync state, so SyncedAt is unset even though its sync type
  // was saved.
  EXPECT_FALSE(own->provenance.SyncedAt);

  // Found nowhere: the error names the command's type, the hint the type sync would fill.
  hints.str("");
  ASSERT_FALSE(mirror()->SaveSyncState("agents", "", 0));
  // w1 names a workspace in the stored rows, not an agent, so neither type has a match.
  auto missing = read(live(), "/v2/agent/w1");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(),
            "resource \"agent\" with ID \"w1\" not found in local store. Run 'velmora-il-cli sync' first");
  command = {.resourceType = "messages", .syncType = "chats"};
  // A list command whose own type and sync type both hold nothing fails, naming its own type.
  auto none = read(live(), "/v2/chat/c1/messages", true);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message(), "no local data for \"messages\". Run 'velmora-il-cli sync' first");
  EXPECT_EQ(hints.str(),
            "hint: local store has not been synced yet. Run 'velmora-il-cli sync' before trusting local results.\n");
}

// A read under a parent the path names stores each item under that parent, as
// sync does, where the item lacks the parent column: one row per object, and a
// typed row the typed table accepts.
TEST_F(DataSourceTest, WriteThroughStampsTheParentThePathNames) {
  struct Case {
    std::string item, stored;
  };
  // Stamping adds workspace_id at the front when the key is absent and fills a null in place. A
  // present value stays as received. A camel-case workspaceId is not taken for the column. With
  // the key given twice, only the last occurrence is filled. Number text such as 1.50 is kept as
  // received.
  const Case cases[] = {
      {R"({"id":"c1","name":"x"})", R"({"workspace_id":"w1","id":"c1","name":"x"})"},
      {R"({"id":"c2","workspace_id":null})", R"({"id":"c2","workspace_id":"w1"})"},
      {R"({"id":"c3","workspaceId":"w9"})", R"({"workspace_id":"w1","id":"c3","workspaceId":"w9"})"},
      {R"({"id":"c4","workspace_id":"w1","n":1.50})", R"({"id":"c4","workspace_id":"w1","n":1.50})"},
      {R"({"workspace_id":null,"id":"c5","workspace_id":null})",
       R"({"workspace_id":null,"id":"c5","workspace_id":"w1"})"},
  };
  std::string body = "[";
  for (const Case& k : cases) body += (body.size() > 1 ? "," : "") + k.item;
  // The sync type and parent column come from the type and path template, and the parent id from
  // the template's parameter value.
  mirrorRead chats = mirrorReadOf("chats", "/v2/workspace/{workspaceId}/chats", {{"workspaceId", "w1"}});
  EXPECT_EQ(chats.syncType, "chats");
  EXPECT_EQ(chats.parentColumn, "workspace_id");
  writeThroughCache(ctx, env.env(), chats, body + "]");
  EXPECT_EQ(env.warnings, "");
  for (const Case& k : cases) {
    // The storage id is the item id, a NUL byte and the parent id; c1 is stored as c1, NUL, w1.
    // The length 3 keeps the NUL in the literal.
    const std::string id = std::string(json::parse(k.item)->find("id")->asString()) + std::string("\0w1", 3);
    auto row = mirror()->Get("chats", id);
    ASSERT_TRUE(row.ok()) << k.item;
    EXPECT_EQ(*row, k.stored);
  }
  // The row count equals the case count, so each object produced exactly one row.
  EXPECT_EQ(stored("chats").size(), std::size(cases));

  // A type without a parent column, or a path that names no parent, stores items as received.
  mirrorRead agent = mirrorReadOf("agent", "/v2/agent/{agentId}", {{"agentId", "a1"}});
  EXPECT_EQ(agent.syncType, "agents");
  EXPECT_EQ(agent.parentColumn, "");
  // A template naming no known parent gives no parent column, while a settings path under an agent
  // still yields that agent's id as parentID.
  EXPECT_EQ(mirrorReadOf("settings", "/v2/x/{id}", {{"id", "a1"}}).parentColumn, "");
  EXPECT_EQ(mirrorReadOf("settings", "/v2/agent/{agentId}/settings", {{"agentId", "a1"}}).parentID, "a1");
}

TEST_F(DataSourceTest, PaginatedReadWritesTheMergedItemsThrough) {
  server.on("GET", "/v2/agent/a1/intentions", jsonAnswer(200, R"({"data":[{"id":"i1"},{"id":"i2"}],"total":2})"));
  // With All set, the read merges the data arrays of every page into one plain list. The progress
  // event with total and page count goes to processErr.
  paginationSpec spec{.Path = "/v2/agent/a1/intentions",
                      .All = true,
                      .CursorParam = "page",
                      .Kind = "page",
                      .LimitParam = "pageSize",
                      .Stderr = &hints};
  auto got = resolvePaginatedReadWithStrategy(ctx, live(), flags, "auto", {"intentions"},
                                              {{"page", ""}, {"pageSize", "0"}}, spec, processErr);
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(got->body, R"([{"id":"i1"},{"id":"i2"}])");
  EXPECT_EQ(stored("intentions").size(), 2u);
  EXPECT_NE(processErr.str().find("{\"event\":\"complete\",\"total\":2,\"pages\":1}"), std::string::npos);
  ASSERT_EQ(server.requests().size(), 1u);
  // The empty page param is not sent on the first request.
  EXPECT_EQ(server.requests()[0].target.find("page"), std::string::npos);

  // Offline, the same command answers from what was written through, as a list.
  spec.All = false;
  auto offline = resolvePaginatedReadWithStrategy(ctx, unreachable(), flags, "auto", {"intentions"}, {{"page", ""}},
                                                  spec, processErr);
  ASSERT_TRUE(offline.ok()) << offline.error().message();
  EXPECT_EQ(offline->provenance.Reason, "api_unreachable");
  EXPECT_NE(hints.str().find("has not been synced yet"), std::string::npos);
}

TEST_F(DataSourceTest, WriteThroughOfReadAnswers) {
  struct Case {
    std::string body;
    size_t rows;
  };
  // Lists come from a top-level array, a single array member such as data or agents, or
  // data.items. The object with data, note and id is stored whole, as is the one with agents,
  // teams and id. The one with result.rows and an id stores nothing. Null, a scalar and unparsable
  // text store nothing.
  const Case cases[] = {
      {R"([{"id":"a"},{"id":"b"}])", 2},
      {R"({"data":[{"id":"a"}],"total":1})", 1},
      {R"({"agents":[{"id":"a"},{"id":"b"}],"total":2})", 2},
      {R"({"data":{"items":[{"id":"a"},{"id":"b"},{"id":"c"}]}})", 3},
      {R"({"data":[],"total":0})", 0},
      {R"({"id":"a","name":"x"})", 1},
      {R"({"data":[],"note":"x","id":"a"})", 1},
      {R"({"agents":[{"id":"a"}],"teams":[{"id":"b"}],"id":"w"})", 1},
      {R"({"result":{"rows":[]},"id":"w"})", 0},
      {R"([])", 0},
      {"null", 0},
      {"42", 0},
      {"not json", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.body);
    // Each case writes under its own type, t0, t1 and so on, named by its index, so counts do not
    // mix.
    std::string type = "t" + std::to_string(&k - cases);
    writeThroughCache(ctx, env.env(), {type}, k.body);
    EXPECT_EQ(stored(type).size(), k.rows);
  }
  EXPECT_EQ(stored("t6"), std::vector<std::string>{R"({"data":[],"note":"x","id":"a"})"});
}

TEST_F(DataSourceTest, WriteThroughOfMutationAnswers) {
  struct Case {
    std::string body, path;
    std::vector<std::string> rows;
  };
  // A failed status stores nothing, and status and data keys match in either case. The synthetic
  // verify marker stores nothing. data wins over result, and items without an id are skipped. A
  // path, with or without a $. prefix and dotted for nesting, picks the array; a path naming
  // nothing stores nothing.
  const Case cases[] = {
      {R"({"status":"ok","data":{"id":"in","n":1}})", "", {R"({"id":"in","n":1})"}},
      {R"({"Status":"Success","Data":[{"id":"a"},{"x":1}]})", "", {R"({"id":"a"})"}},
      {R"({"status":"failed","data":{"id":"in"}})", "", {}},
      {R"({"id":"v","__il_verify_synthetic__":true})", "", {}},
      {R"({"data":{"id":"d"}})", "", {R"({"id":"d"})"}},
      {R"({"result":{"id":"d"},"data":[{"id":"e"}]})", "", {R"({"id":"e"})"}},
      {R"({"ok":true,"data":[{"id":"e"}]})", "", {R"({"id":"e"})"}},
      {R"({"ok":true,"data":[{"id":"e"}]})", "missing", {}},
      {R"({"actions":[{"id":"a1"},{"name":""}]})", "actions", {R"({"id":"a1"})"}},
      {R"({"actions":[{"id":"a1"}]})", "$.actions", {R"({"id":"a1"})"}},
      {R"({"outer":{"customFieldValues":[{"id":"c1"}]}})", "outer.customFieldValues", {R"({"id":"c1"})"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.body);
    std::string type = "m" + std::to_string(&k - cases);
    writeMutationResponseToStore(ctx, env.env(), {type}, k.body, k.path);
    EXPECT_EQ(stored(type), k.rows);
  }
}

TEST_F(DataSourceTest, MutationWithoutEntitiesOpensNothing) {
  // None of these bodies yields a storable entity, whether plain message, blank text or items
  // without an id, so the mirror file is never created.
  writeMutationResponseToStore(ctx, env.env(), {"agent"}, R"({"message":"done"})", "");
  writeMutationResponseToStore(ctx, env.env(), {"agent"}, "  ", "");
  writeMutationResponseToStore(ctx, env.env(), {"agent"}, R"([{"name":""}])", "");
  EXPECT_FALSE(mirrorExists());
}

// A typed transport detail decides: refused and TLS handshake timeout count, even wrapped in
// context. An Other transport and any APIError do not, whatever their text says. Only an untyped
// error is judged by its words.
TEST(IsNetworkErrorTest, TransportFailuresAndTheirWords) {
  auto transport = [](client::TransportKind kind) {
    auto detail = std::make_shared<client::TransportError>();
    detail->kind = kind;
    return Error::withDetail("dial tcp 10.0.0.1:443: something", detail);
  };
  auto apiError = [](int status, std::string body) {
    auto detail = std::make_shared<client::APIError>();
    detail->Method = "GET";
    detail->Path = "/v2/x";
    detail->StatusCode = status;
    detail->Body = std::move(body);
    return Error::withDetail(detail->message(), detail);
  };
  // An empty Error is not a network error.
  EXPECT_FALSE(isNetworkError(Error()));
  EXPECT_TRUE(isNetworkError(Error::context("GET /v2/x", transport(client::TransportKind::Refused))));
  EXPECT_TRUE(isNetworkError(transport(client::TransportKind::TLSHandshakeTimeout)));
  EXPECT_FALSE(isNetworkError(transport(client::TransportKind::Other)));
  // An answer, whatever its body says, came over a working network; so did a failure the client typed otherwise.
  EXPECT_FALSE(isNetworkError(apiError(502, "upstream: connection refused")));
  EXPECT_FALSE(
      isNetworkError(Error::context("GET /v2/x: connection refused", transport(client::TransportKind::Other))));
  EXPECT_FALSE(isNetworkError(apiError(500, "internal")));
  EXPECT_FALSE(isNetworkError(apiError(404, "not found")));
  for (std::string words :
       {"connection refused", "no such host", "network is unreachable", "i/o timeout", "TLS handshake timeout"}) {
    EXPECT_TRUE(isNetworkError(Error::make("Get x: " + words))) << words;
  }
  // A deadline error is not counted as a network failure.
  EXPECT_FALSE(isNetworkError(vl::ErrDeadlineExceeded()));
}

TEST(DefaultDBPathTest, DataDirectoryElseRelative) {
  // The data-directory variable wins. Otherwise the file goes under the home's .local/share
  // directory. With every variable cleared, even the home one, it falls back to a bare data.db.
  test::FakeEnv env;
  EXPECT_EQ(defaultDBPath(env.env(), kProgramName), env.home.path() + "/.local/share/velmora-il-cli/data.db");
  env.vars["VELMORA_DATA_DIR"] = env.home.sub("mirror");
  EXPECT_EQ(defaultDBPath(env.env(), kProgramName), env.home.path() + "/mirror/data.db");
  env.vars.clear();
  EXPECT_EQ(defaultDBPath(env.env(), kProgramName), "data.db");
}

}  // namespace
}  // namespace vl::cli
