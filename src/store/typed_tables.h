// The typed mirror tables: one descriptor row per resource type drives their
// schema, their column backfill, their insert statements and their upserts.
//
// A typed row holds the same JSON as the generic `resources` row, under the same
// storage id, and copies a few fields into columns of their own so that they can
// be indexed and queried with plain SQL.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/json.h"
#include "store/fields.h"
#include "store/sqlite.h"

namespace vl::store {

struct TypedColumn {
  std::string_view name;
  std::string_view type;  // declared type: "TEXT" or "INTEGER"
  bool indexed = false;
};

struct TypedTable {
  std::string_view resourceType;    // the exact resource type string that selects this table
  std::string_view table;           // differs from resourceType only for custom-field
  std::string_view parentColumn;    // the NOT NULL column in second place; empty when none
  std::string_view storageIDField;  // joined to the id in the storage id; empty when none
  std::vector<TypedColumn> extras;  // nullable columns after synced_at, in table order

  // Every column, in table order.
  std::vector<std::string_view> columns() const;
};

// The 48 typed tables, in schema order.
const std::vector<TypedTable>& typedTables();

// The typed table of exactly this resource type string, or nullptr.
const TypedTable* findTypedTable(std::string_view resourceType);

// The CREATE TABLE, CREATE INDEX, full-text table and trigger statements of the
// typed tables, in the order migration runs them (all idempotent).
std::vector<std::string> typedTableDDL();

struct BackfillColumn {
  std::string_view table;
  std::string_view column;
  std::string_view type;  // a parent column is added as plain TEXT, without NOT NULL
};

// Every typed column except id, data and synced_at, for the migration of older files.
std::vector<BackfillColumn> typedBackfillColumns();

// The table's INSERT ... ON CONFLICT("id") DO UPDATE statement, one ? per column
// in table order.
std::string typedInsertSQL(const TypedTable& table);

// The typed-row step of one table (the upsert<Type>Tx of every type), with its
// insert statement prepared once on the caller's transaction so that a batch
// prepares it once, not per row. It takes no lock and writes nothing else: the
// caller holds the write lock and writes the generic row.
class TypedRowWriter {
 public:
  TypedRowWriter(Conn tx, const TypedTable& table);

  // Inserts or wholly replaces the row of `storageID`. A field the object lacks
  // becomes NULL. The only error is "insert into <table>: %w" (a statement that
  // failed to prepare fails every row).
  Error upsertTx(std::string_view storageID, const json::Value& object, std::string_view json,
                 std::string_view syncedAt);

 private:
  Error insertError(Error cause) const;

  const TypedTable* table_;
  std::optional<FieldKeys> parent_;  // the parent column's, when the table has one
  std::vector<FieldKeys> extras_;
  Result<Stmt> insert_;
};

// `name` in double quotes, inner double quotes doubled.
std::string quoteIdentifier(std::string_view name);

}  // namespace vl::store
