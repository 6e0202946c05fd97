// UpsertBatch: one page of items in one transaction. Each typed row is isolated in
// a savepoint, so a typed failure loses only that row, never the generic rows.
//
// The full-text rows are written after the last savepoint: FTS5 flushes its
// pending index data to disk at each SAVEPOINT, which per item would turn one
// batch into thousands of tiny index segments and their merges. What commits is
// the same, since a savepoint only ever undoes its own typed row. They go in
// rowid order, too: FTS5 also flushes whenever a rowid is not above the last one
// it holds pending, and the hashed rowids of API order would flush nearly always.
#include <algorithm>
#include <chrono>
#include <optional>

#include <fmt/core.h>

#include "cliutil/warnings.h"
#include "store/fields.h"
#include "store/fulltext.h"
#include "store/resource_id.h"
#include "store/store.h"
#include "store/typed_tables.h"
#include "text/timestamp.h"

namespace vl::store {

namespace {

struct BatchCounts {
  int items = 0;
  int stored = 0;
  int withoutID = 0;
  int skipped = 0;
  int typedFailures = 0;
};

// `context` holds two {} for the resource type and the storage id.
Error itemError(std::string_view context, std::string_view resourceType, std::string_view storageID, Error cause) {
  return Error::context(fmt::format(fmt::runtime(context), resourceType, storageID), std::move(cause));
}

// The savepoint il_typed_<index> of one item. The statements of the first items
// are kept on the connection: every page that sync stores names its savepoints
// alike, while the later names of a long batch each come once.
class ItemSavepoint {
 public:
  static constexpr int kKeptItems = 128;

  ItemSavepoint(Conn tx, StatementCache& kept, int index)
      : tx_(tx), kept_(kept), name_(fmt::format("il_typed_{}", index)), keep_(index < kKeptItems) {}
  Error begin() const { return run("SAVEPOINT "); }
  Error release() const { return run("RELEASE SAVEPOINT "); }
  Error rollback() const { return run("ROLLBACK TO SAVEPOINT "); }

 private:
  Error run(std::string_view verb) const {
    const std::string sql = std::string(verb) + name_;
    return keep_ ? kept_.run(tx_, sql) : tx_.exec(sql);
  }

  Conn tx_;
  StatementCache& kept_;
  std::string name_;
  bool keep_;
};

// The typed write of an item inside its savepoint; an untyped type still takes
// and releases the savepoint.
Error runTypedInSavepoint(const ItemSavepoint& savepoint, std::optional<TypedRowWriter>& typed,
                          std::string_view resourceType, std::string_view storageID, const json::Value& object,
                          std::string_view json, std::string_view now, BatchCounts& counts) {
  if (Error err = savepoint.begin()) {
    return itemError("savepoint begin for {}/{}", resourceType, storageID, err);
  }
  Error typedErr = typed ? typed->upsertTx(storageID, object, json, now) : Error();
  if (!typedErr) {
    Error err = savepoint.release();
    return err ? itemError("release savepoint for {}/{}", resourceType, storageID, err) : Error();
  }
  if (Error err = savepoint.rollback()) {
    return Error::wrap(fmt::format("rollback to savepoint for {}/{} (typed err: {}): {}", resourceType, storageID,
                                   typedErr.message(), err.message()),
                       err);
  }
  if (Error err = savepoint.release()) {
    return itemError("release savepoint after rollback for {}/{}", resourceType, storageID, err);
  }
  ++counts.typedFailures;
  return {};
}

// The time of one timestamp column, row after row: the clock is read for every
// row, and its reading formatted again only when the second has changed.
class ColumnTime {
 public:
  std::string_view read(const Store::WallClock& clock) {
    const auto second = std::chrono::floor<std::chrono::seconds>(clock());
    if (text_.empty() || second != second_) {
      second_ = second;
      text_ = text::formatRFC3339(second);
    }
    return text_;
  }

 private:
  std::chrono::sys_seconds second_;
  std::string text_;
};

void warnAboutBatch(const cliutil::WarningWriter& warnings, const BatchCounts& c, std::string_view resourceType) {
  if (c.skipped > 0 && c.items > 0 && c.items < 2 * c.skipped) {
    warnings.write(
        fmt::format("warning: {}/{} {} items returned but not cached locally (no extractable ID field; offline lookup "
                    "against these rows will be incomplete; live queries unaffected)\n",
                    c.skipped, c.items, resourceType));
  }
  if (c.typedFailures > 0) {
    warnings.write(fmt::format("warning: {}/{} {} items: typed-table upsert failed; generic resources rows preserved\n",
                               c.typedFailures, c.items, resourceType));
  }
}

// The full-text row of one stored item.
struct FTSRow {
  int64_t rowid;
  std::string storageID;
  std::string content;
};

// The sort is stable, so an id given twice keeps the text of its last item.
void writeFTSRowsInRowIDOrder(Store::GenericRowWriter& generic, std::string_view resourceType,
                              std::vector<FTSRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const FTSRow& a, const FTSRow& b) { return a.rowid < b.rowid; });
  for (const FTSRow& r : rows) generic.upsertFTSRow(resourceType, r.storageID, r.content);
}

}  // namespace

BatchResult Store::UpsertBatch(std::string_view resourceType, const std::vector<std::string>& items) {
  auto session = beginWrite();
  if (!session) return {0, 0, Error::context("starting batch transaction", session.error())};
  auto tx = Transaction::begin(session->conn());
  if (!tx) return {0, 0, Error::context("starting batch transaction", tx.error())};
  const Conn conn = tx->conn();
  GenericRowWriter generic(conn, warnings_);
  std::optional<TypedRowWriter> typed;
  if (const TypedTable* table = findTypedTable(resourceType)) typed.emplace(conn, *table);

  BatchCounts counts;
  counts.items = static_cast<int>(items.size());
  std::vector<FTSRow> ftsRows;
  ColumnTime syncedAt, updatedAt, typedSyncedAt;
  for (int i = 0; i < counts.items; ++i) {
    const std::string& item = items[i];
    auto object = DecodeJSONObject(item);
    if (!object) {
      ++counts.skipped;
      continue;
    }
    std::string id = ExtractResourceID(resourceType, *object);
    if (id.empty()) {
      ++counts.skipped;
      ++counts.withoutID;
      continue;
    }
    std::string storageID = resourceStorageID(resourceType, id, *object);
    const std::string_view synced = syncedAt.read(clock_);
    const std::string_view updated = updatedAt.read(clock_);
    if (Error err = generic.upsertRow(resourceType, storageID, item, synced, updated)) {
      return {counts.stored, counts.withoutID, itemError("upserting {}/{}", resourceType, storageID, err)};
    }
    ++counts.stored;
    const ItemSavepoint savepoint(conn, savepointStatements_, i);
    if (Error err = runTypedInSavepoint(savepoint, typed, resourceType, storageID, *object, item,
                                        typedSyncedAt.read(clock_), counts)) {
      return {counts.stored, counts.withoutID, err};
    }
    int64_t rowid = ftsRowID(resourceType, storageID);
    ftsRows.push_back({rowid, std::move(storageID), searchableResourceContent(*object)});
  }
  writeFTSRowsInRowIDOrder(generic, resourceType, ftsRows);
  warnAboutBatch(warnings_, counts, resourceType);
  if (Error err = tx->commit()) return {0, counts.withoutID, err};
  return {counts.stored, counts.withoutID, Error()};
}

}  // namespace vl::store
