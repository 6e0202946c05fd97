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
    // Each test gets its own :memory: database, so no state carries over between tests.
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

TEST_F(TypedSchemaTest, RunningTheStatementsAgainChangesNothing) {
  // Captures every schema object with its defining SQL, so a statement that is not idempotent
  // either fails on the rerun or changes this snapshot.
  const std::string snapshot = "SELECT type || ' ' || name || ' ' || ifnull(sql, '') FROM sqlite_master ORDER BY name";
  const std::vector<std::string> created = column(snapshot);
  for (const std::string& sql : typedTableDDL()) {
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
  EXPECT_EQ(column(snapshot), created);
}

TEST_F(TypedSchemaTest, ParentAndMarkedColumnsAreIndexed) {
  for (const TypedTable& t : typedTables()) {
    const std::string table(t.table);
    std::vector<std::string> wanted;
    // The parent column and every extra marked indexed must each appear as a column of an index on
    // the table.
    if (!t.parentColumn.empty()) wanted.emplace_back(t.parentColumn);
    for (const TypedColumn& c : t.extras) {
      if (c.indexed) wanted.emplace_back(c.name);
    }
    for (const std::string& name : wanted) {
      EXPECT_EQ(column("SELECT i.name FROM pragma_index_list('" + table +
                       "') AS l, pragma_index_info(l.name) AS i "
                       "WHERE i.name = '" +
                       name + "'"),
                std::vector<std::string>{name})
          << table;
    }
  }
}

TEST_F(TypedSchemaTest, CustomFieldSearchFollowsItsRowsThroughUpserts) {
  // The lookup test below asserts that this descriptor exists.
  const TypedTable& fields = *findTypedTable("custom-field");
  const std::vector<std::string_view> names = fields.columns();
  auto upsert = [&](const std::string& name) {
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, typedInsertSQL(fields).c_str(), -1, &stmt, nullptr), SQLITE_OK);
    for (size_t i = 0; i < names.size(); ++i) {
      // Values are bound in column order: name varies, data gets an empty JSON object, and every
      // other column, id included, gets "f1", so both upserts share one id.
      const std::string value = names[i] == "name" ? name : names[i] == "data" ? "{}" : "f1";
      sqlite3_bind_text(stmt, static_cast<int>(i + 1), value.c_str(), -1, SQLITE_TRANSIENT);
    }
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
  };
  auto found = [&](const std::string& word) {
    return column(
        "SELECT name FROM custom_field WHERE rowid IN "
        "(SELECT rowid FROM custom_field_fts WHERE custom_field_fts MATCH '" +
        word + "')");
  };
  upsert("priority");
  EXPECT_EQ(found("priority"), std::vector<std::string>{"priority"});
  upsert("urgency");  // the same id again: updated in place, and the index with it
  // A single row proves the insert statement upserts on id rather than adding a second row.
  EXPECT_EQ(column("SELECT COUNT(*) FROM custom_field"), std::vector<std::string>{"1"});
  // The old name must leave the index, not only the new one be added.
  EXPECT_TRUE(found("priority").empty());
  EXPECT_EQ(found("urgency"), std::vector<std::string>{"urgency"});
  ASSERT_EQ(sqlite3_exec(db_, "DELETE FROM custom_field", nullptr, nullptr, nullptr), SQLITE_OK);
  // A plain DELETE must also remove the indexed text.
  EXPECT_TRUE(found("urgency").empty());
}

TEST_F(TypedSchemaTest, TableColumnsMatchTheDescriptorAndInsertsPrepare) {
  for (const TypedTable& t : typedTables()) {
    std::vector<std::string> actual =
        column("SELECT name FROM pragma_table_info('" + std::string(t.table) + "') ORDER BY cid");
    std::vector<std::string_view> names = t.columns();
    std::vector<std::string> expected(names.begin(), names.end());
    EXPECT_EQ(actual, expected) << t.table;
    if (!t.parentColumn.empty()) {
      // For dependent tables the storage id field is the parent column, declared second (cid 1)
      // and NOT NULL.
      EXPECT_EQ(t.storageIDField, t.parentColumn) << t.table;
      EXPECT_EQ(column("SELECT \"notnull\" FROM pragma_table_info('" + std::string(t.table) + "') WHERE cid = 1"),
                std::vector<std::string>{"1"});
    }
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, typedInsertSQL(t).c_str(), -1, &stmt, nullptr), SQLITE_OK)
        << t.table << ": " << sqlite3_errmsg(db_);
    // The insert takes exactly one positional parameter per column.
    EXPECT_EQ(sqlite3_bind_parameter_count(stmt), static_cast<int>(t.columns().size()));
    sqlite3_finalize(stmt);
  }
}

TEST(TypedTablesTest, LookupIsExactAndOnlyCustomFieldIsRenamed) {
  // Only custom-field maps to a table of a different name, and its storage id field is parent_id.
  EXPECT_EQ(findTypedTable("custom-field")->table, "custom_field");
  EXPECT_EQ(findTypedTable("custom-field")->storageIDField, "parent_id");
  // Lookup takes resource types exactly, so table names, other casing, a trailing space and the
  // empty string all miss.
  for (std::string_view generic : {"custom_field", "send-message", "Agents", "agents ", "messages", ""}) {
    EXPECT_EQ(findTypedTable(generic), nullptr) << generic;
  }
  for (const TypedTable& t : typedTables()) {
    if (t.resourceType != "custom-field") {
      EXPECT_EQ(t.table, t.resourceType);
    }
  }
}

TEST(TypedTablesTest, BackfillListsEveryTypedColumnWithoutNotNull) {
  std::set<std::pair<std::string_view, std::string_view>> declared;
  for (const TypedTable& t : typedTables()) {
    // The expected set is every parent column and every extra column of each table.
    if (!t.parentColumn.empty()) declared.insert({t.table, t.parentColumn});
    for (const TypedColumn& c : t.extras) declared.insert({t.table, c.name});
  }
  std::set<std::pair<std::string_view, std::string_view>> listed;
  for (const BackfillColumn& c : typedBackfillColumns()) {
    listed.insert({c.table, c.column});
    // An older file's rows have no value to satisfy NOT NULL with.
    EXPECT_TRUE(c.type == "TEXT" || c.type == "INTEGER") << c.table << "." << c.column << " " << c.type;
  }
  // Comparing as sets means no declared column is missed and none is listed that the descriptors
  // lack.
  EXPECT_EQ(listed, declared);
}

TEST(TypedTablesTest, QuoteIdentifierDoublesQuotes) {
  EXPECT_EQ(quoteIdentifier("delete"), "\"delete\"");
  // An embedded quote is doubled inside the surrounding quotes.
  EXPECT_EQ(quoteIdentifier("a\"b"), "\"a\"\"b\"");
}

}  // namespace
}  // namespace vl::store
