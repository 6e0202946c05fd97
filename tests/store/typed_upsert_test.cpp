/*
 * Exercises Store::UpsertTyped and the named Upsert wrappers against a real database file in a
 * temporary directory. The fixture opens a Store and, separately, a RawDB on the same file, and
 * fixes the store's clock to a time the tests can advance. Each write is then checked from outside
 * through cell and count. The checks cover the typed row, the generic row read back through Get,
 * synced_at and the custom-field search index. Writes that fail must leave nothing behind in any
 * table.
 */
#include <string>

#include <gtest/gtest.h>

#include "store/store.h"
#include "store/store_test_util.h"
#include "store/typed_tables.h"

namespace vl::store {
namespace {

using namespace std::string_literals;
using testing::RawDB;
using testing::TempDir;

class TypedUpsertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // raw, a member, has already opened this file before SetUp runs, so both connections see the
    // same database.
    store = testing::openStore(dir.file("data.db"));
    ASSERT_TRUE(store);
    // synced_at values come from this clock, so a test can move now and see the change.
    store->setClock([this] { return now; });
  }

  // The lookup result is dereferenced directly, so type must be a known resource type.
  Error upsert(std::string_view type, std::string_view json) { return store->UpsertTyped(*findTypedTable(type), json); }

  // One column of the typed row with this storage id, "NULL" when null.
  std::string cell(std::string_view table, std::string_view column, const std::string& id) {
    sqlite3_stmt* stmt = nullptr;
    // quote() renders text as 'g1', integers bare and null as NULL, so results show the stored
    // type as well as the value.
    std::string sql = "SELECT quote(" + quoteIdentifier(column) + ") FROM " + quoteIdentifier(table) + " WHERE id = ?";
    EXPECT_EQ(sqlite3_prepare_v2(raw.raw(), sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    // Binding with the explicit size keeps embedded NUL bytes, as in dependent keys like "a1\0g1".
    sqlite3_bind_text(stmt, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
    std::string out =
        sqlite3_step(stmt) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)) : "<no row>";
    sqlite3_finalize(stmt);
    return out;
  }

  // Declared first so it is destroyed last, after both connections on the file inside it have
  // closed.
  TempDir dir;
  std::unique_ptr<Store> store;
  RawDB raw{dir.file("data.db")};
  std::chrono::system_clock::time_point now =
      std::chrono::sys_days{std::chrono::year{2025} / 1 / 31} + std::chrono::hours(9);
};

TEST_F(TypedUpsertTest, DependentTypeKeysBothRowsByIdentifierAndParent) {
  ASSERT_FALSE(upsert("active", R"({"id":"a1","agentId":"g1"})"));
  // A dependent type's storage id joins the id and the parent with a NUL byte; here the parent
  // comes from the camel-case key agentId.
  EXPECT_EQ(cell("active", "agent_id", "a1\0g1"s), "'g1'");
  EXPECT_EQ(cell("active", "synced_at", "a1\0g1"s), "'2025-01-31T09:00:00Z'");
  // Get with the same key shows the generic row was written as well.
  EXPECT_TRUE(store->Get("active", "a1\0g1"s).ok());

  ASSERT_FALSE(upsert("mcp", R"({"id":"m1","agent_id":"g1"})"));
  EXPECT_EQ(cell("mcp", "agent_id", "m1"), "'g1'");  // an extra column, not part of the key
}

TEST_F(TypedUpsertTest, TypedFailureLeavesNeitherRow) {
  // An explicit null for the parent makes the typed insert fail its NOT NULL constraint.
  Error err = upsert("active", R"({"id":"a1","agent_id":null})");
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.message().starts_with("insert into active: NOT NULL constraint failed: active.agent_id"))
      << err.message();
  // The generic row, its search entry and the typed row are all absent, so the generic writes were
  // undone along with the failed insert.
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM resources"), 0);
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM resources_fts"), 0);
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM active"), 0);
  // The store stays usable: no lock or transaction is left behind.
  EXPECT_FALSE(upsert("active", R"({"id":"a1","agent_id":"g1"})"));
}

TEST_F(TypedUpsertTest, RefusesBadInputBeforeWriting) {
  struct Case {
    std::string_view type, json, message;
  };
  // Malformed or non-object JSON fails while unmarshaling, and an object with a null or absent id
  // fails the id check; messages name the table, so custom-field reads as custom_field.
  const Case cases[] = {
      {"workspaces", "[1]", "unmarshaling workspaces: "},
      {"workspaces", "", "unmarshaling workspaces: "},
      {"custom-field", "\"x\"", "unmarshaling custom_field: "},
      {"workspaces", "null", "missing id for workspaces"},
      {"workspaces", R"({"id":null,"uuid":"u1"})", "missing id for workspaces"},
      {"custom-field", R"({"title":"t"})", "missing id for custom_field"},
  };
  for (const Case& c : cases) {
    Error err = upsert(c.type, c.json);
    EXPECT_TRUE(err.message().starts_with(c.message)) << c.json << ": " << err.message();
  }
  // None of the cases wrote a generic row.
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM resources"), 0);
}

TEST_F(TypedUpsertTest, ColumnsTakeTheFieldsWithTheirAffinity) {
  ASSERT_FALSE(upsert("channel", R"({"id":"c1","success":true,"assistantId":7,"Name":"Web","type":null})"));
  // JSON true is stored in success as the integer 1.
  EXPECT_EQ(cell("channel", "success", "c1"), "1");
  EXPECT_EQ(cell("channel", "assistant_id", "c1"), "'7'");  // TEXT affinity keeps a number as text
  // The key Name fills the name column.
  EXPECT_EQ(cell("channel", "name", "c1"), "'Web'");
  // An explicit null stores NULL.
  EXPECT_EQ(cell("channel", "type", "c1"), "NULL");
  ASSERT_FALSE(upsert("channel", R"({"id":"c2","success":"yes"})"));
  // A string that is not a boolean is kept as text.
  EXPECT_EQ(cell("channel", "success", "c2"), "'yes'");
  ASSERT_FALSE(upsert("training", R"({"id":"t1","success":" 1 "})"));
  // " 1 " with surrounding spaces is stored in training's success column as the integer 1.
  EXPECT_EQ(cell("training", "success", "t1"), "1");

  ASSERT_FALSE(upsert("agent", R"({"id":"g1","behavior":{"b":1,"a":"<x>"},"avatar":"p.png"})"));
  EXPECT_EQ(cell("agent", "behavior", "g1"), R"('{"a":"\u003cx\u003e","b":1}')");
  // data keeps the input exactly as given, including key order and the raw <.
  EXPECT_EQ(cell("agent", "data", "g1"), R"('{"id":"g1","behavior":{"b":1,"a":"<x>"},"avatar":"p.png"}')");

  // Advancing the fake clock one minute shows synced_at is rewritten on update.
  now += std::chrono::minutes(1);
  ASSERT_FALSE(upsert("agent", R"({"id":"g1"})"));
  EXPECT_EQ(cell("agent", "avatar", "g1"), "NULL");  // a field the new object lacks is cleared
  EXPECT_EQ(cell("agent", "synced_at", "g1"), "'2025-01-31T09:01:00Z'");
  // Still one row: the second write replaced the first by id.
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM agent"), 1);
}

TEST_F(TypedUpsertTest, CustomFieldIndexFollowsEveryWrite) {
  auto hits = [&](std::string_view text) {
    auto found = store->SearchCustomField(text, 0);
    EXPECT_TRUE(found.ok()) << found.error().message();
    return found.ok() ? found->size() : 0u;
  };
  ASSERT_FALSE(upsert("custom-field", R"({"id":"f1","name":"Plan"})"));
  // Without a parent_id the parent column is NULL and the key is the id alone.
  EXPECT_EQ(cell("custom_field", "parent_id", "f1"), "NULL");
  EXPECT_TRUE(store->Get("custom-field", "f1").ok());
  // Kept to show that the row keeps its rowid across the update, which the search index relies on.
  std::string rowid = raw.scalar("SELECT rowid FROM custom_field");
  EXPECT_EQ(hits("Plan"), 1u);

  ASSERT_FALSE(upsert("custom-field", R"({"id":"f1","name":"Tier","description":"pricing level"})"));
  EXPECT_EQ(raw.scalar("SELECT rowid FROM custom_field"), rowid);  // updated in place
  // The old name no longer matches, while the new name and a word of the description do.
  EXPECT_EQ(hits("Plan"), 0u);
  EXPECT_EQ(hits("Tier"), 1u);
  EXPECT_EQ(hits("pricing"), 1u);

  ASSERT_FALSE(upsert("custom-field", R"({"id":"f1","parent_id":"w1","name":"Tier"})"));
  // Adding a parent makes a new key, f1 NUL w1, so a second row appears beside the parentless one
  // and both match Tier.
  EXPECT_EQ(cell("custom_field", "parent_id", "f1\0w1"s), "'w1'");
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM custom_field"), 2);
  EXPECT_EQ(hits("Tier"), 2u);
  // The full-text integrity-check command fails the exec, and so the test, if the index and the
  // table disagree.
  raw.exec("INSERT INTO custom_field_fts(custom_field_fts) VALUES('integrity-check')");
}

TEST_F(TypedUpsertTest, EveryTypeStoresAnObjectCarryingItsFields) {
  for (const TypedTable& t : typedTables()) {
    std::string json = R"({"id":"x")";
    for (std::string_view column : t.columns()) {
      // Every column other than id, data and synced_at gets the string "1", so dependent types get
      // "1" as their parent.
      if (column != "id" && column != "data" && column != "synced_at") json += ",\"" + std::string(column) + "\":\"1\"";
    }
    json += "}";
    ASSERT_FALSE(upsert(t.resourceType, json)) << t.resourceType;
    // "x\0001"s is x, a NUL byte and 1, because \000 is read as an octal escape before the 1.
    std::string id = t.storageIDField.empty() ? "x" : "x\0001"s;
    // data holds the input text verbatim.
    EXPECT_EQ(cell(t.table, "data", id), "'" + json + "'") << t.table;
    EXPECT_TRUE(store->Get(t.resourceType, id).ok()) << t.resourceType;
  }
}

TEST_F(TypedUpsertTest, EveryNamedUpsertWritesItsOwnType) {
  struct Case {
    // A pointer to a member function, called below through ->*.
    Error (Store::*upsert)(std::string_view);
    std::string_view resourceType;
  };
  const Case cases[] = {
      {&Store::UpsertAgent, "agent"},
      {&Store::UpsertActive, "active"},
      {&Store::UpsertAddMessage, "add_message"},
      {&Store::UpsertConversation, "conversation"},
      {&Store::UpsertAgentCreateChannel, "agent_create_channel"},
      {&Store::UpsertCreditsSpent, "credits_spent"},
      {&Store::UpsertIdleActions, "idle_actions"},
      {&Store::UpsertInactive, "inactive"},
      {&Store::UpsertIntentions, "intentions"},
      {&Store::UpsertListBehaviorHistory, "list_behavior_history"},
      {&Store::UpsertAgentMcp, "agent_mcp"},
      {&Store::UpsertAgentSearch, "agent_search"},
      {&Store::UpsertSettings, "settings"},
      {&Store::UpsertTrainings, "trainings"},
      {&Store::UpsertTransferRules, "transfer_rules"},
      {&Store::UpsertWebhooks, "webhooks"},
      {&Store::UpsertAssistantCreateChannel, "assistant_create_channel"},
      {&Store::UpsertChannel, "channel"},
      {&Store::UpsertConfig, "config"},
      {&Store::UpsertQrCode, "qr_code"},
      {&Store::UpsertStartConversation, "start_conversation"},
      {&Store::UpsertWidgetLinks, "widget_links"},
      {&Store::UpsertWidgetSettings, "widget_settings"},
      {&Store::UpsertMessage, "message"},
      {&Store::UpsertChatMessages, "chat_messages"},
      {&Store::UpsertSendMessage, "send_message"},
      {&Store::UpsertStartHuman, "start_human"},
      {&Store::UpsertStopHuman, "stop_human"},
      {&Store::UpsertDelete, "delete"},
      {&Store::UpsertUpdate, "update"},
      {&Store::UpsertCustomField, "custom-field"},
      {&Store::UpsertIntention, "intention"},
      {&Store::UpsertInteractionMessages, "interaction_messages"},
      {&Store::UpsertMcp, "mcp"},
      {&Store::UpsertSyncTools, "sync_tools"},
      {&Store::UpsertTool, "tool"},
      {&Store::UpsertTools, "tools"},
      {&Store::UpsertTraining, "training"},
      {&Store::UpsertAgents, "agents"},
      {&Store::UpsertChannels, "channels"},
      {&Store::UpsertChats, "chats"},
      {&Store::UpsertWorkspaceContact, "workspace_contact"},
      {&Store::UpsertWorkspaceCreateChannel, "workspace_create_channel"},
      {&Store::UpsertCredits, "credits"},
      {&Store::UpsertExport, "export"},
      {&Store::UpsertInteractions, "interactions"},
      {&Store::UpsertWorkspaceSearch, "workspace_search"},
      {&Store::UpsertWorkspaces, "workspaces"},
  };
  // One case per typed table, so adding a table without a matching named upsert fails here.
  ASSERT_EQ(std::size(cases), typedTables().size());
  for (const Case& c : cases) {
    const TypedTable* t = findTypedTable(c.resourceType);
    ASSERT_TRUE(t) << c.resourceType;
    std::string json = R"({"id":"n")";
    // Only tables with a parent column get one in the JSON.
    if (!t->parentColumn.empty()) json += ",\"" + std::string(t->parentColumn) + "\":\"p\"";
    json += "}";
    ASSERT_FALSE((store.get()->*c.upsert)(json)) << c.resourceType;
    // The key is n alone unless the table has both a storage id field and a parent column.
    std::string id = t->storageIDField.empty() || t->parentColumn.empty() ? "n" : "n\0p"s;
    EXPECT_EQ(cell(t->table, "data", id), "'" + json + "'") << c.resourceType;
    EXPECT_TRUE(store->Get(c.resourceType, id).ok()) << c.resourceType;
  }
  // Lookup is by resource type, so the table name custom_field is refused with this message.
  EXPECT_EQ(store->UpsertTyped("custom_field", R"({"id":"n"})").message(), "no typed table for custom_field");
}

}  // namespace
}  // namespace vl::store
