#include "store/typed_tables.h"

#include <sqlite3.h>

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace vl::store {
namespace {

// A raw in-memory database holding only the typed schema.
class TypedSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    for (const std::string& sql : typedTableDDL()) {
      ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
          << sql << ": " << sqlite3_errmsg(db_);
    }
  }
  void TearDown() override { sqlite3_close(db_); }

  std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    return out;
  }

  sqlite3* db_ = nullptr;
};

TEST_F(TypedSchemaTest, CreatesEveryObjectOnceAndAgainWithoutChange) {
  EXPECT_EQ(typedTableDDL().size(), 104u);
  for (const std::string& sql : typedTableDDL()) {
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
  std::map<std::string, int> kinds;
  for (const std::string& type : column("SELECT type FROM sqlite_master WHERE name NOT LIKE 'custom_field_fts_%' "
                                        "AND name NOT LIKE 'sqlite_autoindex%'")) {
    ++kinds[type];
  }
  EXPECT_EQ(kinds["table"], 49);  // 48 typed tables and custom_field_fts
  EXPECT_EQ(kinds["index"], 52);
  EXPECT_EQ(kinds["trigger"], 3);
}

TEST_F(TypedSchemaTest, StatementTextsKeepTheirFixedForm) {
  const std::vector<std::string> ddl = typedTableDDL();
  EXPECT_EQ(ddl[1],
            "CREATE TABLE IF NOT EXISTS \"active\" (\n\t\t\t\"id\" TEXT PRIMARY KEY,\n\t\t\t\"agent_id\" TEXT NOT NULL,"
            "\n\t\t\t\"data\" JSON NOT NULL,\n\t\t\t\"synced_at\" DATETIME DEFAULT CURRENT_TIMESTAMP\n\t\t)");
  EXPECT_EQ(ddl[2], "CREATE INDEX IF NOT EXISTS \"idx_active_agent_id\" ON \"active\"(\"agent_id\")");
  EXPECT_EQ(typedInsertSQL(*findTypedTable("active")),
            "INSERT INTO \"active\" (\"id\", \"agent_id\", \"data\", \"synced_at\")\n\t\t VALUES (?, ?, ?, ?)\n\t\t "
            "ON CONFLICT(\"id\") DO UPDATE SET \"agent_id\" = excluded.\"agent_id\", \"data\" = excluded.\"data\", "
            "\"synced_at\" = excluded.\"synced_at\"");
  // The custom-field index and its triggers follow the custom_field indexes, ahead of intention.
  auto at = [&](std::string_view prefix) {
    for (size_t i = 0; i < ddl.size(); ++i) {
      if (ddl[i].starts_with(prefix)) return i;
    }
    return ddl.size();
  };
  size_t parentIndex = at("CREATE INDEX IF NOT EXISTS \"idx_custom_field_parent_id\"");
  EXPECT_EQ(at("CREATE VIRTUAL TABLE IF NOT EXISTS \"custom_field_fts\""), parentIndex + 1);
  EXPECT_EQ(at("CREATE TRIGGER IF NOT EXISTS \"custom_field_au\""), parentIndex + 4);
  EXPECT_EQ(at("CREATE TABLE IF NOT EXISTS \"intention\""), parentIndex + 5);
}

TEST_F(TypedSchemaTest, TableColumnsMatchTheDescriptorAndInsertsPrepare) {
  ASSERT_EQ(typedTables().size(), 48u);
  int withParent = 0;
  for (const TypedTable& t : typedTables()) {
    std::vector<std::string> actual =
        column("SELECT name FROM pragma_table_info('" + std::string(t.table) + "') ORDER BY cid");
    std::vector<std::string_view> names = t.columns();
    std::vector<std::string> expected(names.begin(), names.end());
    EXPECT_EQ(actual, expected) << t.table;
    if (!t.parentColumn.empty()) {
      ++withParent;
      EXPECT_EQ(t.storageIDField, t.parentColumn) << t.table;
      EXPECT_EQ(column("SELECT \"notnull\" FROM pragma_table_info('" + std::string(t.table) + "') WHERE cid = 1"),
                std::vector<std::string>{"1"});
    }
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, typedInsertSQL(t).c_str(), -1, &stmt, nullptr), SQLITE_OK)
        << t.table << ": " << sqlite3_errmsg(db_);
    EXPECT_EQ(sqlite3_bind_parameter_count(stmt), static_cast<int>(t.columns().size()));
    sqlite3_finalize(stmt);
  }
  EXPECT_EQ(withParent, 41);
}

TEST(TypedTablesTest, LookupIsExactAndOnlyCustomFieldIsRenamed) {
  EXPECT_EQ(findTypedTable("custom-field")->table, "custom_field");
  EXPECT_EQ(findTypedTable("custom-field")->storageIDField, "parent_id");
  for (std::string_view generic : {"custom_field", "send-message", "Agents", "agents ", "messages", ""}) {
    EXPECT_EQ(findTypedTable(generic), nullptr) << generic;
  }
  int storageKeyed = 0;
  for (const TypedTable& t : typedTables()) {
    if (t.resourceType != "custom-field") {
      EXPECT_EQ(t.table, t.resourceType);
    }
    if (!t.storageIDField.empty()) ++storageKeyed;
  }
  EXPECT_EQ(storageKeyed, 42);
}

TEST(TypedTablesTest, BackfillListsEveryTypedColumnWithoutNotNull) {
  std::vector<BackfillColumn> columns = typedBackfillColumns();
  ASSERT_EQ(columns.size(), 75u);
  EXPECT_EQ(columns.front().table, "agent");
  EXPECT_EQ(columns.front().column, "avatar");
  std::set<std::string_view> types;
  for (const BackfillColumn& c : columns) {
    types.insert(c.type);
    EXPECT_NE(c.column, "id");
    EXPECT_NE(c.column, "data");
  }
  EXPECT_EQ(types, (std::set<std::string_view>{"TEXT", "INTEGER"}));
  EXPECT_EQ(columns.back().table, "workspaces");
}

TEST(TypedTablesTest, QuoteIdentifierDoublesQuotes) {
  EXPECT_EQ(quoteIdentifier("delete"), "\"delete\"");
  EXPECT_EQ(quoteIdentifier("a\"b"), "\"a\"\"b\"");
}

}  // namespace
}  // namespace vl::store
