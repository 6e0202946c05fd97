// One small world synced from a fake service, then read the ways a user reads it:
// every read command finds offline what sync stored, live reads of the same lists
// leave the mirror as sync left it, and the offline readers count each object once.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <tuple>

#include "cli/mirror_read.h"
#include "e2e/agent_fixture.h"
#include "json/json.h"
#include "store/store_test_util.h"

namespace vl {
namespace {

using test::AgentService;
using test::answer;
using test::joinArgs;
using test::RunResult;

// Two workspaces with their agents, channels, chats, custom fields, interactions
// and searches, the agents' searches and intentions, and the chats' messages.
const std::map<std::string, std::string> kServed = {
    {"/v2/workspaces", R"({"data":[{"id":"w1","name":"Main"},{"id":"w2","name":"Side"}]})"},
    {"/v2/workspace/w1/agents", R"([{"id":"a1","name":"Refund helper"}])"},
    {"/v2/workspace/w2/agents", R"([{"id":"a2","name":"Greeter"}])"},
    {"/v2/workspace/w1/channels", R"([{"id":"ch1","agentId":"a1","type":"WHATSAPP"}])"},
    {"/v2/workspace/w1/chats", R"([{"id":"c1","agentId":"a1","humanTalk":true,"finished":false,"name":"Ana"},)"
                               R"({"id":"c2","agentId":"a1","humanTalk":false}])"},
    {"/v2/workspace/w2/chats", R"({"data":[{"id":"c3","agentId":"a2","humanTalk":true,"finished":true}]})"},
    {"/v2/custom-field/workspace/w1", R"([{"id":"f1","name":"order number"}])"},
    {"/v2/workspace/w1/interactions", R"([{"id":"i1","agentId":"a1","status":"RESOLVED"}])"},
    {"/v2/workspace/w1/search", R"([{"id":"s1","name":"Ana"}])"},
    {"/v2/agent/a1", R"({"id":"a1","name":"Refund helper"})"},
    {"/v2/agent/a1/search", R"([{"id":"as1","name":"Bia"}])"},
    {"/v2/agent/a1/intentions", R"([{"id":"in1","description":"refund"}])"},
    {"/v2/chat/c1/messages", R"([{"id":"m1","chatId":"c1","text":"refund please"},{"id":"m2","chatId":"c1"}])"},
    {"/v2/chat/c2/messages", R"([{"id":"m3","chatId":"c2","text":"hello"}])"},
    {"/v2/workspace/w2/channels", "[]"},
    {"/v2/custom-field/workspace/w2", "[]"},
    {"/v2/workspace/w2/interactions", "[]"},
    {"/v2/workspace/w2/search", "[]"},
    {"/v2/agent/a2/search", "[]"},
    {"/v2/agent/a2/intentions", "[]"},
    {"/v2/chat/c3/messages", "[]"},
};

// What sync stores of kServed, per type.
const std::map<std::string, int> kSyncedCounts = {
    {"workspaces", 2},   {"agents", 2},           {"channels", 1},     {"chats", 3},         {"custom_field", 1},
    {"interactions", 1}, {"workspace_search", 1}, {"agent_search", 1}, {"chat_messages", 3}, {"intentions", 1},
};

// A read command, the path its row reads, and an object of kServed it answers with.
struct ReadCase {
  std::vector<std::string> args;
  std::string pathTemplate;
  std::string id;
};

const ReadCase kReads[] = {
    {{"workspaces"}, "/v2/workspaces", "w2"},
    {{"agent", "get", "a1"}, "/v2/agent/{agentId}", "a1"},
    {{"workspace", "agents", "get", "w1"}, "/v2/workspace/{workspaceId}/agents", "a2"},
    {{"workspace", "channels", "get", "w1"}, "/v2/workspace/{workspaceId}/channels", "ch1"},
    {{"workspace", "chats", "get", "w1"}, "/v2/workspace/{workspaceId}/chats", "c3"},
    {{"custom-field", "get", "w1"}, "/v2/custom-field/workspace/{workspaceId}", "f1"},
    {{"workspace", "interactions", "get", "w1"}, "/v2/workspace/{workspaceId}/interactions", "i1"},
    {{"workspace", "search", "get", "w1"}, "/v2/workspace/{workspaceId}/search", "s1"},
    {{"agent", "search", "get", "a1"}, "/v2/agent/{agentId}/search", "as1"},
    {{"chat", "messages", "get", "c1"}, "/v2/chat/{chatId}/messages", "m3"},
    {{"agent", "intentions", "get", "a1"}, "/v2/agent/{agentId}/intentions", "in1"},
};

const ReadCase* readCaseOf(const cli::syncedRead& pair) {
  for (const ReadCase& c : kReads) {
    if (c.pathTemplate == pair.pathTemplate) return &c;
  }
  return nullptr;
}

json::Value parsed(const RunResult& r) {
  auto v = json::parse(r.out);
  EXPECT_TRUE(v.ok()) << r.out;
  return v.ok() ? std::move(*v) : json::Value();
}

// The value at `path` (member names) of the JSON a command printed; null when absent.
json::Value at(const RunResult& r, std::initializer_list<std::string_view> path) {
  json::Value v = parsed(r);
  for (std::string_view key : path) {
    const json::Value* next = v.find(key);
    if (next == nullptr) {
      ADD_FAILURE() << "no " << key << " in " << r.out;
      return json::Value();
    }
    v = json::Value(*next);
  }
  return v;
}

class SyncedWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [path, body] : kServed) service_.server.on("GET", path, answer(200, body));
    RunResult synced = service_.run({"sync"});
    ASSERT_EQ(synced.exitCode, 0) << synced.err << synced.out;
  }

  RunResult run(std::vector<std::string> args, std::vector<std::string> extra = {}) {
    args.insert(args.end(), extra.begin(), extra.end());
    return service_.run(args);
  }

  // Rows per type, as analytics counts them.
  std::map<std::string, int> counts() {
    RunResult r = run({"analytics", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, int> out;
    const json::Value byType = parsed(r);
    for (const auto& [type, n] : byType.members()) out[std::string(type.view())] = static_cast<int>(n.asDouble());
    return out;
  }

  AgentService service_;
};

// Each read command finds offline, under the type sync keeps it in, an object
// that only sync stored; the table walks every such pair of the program.
TEST_F(SyncedWorld, EveryLocalReadFindsWhatSyncStored) {
  for (const cli::syncedRead& pair : cli::syncedReads()) {
    const ReadCase* read = readCaseOf(pair);
    ASSERT_NE(read, nullptr) << "no read case for " << pair.pathTemplate;
    RunResult r = run(read->args, {"--data-source", "local", "--json"});
    ASSERT_EQ(r.exitCode, 0) << joinArgs(read->args) << "\n" << r.err;
    EXPECT_EQ(at(r, {"meta", "resource_type"}).asString(), pair.syncType) << joinArgs(read->args);
    EXPECT_NE(r.out.find("\"id\": \"" + read->id + "\""), std::string::npos) << joinArgs(read->args) << "\n" << r.out;
    EXPECT_EQ(r.err.find("hint:"), std::string::npos) << joinArgs(read->args) << "\n" << r.err;
  }
  EXPECT_EQ(counts(), kSyncedCounts);
}

// The full-text search ranks what sync stored.
TEST_F(SyncedWorld, ARankedSearchFindsWhatSyncStored) {
  RunResult r = service_.run({"search", "refund", "--data-source", "local", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* id : {"a1", "in1", "m1"}) {
    EXPECT_NE(r.out.find(std::string("\"id\": \"") + id + "\""), std::string::npos) << id << "\n" << r.out;
  }
}

// Live reads of what sync already holds replace its rows instead of adding copies:
// the counts stay those of the objects served, and no typed write fails.
TEST_F(SyncedWorld, LiveReadsAfterSyncKeepOneRowPerObject) {
  std::map<std::string, int> expected = kSyncedCounts;
  for (const ReadCase& c : kReads) {
    RunResult r = run(c.args);
    ASSERT_EQ(r.exitCode, 0) << joinArgs(c.args) << "\n" << r.err;
    EXPECT_EQ(r.err.find("warning:"), std::string::npos) << joinArgs(c.args) << "\n" << r.err;
  }
  // The reads whose type is not sync's keep their objects under their own type, once.
  expected.insert({{"agent", 1}, {"custom-field", 1}, {"search", 2}, {"messages", 2}});
  EXPECT_EQ(counts(), expected);

  RunResult queue = run({"handoff", "queue", "--json"});
  ASSERT_EQ(queue.exitCode, 0) << queue.err;
  EXPECT_EQ(at(queue, {"scannedChats"}).asDouble(), 3) << queue.out;
  EXPECT_EQ(at(queue, {"openCount"}).asDouble(), 1) << queue.out;

  RunResult digest = run({"interactions", "digest", "--json"});
  ASSERT_EQ(digest.exitCode, 0) << digest.err;
  EXPECT_EQ(at(digest, {"scannedInteractions"}).asDouble(), 1) << digest.out;

  RunResult found = run({"conversations", "search", "refund", "--json"});
  ASSERT_EQ(found.exitCode, 0) << found.err;
  EXPECT_EQ(at(found, {"matchCount"}).asDouble(), 1) << found.out;
  EXPECT_EQ(at(found, {"scannedMessages"}).asDouble(), 3) << found.out;

  // The object a live single read stored answers its own command first, as before.
  RunResult agent = run({"agent", "get", "a1", "--data-source", "local", "--json"});
  ASSERT_EQ(agent.exitCode, 0) << agent.err;
  EXPECT_EQ(at(agent, {"meta", "resource_type"}).asString(), "agent");

  // Every read stored its objects under the type the mirror's table names for it.
  for (const cli::syncedRead& pair : cli::syncedReads()) {
    const ReadCase* read = readCaseOf(pair);
    ASSERT_NE(read, nullptr) << "no read case for " << pair.pathTemplate;
    RunResult local = run(read->args, {"--data-source", "local", "--json"});
    ASSERT_EQ(local.exitCode, 0) << joinArgs(read->args) << "\n" << local.err;
    EXPECT_EQ(at(local, {"meta", "resource_type"}).asString(), pair.readType) << joinArgs(read->args);
  }
}

// After sync, a live single read stores the agent again under its own type; search
// lists it once, as the read that answered last left it.
TEST_F(SyncedWorld, SearchListsAnObjectOnceAsItWasLastStored) {
  service_.server.on("GET", "/v2/agent/a1", answer(200, R"({"id":"a1","name":"Refund helper","status":"ACTIVE"})"));
  RunResult agent = run({"agent", "get", "a1"});
  ASSERT_EQ(agent.exitCode, 0) << agent.err;
  ASSERT_EQ(counts()["agent"], 1);

  RunResult r = run({"search", "helper", "--data-source", "local", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json::Value results = at(r, {"results"});
  ASSERT_EQ(results.items().size(), 1u) << r.out;
  const json::Value* status = results.items().front().find("status");
  ASSERT_NE(status, nullptr) << r.out;
  EXPECT_EQ(status->asString(), "ACTIVE");
}

// A create's answer is stored as the list read that later answers with the same
// object stores it: one row, and no typed row refused for want of its parent.
TEST_F(SyncedWorld, ACreatedObjectKeepsOneRowWhenListedAgain) {
  service_.server.on("POST", "/v2/workspace/w1/agents", answer(200, R"({"id":"a3","name":"New"})"));
  RunResult created = run({"workspace", "agents", "create", "w1", "--name", "New", "--json"});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  EXPECT_EQ(created.err.find("warning:"), std::string::npos) << created.err;

  service_.server.on("GET", "/v2/workspace/w1/agents",
                     answer(200, R"([{"id":"a1","name":"Refund helper"},{"id":"a3","name":"New"}])"));
  RunResult listed = run({"workspace", "agents", "get", "w1", "--json"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(counts()["agents"], 3);
}

// A mirror an older release left without updated_at still answers a single read,
// offline or with the service down: the object stored under its own id, and one
// sync stored under its parent.
TEST(OlderMirrors, AnswerSingleReadsWithoutUpdatedAt) {
  AgentService service;
  std::filesystem::create_directories(std::filesystem::path(service.mirrorPath()).parent_path());
  {
    store::testing::RawDB raw(service.mirrorPath());
    raw.exec(
        "CREATE TABLE resources (id TEXT NOT NULL, resource_type TEXT NOT NULL, data JSON NOT NULL, "
        "synced_at DATETIME, PRIMARY KEY (resource_type, id))");
    raw.exec(R"(INSERT INTO resources (id, resource_type, data) VALUES ('a1', 'agent', '{"id":"a1","name":"Old"}'))");
    raw.exec(
        "INSERT INTO resources (id, resource_type, data) "
        R"(VALUES ('a2' || char(0) || 'w1', 'agents', '{"id":"a2","name":"Synced"}'))");
  }
  const std::string down = "http://127.0.0.1:" + std::to_string(testsupport::FakeServer::unusedPort());
  for (std::string source : {"local", "auto"}) {
    for (auto [id, type, name] : {std::tuple{"a1", "agent", "Old"}, {"a2", "agents", "Synced"}}) {
      RunResult r =
          service.run({"agent", "get", id, "--data-source", source, "--json"}, "", {{"VELMORA_BASE_URL", down}});
      ASSERT_EQ(r.exitCode, 0) << source << " " << id << "\n" << r.err;
      EXPECT_EQ(at(r, {"meta", "resource_type"}).asString(), type) << source << " " << id;
      EXPECT_EQ(at(r, {"results", "name"}).asString(), name) << source << " " << id << "\n" << r.out;
    }
  }
}

// A dry run shows its request and keeps nothing: no mirror comes into being.
TEST(DryRunReads, LeaveTheHomeEmpty) {
  AgentService service;
  for (std::vector<std::string> args : {std::vector<std::string>{"agent", "get", "a1", "--dry-run"},
                                        {"workspace", "chats", "get", "w1", "--dry-run"},
                                        {"workspaces", "--dry-run", "--data-source", "auto"}}) {
    RunResult r = service.run(args);
    EXPECT_EQ(r.exitCode, 0) << joinArgs(args) << "\n" << r.err;
    EXPECT_NE(r.err.find("(dry run - no request sent)"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("not cached locally"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(service.server.requests().empty());
  EXPECT_FALSE(test::pathExists(service.mirrorPath()));
  EXPECT_FALSE(test::pathExists(service.home.sub(".local/share/velmora-il-cli")));
}

}  // namespace
}  // namespace vl
