/*
 * Describes one typed SQLite table per resource type and builds its DDL, its backfill column list
 * and its upsert statement from that description. typedTables() builds the list once, and
 * findTypedTable picks an entry by resource type. TypedRowWriter prepares the upsert once and
 * binds each object's values in the order TypedTable::columns() gives. Store::UpsertTyped decodes
 * the JSON, derives the storage id, and under one WriteSession and transaction writes the generic
 * row and then the typed row before committing.
 */
#include "store/typed_tables.h"

#include <fmt/core.h>

#include "store/fields.h"
#include "store/resource_id.h"
#include "store/store.h"

namespace vl::store {

namespace {

// The third member marks the column for an index in typedTableDDL.
const TypedColumn kParentID{"parent_id", "TEXT", true};
const TypedColumn kSuccess{"success", "INTEGER"};
const TypedColumn kName{"name", "TEXT"};
const TypedColumn kType{"type", "TEXT"};

// Dependent types that sync fetches once per parent also carry that parent's id.
TypedTable dependent(std::string_view type, std::string_view parent, std::vector<TypedColumn> extras = {}) {
  // Sets both the third and fourth members to the parent column name; standalone leaves both
  // empty.
  return {type, type, parent, parent, std::move(extras)};
}

TypedTable standalone(std::string_view type, std::vector<TypedColumn> extras) {
  return {type, type, "", "", std::move(extras)};
}

// Each resource type appears once, so the first match in findTypedTable is the only one.
std::vector<TypedTable> buildTypedTables() {
  return {
      standalone("agent", {{"avatar", "TEXT"},
                           {"behavior", "TEXT"},
                           {"communication_type", "TEXT"},
                           {"job_description", "TEXT"},
                           {"job_name", "TEXT"},
                           {"job_site", "TEXT"},
                           kName,
                           kType}),
      dependent("active", "agent_id"),
      dependent("add_message", "agent_id"),
      dependent("conversation", "agent_id"),
      dependent("agent_create_channel", "agent_id"),
      dependent("credits_spent", "agent_id"),
      dependent("idle_actions", "agent_id"),
      dependent("inactive", "agent_id"),
      dependent("intentions", "agent_id", {kParentID}),
      dependent("list_behavior_history", "agent_id"),
      dependent("agent_mcp", "agent_id"),
      dependent("agent_search", "agent_id", {kParentID}),
      dependent("settings", "agent_id"),
      dependent("trainings", "agent_id"),
      dependent("transfer_rules", "agent_id"),
      dependent("webhooks", "agent_id"),
      dependent("assistant_create_channel", "assistant_id"),
      standalone("channel", {kSuccess, {"assistant_id", "TEXT"}, kName, kType}),
      dependent("config", "channel_id"),
      dependent("qr_code", "channel_id"),
      dependent("start_conversation", "channel_id"),
      dependent("widget_links", "channel_id"),
      dependent("widget_settings", "channel_id"),
      dependent("message", "chat_id"),
      dependent("chat_messages", "chat_id", {kParentID}),
      dependent("send_message", "chat_id"),
      dependent("start_human", "chat_id"),
      dependent("stop_human", "chat_id"),
      dependent("delete", "contact_id"),
      dependent("update", "contact_id"),
      // The one table named apart from its type, and the one whose storage id takes
      // a nullable column.
      {"custom-field",
       "custom_field",
       "",
       "parent_id",
       {{"archived", "INTEGER"},
        {"created_at", "TEXT", true},
        {"description", "TEXT"},
        {"json_name", "TEXT"},
        kName,
        kType,
        {"updated_at", "TEXT", true},
        kParentID}},
      standalone("intention", {kSuccess}),
      dependent("interaction_messages", "interaction_id"),
      standalone("mcp", {{"agent_id", "TEXT"}, {"mcp_id", "TEXT"}, kSuccess}),
      dependent("sync_tools", "mcp_id"),
      dependent("tool", "mcp_id"),
      dependent("tools", "mcp_id"),
      standalone("training", {kSuccess}),
      dependent("agents", "workspace_id", {kParentID}),
      dependent("channels", "workspace_id", {kParentID}),
      dependent("chats", "workspace_id", {kParentID}),
      dependent("workspace_contact", "workspace_id"),
      dependent("workspace_create_channel", "workspace_id"),
      dependent("credits", "workspace_id"),
      dependent("export", "workspace_id"),
      dependent("interactions", "workspace_id", {kParentID}),
      dependent("workspace_search", "workspace_id", {kParentID}),
      standalone("workspaces", {kName}),
  };
}

// The custom-field index is external content over custom_field, kept by triggers;
// the upsert's DO UPDATE branch keeps the rowid the index refers to.
const char* const kCustomFieldFTS[] = {
    "CREATE VIRTUAL TABLE IF NOT EXISTS \"custom_field_fts\" USING fts5(\n"
    "\t\t\t\"description\",\n\t\t\t\"name\",\n\t\t\tcontent='custom_field',\n\t\t\tcontent_rowid='rowid'\n\t\t)",
    "CREATE TRIGGER IF NOT EXISTS \"custom_field_ai\" AFTER INSERT ON \"custom_field\" BEGIN\n"
    "\t\t\tINSERT INTO \"custom_field_fts\"(rowid, \"description\", \"name\")\n"
    "\t\t\tVALUES (new.rowid,new.\"description\", new.\"name\");\n\t\tEND",
    "CREATE TRIGGER IF NOT EXISTS \"custom_field_ad\" AFTER DELETE ON \"custom_field\" BEGIN\n"
    "\t\t\tINSERT INTO \"custom_field_fts\"(\"custom_field_fts\", rowid, \"description\", \"name\")\n"
    "\t\t\tVALUES ('delete', old.rowid,old.\"description\", old.\"name\");\n\t\tEND",
    "CREATE TRIGGER IF NOT EXISTS \"custom_field_au\" AFTER UPDATE ON \"custom_field\" BEGIN\n"
    "\t\t\tINSERT INTO \"custom_field_fts\"(\"custom_field_fts\", rowid, \"description\", \"name\")\n"
    "\t\t\tVALUES ('delete', old.rowid,old.\"description\", old.\"name\");\n"
    "\t\t\tINSERT INTO \"custom_field_fts\"(rowid, \"description\", \"name\")\n"
    "\t\t\tVALUES (new.rowid,new.\"description\", new.\"name\");\n\t\tEND",
};

// Column order must match TypedTable::columns(), which typedInsertSQL binds by position;
// "workspaces" gives "id", "data", "synced_at", "name".
std::string createTableSQL(const TypedTable& t) {
  std::string sql =
      fmt::format("CREATE TABLE IF NOT EXISTS {} (\n\t\t\t\"id\" TEXT PRIMARY KEY,\n", quoteIdentifier(t.table));
  if (!t.parentColumn.empty()) sql += fmt::format("\t\t\t{} TEXT NOT NULL,\n", quoteIdentifier(t.parentColumn));
  // upsertTx always binds synced_at, so the default only fills inserts made elsewhere.
  sql += "\t\t\t\"data\" JSON NOT NULL,\n\t\t\t\"synced_at\" DATETIME DEFAULT CURRENT_TIMESTAMP";
  for (const TypedColumn& c : t.extras) sql += fmt::format(",\n\t\t\t{} {}", quoteIdentifier(c.name), c.type);
  return sql + "\n\t\t)";
}

// The index is named idx_<table>_<column>, such as idx_custom_field_created_at; IF NOT EXISTS lets
// the DDL run again on an existing file.
std::string createIndexSQL(std::string_view table, std::string_view column) {
  return fmt::format("CREATE INDEX IF NOT EXISTS {} ON {}({})",
                     quoteIdentifier(fmt::format("idx_{}_{}", table, column)), quoteIdentifier(table),
                     quoteIdentifier(column));
}

}  // namespace

// id, then the parent column when set, data, synced_at, then the extras in declared order.
std::vector<std::string_view> TypedTable::columns() const {
  std::vector<std::string_view> cols{"id"};
  if (!parentColumn.empty()) cols.push_back(parentColumn);
  cols.push_back("data");
  cols.push_back("synced_at");
  for (const TypedColumn& c : extras) cols.push_back(c.name);
  return cols;
}

const std::vector<TypedTable>& typedTables() {
  // A function-local static is built once, even with concurrent callers, so references and the
  // pointers findTypedTable returns stay valid for the whole program.
  static const std::vector<TypedTable> tables = buildTypedTables();
  return tables;
}

// Matches on resourceType, not on the table name: "custom-field" is found, "custom_field" is not;
// nullptr when nothing matches.
const TypedTable* findTypedTable(std::string_view resourceType) {
  for (const TypedTable& t : typedTables()) {
    if (t.resourceType == resourceType) return &t;
  }
  return nullptr;
}

// Per table: the table, the parent index, indexes on marked extras, then for custom_field its
// full-text table and triggers, which must come after the table they name.
std::vector<std::string> typedTableDDL() {
  std::vector<std::string> statements;
  for (const TypedTable& t : typedTables()) {
    statements.push_back(createTableSQL(t));
    if (!t.parentColumn.empty()) statements.push_back(createIndexSQL(t.table, t.parentColumn));
    for (const TypedColumn& c : t.extras) {
      if (c.indexed) statements.push_back(createIndexSQL(t.table, c.name));
    }
    if (t.table == "custom_field") {
      statements.insert(statements.end(), std::begin(kCustomFieldFTS), std::end(kCustomFieldFTS));
    }
  }
  return statements;
}

// Every column besides id, data and synced_at, with its declared type; the parent column is listed
// as plain TEXT without NOT NULL.
std::vector<BackfillColumn> typedBackfillColumns() {
  std::vector<BackfillColumn> columns;
  for (const TypedTable& t : typedTables()) {
    if (!t.parentColumn.empty()) columns.push_back({t.table, t.parentColumn, "TEXT"});
    for (const TypedColumn& c : t.extras) columns.push_back({t.table, c.name, c.type});
  }
  return columns;
}

// For "training" this yields INSERT INTO "training" ("id", "data", "synced_at", "success") VALUES
// (?, ?, ?, ?) ON CONFLICT("id") DO UPDATE SET "data" = excluded."data", "synced_at" =
// excluded."synced_at", "success" = excluded."success"; the id is never in the SET list.
std::string typedInsertSQL(const TypedTable& table) {
  std::vector<std::string_view> cols = table.columns();
  std::string names, params, updates;
  for (size_t i = 0; i < cols.size(); ++i) {
    std::string q = quoteIdentifier(cols[i]);
    std::string_view sep = i ? ", " : "";
    names += fmt::format("{}{}", sep, q);
    params += fmt::format("{}?", sep);
    if (i > 0) updates += fmt::format("{}{} = excluded.{}", i > 1 ? ", " : "", q, q);
  }
  return fmt::format("INSERT INTO {} ({})\n\t\t VALUES ({})\n\t\t ON CONFLICT(\"id\") DO UPDATE SET {}",
                     quoteIdentifier(table.table), names, params, updates);
}

// A failed prepare is kept in insert_ and reported by each later upsertTx rather than thrown here.
TypedRowWriter::TypedRowWriter(Conn tx, const TypedTable& table)
    : table_(&table), insert_(tx.prepare(typedInsertSQL(table))) {
  if (!table.parentColumn.empty()) parent_.emplace(table.parentColumn);
  for (const TypedColumn& c : table.extras) extras_.emplace_back(c.name);
}

Error TypedRowWriter::upsertTx(std::string_view storageID, const json::Value& object, std::string_view json,
                               std::string_view syncedAt) {
  if (!insert_) return insertError(insert_.error());
  Stmt& insert = *insert_;
  // SQLite parameters start at 1; each bind must follow columns() one for one, or values land in
  // the wrong columns.
  int index = 1;
  insert.bindTextView(index++, storageID);
  // The parent and extra values come from fields of the decoded object, not from the JSON text.
  if (parent_) bindSqlValue(insert, index++, LookupFieldValue(object, *parent_));
  insert.bindTextView(index++, json);
  insert.bindTextView(index++, syncedAt);
  for (const FieldKeys& keys : extras_) bindSqlValue(insert, index++, LookupFieldValue(object, keys));
  // Resetting lets one writer run the same prepared statement for many rows.
  Error err = insert.runAndReset();
  return err ? insertError(err) : Error();
}

Error TypedRowWriter::insertError(Error cause) const {
  // Wraps the cause with the table name, such as "insert into custom_field".
  return Error::context(fmt::format("insert into {}", table_->table), std::move(cause));
}

// Decoding and id checks happen before beginWrite, so malformed input fails without taking the
// write lock.
Error Store::UpsertTyped(const TypedTable& table, std::string_view json) {
  auto object = DecodeJSONObject(json);
  if (!object) return Error::context(fmt::format("unmarshaling {}", table.table), object.error());
  std::string id = extractObjectID(*object);
  if (id.empty()) return Error::make(fmt::format("missing id for {}", table.table));
  // The same storage id keys both the generic row and the typed row's "id".
  std::string storageID = resourceStorageID(table.resourceType, id, *object);

  // `session` is declared before `tx`, so the transaction is destroyed before the write lock and
  // connection are released.
  auto session = beginWrite();
  if (!session) return session.error();
  auto tx = Transaction::begin(session->conn());
  if (!tx) return tx.error();
  // Any error here or below returns before commit, so neither row is committed.
  if (Error err = upsertGenericResourceTx(tx->conn(), table.resourceType, storageID, json)) return err;
  TypedRowWriter writer(tx->conn(), table);
  // synced_at comes from the store's clock, which tests can replace.
  if (Error err = writer.upsertTx(storageID, *object, json, timestamp())) return err;
  return tx->commit();
}

Error Store::UpsertTyped(std::string_view resourceType, std::string_view json) {
  const TypedTable* table = findTypedTable(resourceType);
  // An unknown resource type fails before any JSON is decoded.
  if (!table) return Error::make(fmt::format("no typed table for {}", resourceType));
  return UpsertTyped(*table, json);
}

// Doubles each embedded quote, so a"b becomes "a""b"; an empty name gives "".
std::string quoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

}  // namespace vl::store
