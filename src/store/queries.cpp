// The read queries of the mirror and the sync bookkeeping.
#include <unordered_set>

#include <fmt/core.h>
#include <re2/re2.h>

#include "store/fields.h"
#include "store/fulltext.h"
#include "store/store.h"
#include "store/typed_tables.h"
#include "text/quote.h"
#include "text/timestamp.h"
#include "text/trim.h"

namespace vl::store {

namespace {

constexpr std::string_view kFieldNamePattern = "^[a-zA-Z_][a-zA-Z0-9_]*$";

bool validFieldName(std::string_view field) {
  static const RE2 re(kFieldNamePattern);
  return RE2::FullMatch(field, re);
}

Error invalidFieldName(std::string_view operation, std::string_view field) {
  return Error::make(
      fmt::format("{}: invalid field name {} (must match {})", operation, text::quote(field), kFieldNamePattern));
}

// Runs `body` on a pooled connection; reads take no write lock.
template <class Body>
auto withConnection(Database& db, Body&& body) -> decltype(body(std::declval<Conn>())) {
  auto lease = db.acquire();
  if (!lease) return lease.error();
  return body(lease->conn());
}

Result<int64_t> memoryMapLimit(Conn conn) {
  auto stmt = conn.prepare("PRAGMA mmap_size");
  if (!stmt) return stmt.error();
  auto row = stmt->step();
  if (!row) return row.error();
  return *row ? stmt->int64(0) : 0;
}

bool failed(const Error& err) { return static_cast<bool>(err); }
template <class T>
bool failed(const Result<T>& result) {
  return !result.ok();
}

// Runs `body` on a pooled connection that reads through SQLite's page cache instead
// of the memory map; the connection keeps its map for later queries. A scan of whole
// types reads each page once, and every mapped page it read would stay resident: the
// process would grow with the mirror up to the whole map. A ranked full-text search
// reads the same index pages many times over, and SQLite caches no mapped page, so
// each of those reads would go back to the map.
template <class Body>
auto withPageCacheConnection(Database& db, Body&& body) -> decltype(body(std::declval<Conn>())) {
  using Answer = decltype(body(std::declval<Conn>()));
  return withConnection(db, [&](Conn conn) -> Answer {
    auto mapped = memoryMapLimit(conn);
    if (!mapped) return mapped.error();
    if (Error err = conn.exec("PRAGMA mmap_size = 0")) return err;
    Answer answer = body(conn);
    Error restored = conn.exec(fmt::format("PRAGMA mmap_size = {}", *mapped));
    if (restored && !failed(answer)) return restored;
    return answer;
  });
}

// The first column of every row as text. A step error mid-way comes back as the
// error; callers treat any error as failure.
Result<std::vector<std::string>> collectTexts(Stmt& stmt) {
  std::vector<std::string> out;
  for (;;) {
    auto row = stmt.step();
    if (!row) return row.error();
    if (!*row) return out;
    out.emplace_back(stmt.text(0));
  }
}

// Non-NULL values of the first column, optionally without empty texts.
Result<std::vector<std::string>> collectNonNullTexts(Stmt& stmt, bool skipEmpty) {
  std::vector<std::string> out;
  for (;;) {
    auto row = stmt.step();
    if (!row) return row.error();
    if (!*row) return out;
    if (stmt.isNull(0)) continue;
    std::string_view value = stmt.text(0);
    if (skipEmpty && value.empty()) continue;
    out.emplace_back(value);
  }
}

Result<bool> hasTableNamed(Conn conn, std::string_view name) {
  auto stmt = conn.prepare("SELECT name FROM sqlite_master WHERE type='table' AND name=?");
  if (!stmt) return stmt.error();
  stmt->bindText(1, name);
  return stmt->step();
}

Result<bool> hasColumn(Conn conn, std::string_view table, std::string_view column) {
  auto stmt = conn.prepare("SELECT name FROM pragma_table_info(?) WHERE name=?");
  if (!stmt) return stmt.error();
  stmt->bindText(1, table).bindText(2, column);
  return stmt->step();
}

// The distinct non-empty values of a typed column; an error means "use the generic rows".
Result<std::vector<std::string>> typedFieldValues(Conn conn, std::string_view table, std::string_view field) {
  auto found = hasTableNamed(conn, table);
  if (!found) return found.error();
  if (!*found) return Error::make("no typed table");
  auto column = hasColumn(conn, table, field);
  if (!column) return column.error();
  if (!*column) return Error::make("no typed column");
  std::string col = quoteIdentifier(field);
  auto stmt = conn.prepare(
      fmt::format("SELECT DISTINCT {0} FROM {1} WHERE {0} IS NOT NULL AND {0} != ''", col, quoteIdentifier(table)));
  if (!stmt) return stmt.error();
  return collectNonNullTexts(*stmt, true);
}

// The full-text match of `query` over the generic rows `r`, best first, giving `columns`.
Result<Stmt> prepareSearch(Conn conn, std::string_view columns, const std::string& query, std::string_view typeFilter,
                           int limit) {
  std::string sql = fmt::format(
      "SELECT {} FROM resources r "
      "JOIN resources_fts f ON r.id = f.id AND r.resource_type = f.resource_type "
      "WHERE resources_fts MATCH ? ",
      columns);
  if (!typeFilter.empty()) sql += "AND r.resource_type = ? ";
  sql += "ORDER BY f.rank LIMIT ?";
  auto stmt = conn.prepare(sql);
  if (!stmt) return stmt.error();
  int index = 1;
  stmt->bindText(index++, query);
  if (!typeFilter.empty()) stmt->bindText(index++, typeFilter);
  stmt->bindInt(index, limit <= 0 ? Store::kDefaultSearchLimit : limit);
  return stmt;
}

}  // namespace

Result<std::string> Store::Get(std::string_view resourceType, std::string_view storageID) {
  return withConnection(*db_, [&](Conn conn) -> Result<std::string> {
    auto stmt = conn.prepare("SELECT data FROM resources WHERE resource_type = ? AND id = ?");
    if (!stmt) return stmt.error();
    stmt->bindText(1, resourceType).bindText(2, storageID);
    auto row = stmt->step();
    if (!row) return row.error();
    if (!*row) return ErrNoRows();
    return std::string(stmt->text(0));
  });
}

Result<std::string> Store::GetByAPIID(std::string_view resourceType, std::string_view id) {
  auto exact = Get(resourceType, id);
  if (exact || !exact.error().is(ErrNoRows())) return exact;
  // The storage ids from `id` up to `id` followed by byte 1 are `id` itself and
  // `id`, NUL, any parent: one range of the primary key. The order needs no column
  // beyond those of Get: read-only mirrors are read as an older release left them.
  std::string end(id);
  end += '\x01';
  return withConnection(*db_, [&](Conn conn) -> Result<std::string> {
    auto stmt = conn.prepare(
        "SELECT data FROM resources WHERE resource_type = ? AND id >= ? AND id < ? ORDER BY rowid DESC LIMIT 1");
    if (!stmt) return stmt.error();
    stmt->bindText(1, resourceType).bindText(2, id).bindText(3, end);
    auto row = stmt->step();
    if (!row) return row.error();
    if (!*row) return ErrNoRows();
    return std::string(stmt->text(0));
  });
}

Result<std::vector<std::string>> Store::List(std::string_view resourceType, int limit) {
  return withConnection(*db_, [&](Conn conn) -> Result<std::vector<std::string>> {
    // rowid breaks ties inside one second: the row inserted later comes first.
    // With a limit, the ordering pass reads only keys and `data` is fetched for the
    // rows returned, so a sorter never carries the bodies of the rows left out.
    std::string sql = limit > 0
                          ? "SELECT r.data FROM (SELECT rowid AS rid, updated_at AS u FROM resources "
                            "WHERE resource_type = ? ORDER BY updated_at DESC, rowid DESC LIMIT ?) k "
                            "JOIN resources r ON r.rowid = k.rid ORDER BY k.u DESC, k.rid DESC"
                          : "SELECT data FROM resources WHERE resource_type = ? ORDER BY updated_at DESC, rowid DESC";
    auto stmt = conn.prepare(sql);
    if (!stmt) return stmt.error();
    stmt->bindText(1, resourceType);
    if (limit > 0) stmt->bindInt(2, limit);
    return collectTexts(*stmt);
  });
}

Error Store::ScanRows(std::string_view resourceType,
                      const std::function<void(std::string_view data, const ListPosition& position)>& visit) {
  return withPageCacheConnection(*db_, [&](Conn conn) -> Error {
    auto stmt = conn.prepare("SELECT data, updated_at, rowid FROM resources WHERE resource_type = ?");
    if (!stmt) return stmt.error();
    stmt->bindText(1, resourceType);
    ListPosition position;
    for (;;) {
      auto row = stmt->step();
      if (!row) return row.error();
      if (!*row) return Error();
      position.updatedAt.assign(stmt->text(1));
      position.rowid = stmt->int64(2);
      visit(stmt->text(0), position);
    }
  });
}

Result<int64_t> Store::Count(std::string_view resourceType) {
  return withConnection(*db_, [&](Conn conn) -> Result<int64_t> {
    auto stmt = conn.prepare("SELECT COUNT(*) FROM resources WHERE resource_type = ?");
    if (!stmt) return stmt.error();
    stmt->bindText(1, resourceType);
    auto row = stmt->step();
    if (!row) return row.error();
    return stmt->int64(0);
  });
}

Result<std::map<std::string, int64_t>> Store::Status() {
  return withConnection(*db_, [&](Conn conn) -> Result<std::map<std::string, int64_t>> {
    auto stmt =
        conn.prepare("SELECT resource_type, COUNT(*) FROM resources GROUP BY resource_type ORDER BY resource_type");
    if (!stmt) return stmt.error();
    std::map<std::string, int64_t> counts;
    for (;;) {
      auto row = stmt->step();
      if (!row) return row.error();
      if (!*row) return counts;
      counts.emplace(stmt->text(0), stmt->int64(1));
    }
  });
}

Error Store::ScanRows(std::string_view resourceType, const std::function<Error(std::string_view data)>& visit) {
  return withPageCacheConnection(*db_, [&](Conn conn) -> Error {
    // No ORDER BY: sorting would make SQLite hold every row before handing out the first.
    auto stmt = conn.prepare("SELECT data FROM resources WHERE resource_type = ?");
    if (!stmt) return stmt.error();
    stmt->bindText(1, resourceType);
    for (;;) {
      auto row = stmt->step();
      if (!row) return row.error();
      if (!*row) return Error();
      if (Error err = visit(stmt->text(0))) return err;
    }
  });
}

Result<std::vector<std::string>> Store::Search(std::string_view text, int limit,
                                               const std::vector<std::string>& resourceTypes) {
  std::string query = ftsMatchQuery(text);
  if (query.empty()) return std::vector<std::string>{};
  std::string_view typeFilter = resourceTypes.empty() ? std::string_view() : text::trimSpace(resourceTypes.front());
  return withPageCacheConnection(*db_, [&](Conn conn) -> Result<std::vector<std::string>> {
    auto stmt = prepareSearch(conn, "r.data", query, typeFilter, limit);
    if (!stmt) return stmt.error();
    return collectTexts(*stmt);
  });
}

Result<std::vector<SearchHit>> Store::SearchHits(std::string_view text, int limit) {
  std::string query = ftsMatchQuery(text);
  if (query.empty()) return std::vector<SearchHit>{};
  return withPageCacheConnection(*db_, [&](Conn conn) -> Result<std::vector<SearchHit>> {
    // A mirror an older release made may lack updated_at; its rows then stand in
    // the order they were first stored.
    auto updated = hasColumn(conn, "resources", "updated_at");
    if (!updated) return updated.error();
    std::string columns = fmt::format("r.data, r.resource_type, r.id, r.rowid, {}", *updated ? "r.updated_at" : "NULL");
    auto stmt = prepareSearch(conn, columns, query, {}, limit);
    if (!stmt) return stmt.error();
    std::vector<SearchHit> hits;
    for (;;) {
      auto row = stmt->step();
      if (!row) return row.error();
      if (!*row) return hits;
      hits.push_back({.resourceType = std::string(stmt->text(1)),
                      .storageID = std::string(stmt->text(2)),
                      .data = std::string(stmt->text(0)),
                      .position = {.updatedAt = std::string(stmt->text(4)), .rowid = stmt->int64(3)}});
    }
  });
}

Result<std::vector<std::string>> Store::SearchCustomField(std::string_view text, int limit) {
  std::string query = ftsMatchQuery(text);
  if (query.empty()) return std::vector<std::string>{};
  if (limit <= 0) limit = kDefaultSearchLimit;
  return withPageCacheConnection(*db_, [&](Conn conn) -> Result<std::vector<std::string>> {
    auto stmt = conn.prepare(
        "SELECT t.data FROM \"custom_field\" t "
        "JOIN \"custom_field_fts\" ON \"custom_field_fts\".rowid = t.rowid "
        "WHERE \"custom_field_fts\" MATCH ? "
        "ORDER BY \"custom_field_fts\".rank LIMIT ?");
    if (!stmt) return stmt.error();
    stmt->bindText(1, query).bindInt(2, limit);
    return collectTexts(*stmt);
  });
}

Error Store::SaveSyncState(std::string_view resourceType, std::string_view cursor, int64_t totalCount) {
  auto session = beginWrite();
  if (!session) return session.error();
  auto stmt = session->conn().prepare(
      "INSERT INTO sync_state (resource_type, last_cursor, last_synced_at, total_count) VALUES (?, ?, ?, ?) "
      "ON CONFLICT(resource_type) DO UPDATE SET last_cursor = excluded.last_cursor, "
      "last_synced_at = excluded.last_synced_at, total_count = excluded.total_count");
  if (!stmt) return stmt.error();
  stmt->bindText(1, resourceType).bindText(2, cursor).bindText(3, timestamp()).bindInt(4, totalCount);
  return stmt->run();
}

Result<SyncState> Store::GetSyncState(std::string_view resourceType) {
  return withConnection(*db_, [&](Conn conn) -> Result<SyncState> {
    auto stmt = conn.prepare("SELECT last_cursor, last_synced_at, total_count FROM sync_state WHERE resource_type = ?");
    if (!stmt) return stmt.error();
    stmt->bindText(1, resourceType);
    auto row = stmt->step();
    if (!row) return row.error();
    if (!*row) return SyncState{};
    const char* names[] = {"last_cursor", "last_synced_at", "total_count"};
    for (int i = 0; i < 3; ++i) {
      if (stmt->isNull(i))
        return Error::make(fmt::format("reading sync state of {}: {} is NULL", resourceType, names[i]));
    }
    auto synced = text::parseRFC3339(stmt->text(1));
    if (!synced)
      return Error::make(fmt::format("reading sync state of {}: cannot parse last_synced_at {}", resourceType,
                                     text::quote(stmt->text(1))));
    return SyncState{std::string(stmt->text(0)), std::chrono::floor<std::chrono::seconds>(*synced), stmt->int64(2)};
  });
}

Result<std::optional<std::chrono::sys_seconds>> Store::LastSyncedAt(std::string_view resourceType) {
  const bool oneType = !text::trimSpace(resourceType).empty();
  return withConnection(*db_, [&](Conn conn) -> Result<std::optional<std::chrono::sys_seconds>> {
    auto stmt = conn.prepare(fmt::format("SELECT last_synced_at FROM sync_state{} ORDER BY last_synced_at ASC LIMIT 1",
                                         oneType ? " WHERE resource_type = ?" : " WHERE last_synced_at IS NOT NULL"));
    if (!stmt) return stmt.error();
    if (oneType) stmt->bindText(1, resourceType);
    auto row = stmt->step();
    if (!row) return row.error();
    if (!*row || stmt->isNull(0)) return std::optional<std::chrono::sys_seconds>();
    auto at = text::parseRFC3339(stmt->text(0));
    if (!at) return Error::make(fmt::format("reading last_synced_at: cannot parse {}", text::quote(stmt->text(0))));
    return std::optional(std::chrono::floor<std::chrono::seconds>(*at));
  });
}

Result<std::vector<std::string>> Store::ListIDs(std::string_view resourceType) {
  return withConnection(*db_, [&](Conn conn) -> Result<std::vector<std::string>> {
    auto typed = hasTableNamed(conn, resourceType);
    if (typed && *typed) {
      if (auto stmt = conn.prepare(fmt::format("SELECT id FROM {}", quoteIdentifier(resourceType)))) {
        if (auto ids = collectNonNullTexts(*stmt, false)) return ids;
      }
    }
    auto stmt = conn.prepare("SELECT id FROM resources WHERE resource_type = ?");
    if (!stmt) return stmt.error();
    stmt->bindText(1, resourceType);
    return collectNonNullTexts(*stmt, false);
  });
}

Result<std::vector<std::string>> Store::ListField(std::string_view resourceType, std::string_view field) {
  if (!validFieldName(field)) return invalidFieldName("ListField", field);
  return withConnection(*db_, [&](Conn conn) -> Result<std::vector<std::string>> {
    if (auto typed = typedFieldValues(conn, resourceType, field)) return typed;
    // json_valid first: one row that is not JSON would make json_extract fail the whole query.
    std::string path = fmt::format("'$.{}'", field);
    auto stmt =
        conn.prepare(fmt::format("SELECT DISTINCT json_extract(data, {0}) FROM resources "
                                 "WHERE resource_type = ? AND json_valid(data) AND json_extract(data, {0}) IS NOT NULL",
                                 path));
    if (!stmt) return stmt.error();
    stmt->bindText(1, resourceType);
    return collectNonNullTexts(*stmt, true);
  });
}

Result<std::vector<FieldSet>> Store::ListFieldSets(std::string_view resourceType,
                                                   const std::vector<std::string>& fields) {
  if (fields.empty()) return std::vector<FieldSet>{};
  for (const auto& field : fields) {
    if (!validFieldName(field)) return invalidFieldName("ListFieldSets", field);
  }
  return withConnection(*db_, [&](Conn conn) -> Result<std::vector<FieldSet>> {
    auto stmt = conn.prepare("SELECT id, data FROM resources WHERE resource_type = ?");
    if (!stmt) return stmt.error();
    stmt->bindText(1, resourceType);
    std::vector<FieldSet> sets;
    std::unordered_set<std::string> seen;
    for (;;) {
      auto row = stmt->step();
      if (!row) return row.error();
      if (!*row) return sets;
      std::string_view id = stmt->text(0);
      std::string_view data = stmt->text(1);
      // A stored answer that is no object (a bare text, an empty body) has no
      // fields but its id; one such row must not hide the others.
      json::Value object;
      if (auto decoded = DecodeJSONObject(data)) object = std::move(*decoded);
      FieldSet set;
      std::string key;
      bool complete = true;
      for (const auto& field : fields) {
        std::string value = field == "id" ? std::string(id) : ResourceIDString(LookupFieldValue(object, field));
        if (value.empty()) {
          complete = false;
          break;
        }
        if (!key.empty()) key += '\0';
        key += value;
        set.emplace(field, std::move(value));
      }
      if (complete && seen.insert(key).second) sets.push_back(std::move(set));
    }
  });
}

}  // namespace vl::store
