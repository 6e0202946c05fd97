/*
 * Creates and upgrades the SQLite schema of the mirror. migrate leases a connection and reads
 * user_version, retrying both while SQLite reports busy or locked, then ties a progress handler to
 * the context and runs migrationBody inside a BEGIN IMMEDIATE transaction through
 * withMigrationLock, rolling back on any failure. migrationBody applies numbered steps chosen by
 * the stored version, adds missing columns, runs the CREATE statements and stamps the new version
 * last. retryOnBusy backs off from 5 ms up to 100 ms until a shared deadline. Driver
 * initialization succeeds once per process under a mutex.
 */
#include "store/schema.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include <fmt/core.h>

#include "cliutil/warnings.h"
#include "store/fulltext.h"
#include "store/store.h"

namespace vl::store {

namespace {

// `resources` and the table that replaces it when an older file is rekeyed.
std::string resourcesTableDDL(std::string_view createAndName) {
  // `createAndName` is the whole statement head, e.g. "CREATE TABLE IF NOT EXISTS resources" or
  // "CREATE TABLE resources_v2"; the key (resource_type, id) is what resourcesTableHasCompositeKey
  // checks for.
  return fmt::format(R"({} (
  id TEXT NOT NULL,
  resource_type TEXT NOT NULL,
  data JSON NOT NULL,
  synced_at DATETIME DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (resource_type, id)
))",
                     createAndName);
}

constexpr const char* kCreateSyncState = R"(CREATE TABLE IF NOT EXISTS sync_state (
  resource_type TEXT PRIMARY KEY,
  last_cursor TEXT,
  last_synced_at DATETIME,
  total_count INTEGER DEFAULT 0
))";

// Porter stemming over unicode61 tokens; id and resource_type are stored beside the content so
// search results can be joined back to `resources`.
constexpr const char* kCreateResourcesFTS =
    "CREATE VIRTUAL TABLE IF NOT EXISTS resources_fts USING fts5("
    "id, resource_type, content, tokenize='porter unicode61')";

// One row of `resources` as the full-text rebuild reads it.
struct resourceRow {
  std::string id;
  std::string resourceType;
  std::string data;
};

// Reads column 0 without checking for a row; a new file reports 0.
Result<int> readUserVersion(Conn conn) {
  auto stmt = conn.prepare("PRAGMA user_version");
  if (!stmt) return stmt.error();
  auto row = stmt->step();
  if (!row) return row.error();
  return static_cast<int>(stmt->int64(0));
}

// Statements of the migration end early once the caller's context has ended.
class ContextInterrupt {
 public:
  // SQLite calls check every 1000 virtual machine instructions, and a nonzero return interrupts
  // the running statement. Only a reference to the context is kept, so this object must not
  // outlive it.
  ContextInterrupt(Conn conn, const Context& ctx) : conn_(conn), ctx_(ctx) {
    sqlite3_progress_handler(conn_.raw(), 1000, &ContextInterrupt::check, this);
  }
  // Removes the handler so later statements on the pooled connection are no longer tied to this
  // context.
  ~ContextInterrupt() { sqlite3_progress_handler(conn_.raw(), 0, nullptr, nullptr); }
  ContextInterrupt(const ContextInterrupt&) = delete;
  ContextInterrupt& operator=(const ContextInterrupt&) = delete;

 private:
  static int check(void* self) { return static_cast<ContextInterrupt*>(self)->ctx_.err() ? 1 : 0; }
  Conn conn_;
  const Context& ctx_;
};

// A statement that failed to prepare fails the first row, as its execution would.
Error indexResourceRow(Result<Stmt>& insert, const resourceRow& r) {
  if (!insert) return insert.error();
  // Reset before rebinding lets the one prepared statement run again after the previous row.
  insert->reset();
  // The explicit rowid is ftsRowID of type and id, so a given row always lands at the same FTS
  // rowid; content is empty when the stored data does not decode.
  return insert->bindInt(1, ftsRowID(r.resourceType, r.id))
      .bindText(2, r.id)
      .bindText(3, r.resourceType)
      .bindText(4, searchableResourceContent(r.data))
      .run();
}

// Dropping first makes the rebuild start from an empty table with the current definition, whatever
// the old one held.
Error rebuildFTSTable(Conn conn) {
  if (auto err = conn.exec("DROP TABLE IF EXISTS resources_fts")) return Error::context("dropping resources_fts", err);
  if (auto err = conn.exec(kCreateResourcesFTS)) return Error::context("creating resources_fts", err);
  if (auto err = rebuildResourcesFTS(conn)) return Error::context("rebuilding resources_fts", err);
  return {};
}

// The full-text rebuild of the later steps, which have nothing to do without `resources`.
Error rebuildFTSIfResourcesExist(Conn conn) {
  auto exists = tableExists(conn, "resources");
  if (!exists) return exists.error();
  // Without `resources` there is nothing to index; the CREATE statements later make both tables
  // empty.
  return *exists ? rebuildFTSTable(conn) : Error();
}

Error migrationBody(Conn conn) {
  auto version = readUserVersion(conn);
  if (!version) return Error::context("reading schema version", version.error());
  // The version is read again inside the write transaction, so the steps follow the value under
  // the lock, not the one read before it.
  if (*version > kSchemaVersion) return newerThanSupported(*version);
  // Versions 0 and 1 get the (resource_type, id) key; that step also rebuilds the full-text table.
  if (*version < 2) {
    if (auto err = migrateResourcesCompositeKey(conn)) return Error::context("migrating resources composite key", err);
  }
  // Only version 2 takes this step; lower versions already rebuilt the table during the rekey.
  if (*version == 2) {
    if (auto err = migrateResourcesFTSRowIDs(conn)) return Error::context("migrating resources FTS rowids", err);
  }
  // Columns are added before the CREATE statements, which skip tables that exist; an older table
  // gains its new columns only here.
  if (auto err = backfillColumns(conn)) return Error::context("backfilling columns", err);
  for (const auto& sql : schemaStatements()) {
    if (auto err = conn.exec(sql)) return Error::context("migration failed", err);
  }
  if (auto err = migrateExtras(conn)) return Error::context("running extra migrations", err);
  // Every file below version 4 has its full-text content recomputed, after the CREATE statements
  // have run.
  if (*version < 4) {
    if (auto err = migrateResourcesFTSContent(conn)) return Error::context("migrating resources FTS content", err);
  }
  // Stamping a file that carries the version already would write a page on every
  // open, and make each reader pay a checkpoint with its syncs when it closes.
  if (*version == kSchemaVersion) return {};
  // The stamp is written inside the same transaction, so a rollback leaves the old version in
  // place.
  if (auto err = conn.exec(fmt::format("PRAGMA user_version = {}", kSchemaVersion)))
    return Error::context("stamp user_version", err);
  return {};
}

// Guards driverInitialized, which turns true only after a scratch connection was opened and
// closed; a failure leaves it false, so a later call tries again.
std::mutex driverInitMu;
bool driverInitialized = false;

}  // namespace

Error newerThanSupported(int version) {
  return Error::make(fmt::format(
      "database schema version {} is newer than supported version {}; upgrade the CLI binary or open an older database",
      version, kSchemaVersion));
}

// sleep reports true when the whole wait passed and false when the context ended first, as
// retryOnBusy reads it.
const RetryTimer& RetryTimer::real() {
  static const RetryTimer timer{
      [] { return SteadyClock::now(); },
      [](const Context& ctx, SteadyClock::duration d) { return !sleepContext(ctx, d); },
  };
  return timer;
}

bool isSQLiteBusy(const Error& err) {
  const auto* sqlite = err.as<SqliteErrorDetail>();
  if (!sqlite) return false;
  // Extended result codes keep the primary code in the low eight bits: SQLITE_BUSY_SNAPSHOT (517)
  // masks to 5, SQLITE_BUSY.
  const int primary = sqlite->code & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

Error retryOnBusy(const Context& ctx, SteadyClock::time_point deadline, std::string_view label,
                  const std::function<Error()>& op, const RetryTimer& timer) {
  // Waits grow 5, 10, 20, 40, 80 ms, then stay at 100 ms.
  SteadyClock::duration wait = std::chrono::milliseconds(5);
  for (;;) {
    Error err = op();
    if (!err) return {};
    // Any other error returns at once with the label and is not retried.
    if (!isSQLiteBusy(err)) return Error::context(label, err);
    // The deadline is checked only after a failed attempt, so at least one attempt always runs;
    // the returned error wraps the last busy error.
    if (timer.now() > deadline) {
      return Error::wrap(fmt::format("{}: timed out after 30s under SQLite contention: {}", label, err.message()), err);
    }
    if (!timer.sleep(ctx, wait)) return Error::context(label, ctx.err());
    wait = std::min<SteadyClock::duration>(wait * 2, std::chrono::milliseconds(100));
  }
}

Error execWithBusyRetry(const Context& ctx, Conn conn, SteadyClock::time_point deadline, std::string_view label,
                        std::string_view sql) {
  return retryOnBusy(ctx, deadline, label, [&] { return conn.exec(sql); });
}

Error ensureSQLiteDriverInitialized(const Context& ctx, const ConnectionSettings& settings) {
  std::lock_guard lock(driverInitMu);
  if (driverInitialized) return {};
  // The pool hands each connection to one thread at a time but to many threads over
  // its life, which needs a library built with thread support.
  if (!sqlite3_threadsafe()) return Error::make("initializing sqlite driver: SQLite was built without thread support");
  // A scratch database with the caller's settings; acquiring a connection is retried because
  // opening may meet a busy file.
  Database scratch(settings, 1);
  auto deadline = SteadyClock::now() + kBusyRetryBudget;
  Error err = retryOnBusy(ctx, deadline, "initializing sqlite driver", [&] {
    auto lease = scratch.acquire(ctx);
    return lease ? Error() : lease.error();
  });
  if (err) return err;
  // A failed close returns its error and leaves the flag false.
  if (auto closeErr = scratch.close()) return Error::context("closing sqlite initialization connection", closeErr);
  driverInitialized = true;
  return {};
}

bool sqliteDriverInitialized() {
  std::lock_guard lock(driverInitMu);
  return driverInitialized;
}

Error migrate(const Context& ctx, Database& db, const cliutil::WarningWriter& warnings) {
  // One deadline is shared by the lease, the version read, BEGIN and COMMIT.
  auto deadline = SteadyClock::now() + kBusyRetryBudget;
  // The lease is built inside the retry lambda and held until migrate returns, which keeps `conn`
  // valid.
  std::optional<Database::Lease> lease;
  Error err = retryOnBusy(ctx, deadline, "acquiring migration connection", [&] {
    auto acquired = db.acquire(ctx);
    if (!acquired) return acquired.error();
    lease.emplace(std::move(*acquired));
    return Error();
  });
  if (err) return err;
  Conn conn = lease->conn();

  int version = 0;
  err = retryOnBusy(ctx, deadline, "reading schema version", [&] {
    auto v = readUserVersion(conn);
    if (!v) return v.error();
    version = *v;
    return Error();
  });
  if (err) return err;
  // A file that is too new fails here without taking the write lock.
  if (version > kSchemaVersion) return newerThanSupported(version);

  // Declared after the lease, so it is destroyed first and removes its handler while the
  // connection is still leased.
  ContextInterrupt interrupt(conn, ctx);
  return withMigrationLock(ctx, conn, deadline, warnings, [&] { return migrationBody(conn); });
}

Error withMigrationLock(const Context& ctx, Conn conn, SteadyClock::time_point deadline,
                        const cliutil::WarningWriter& warnings, const std::function<Error()>& body) {
  // BEGIN IMMEDIATE takes the write lock at once, so processes that migrate together wait for each
  // other here, with busy retries.
  if (auto err = execWithBusyRetry(ctx, conn, deadline, "begin migration transaction", "BEGIN IMMEDIATE")) return err;
  auto rollback = [&] {
    // Outside the caller's context: a cancelled caller must still get its rollback.
    sqlite3_progress_handler(conn.raw(), 0, nullptr, nullptr);
    // A failed rollback is only warned about; the caller still receives the original error.
    if (auto err = conn.exec("ROLLBACK")) {
      warnings.write(fmt::format("warning: store migration rollback failed: {}\n", err.message()));
    }
  };
  if (auto err = body()) {
    rollback();
    return err;
  }
  // A COMMIT that stays busy past the deadline or fails otherwise is followed by a rollback.
  if (auto err = execWithBusyRetry(ctx, conn, deadline, "commit migration transaction", "COMMIT")) {
    rollback();
    return err;
  }
  return {};
}

std::vector<std::string> schemaStatements() {
  // Each statement can run on every open: the table comes before its indexes, and the full-text
  // table is created if absent.
  std::vector<std::string> statements{
      resourcesTableDDL("CREATE TABLE IF NOT EXISTS resources"),
      "CREATE INDEX IF NOT EXISTS idx_resources_type ON resources(resource_type)",
      "CREATE INDEX IF NOT EXISTS idx_resources_synced ON resources(synced_at)",
      kCreateSyncState,
      kCreateResourcesFTS,
  };
  for (auto& sql : typedTableDDL()) statements.push_back(std::move(sql));
  return statements;
}

std::vector<BackfillColumn> backfillList() {
  // Typed-table columns first, then the sync_state columns that older files may lack.
  std::vector<BackfillColumn> list = typedBackfillColumns();
  list.push_back({"sync_state", "last_cursor", "TEXT"});
  list.push_back({"sync_state", "last_synced_at", "DATETIME"});
  list.push_back({"sync_state", "total_count", "INTEGER DEFAULT 0"});
  return list;
}

Result<bool> tableExists(Conn conn, std::string_view table) {
  auto fail = [&](const Error& err) { return Error::context(fmt::format("checking table {}", table), err); };
  auto stmt = conn.prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
  if (!stmt) return fail(stmt.error());
  stmt->bindText(1, table);
  auto row = stmt->step();
  if (!row) return fail(row.error());
  // COUNT(*) always gives a row; the row check only guards the read.
  return *row && stmt->int64(0) > 0;
}

// table_info column 5 is the column's 1-based position in the primary key, 0 when outside it; the
// key counts as composite only when resource_type is 1 and id is 2. An older key on id alone gives
// id 1 and so false.
Result<bool> resourcesTableHasCompositeKey(Conn conn) {
  auto stmt = conn.prepare("PRAGMA table_info(resources)");
  if (!stmt) return Error::context("reading resources table info", stmt.error());
  std::map<std::string, int64_t, std::less<>> keyPosition;
  for (;;) {
    auto row = stmt->step();
    if (!row) return Error::context("reading resources table info rows", row.error());
    if (!*row) break;
    keyPosition[std::string(stmt->text(1))] = stmt->int64(5);
  }
  auto position = [&](std::string_view column) {
    auto it = keyPosition.find(column);
    return it == keyPosition.end() ? 0 : it->second;
  };
  return position("resource_type") == 1 && position("id") == 2;
}

Error ensureColumn(Conn conn, std::string_view table, std::string_view column, std::string_view declaredType) {
  auto lookup = conn.prepare("SELECT name FROM sqlite_master WHERE type='table' AND name=?");
  if (!lookup) return Error::context(fmt::format("checking table {}", table), lookup.error());
  lookup->bindText(1, table);
  auto found = lookup->step();
  if (!found) return Error::context(fmt::format("checking table {}", table), found.error());
  // The table is looked up directly before reading its columns.
  if (!*found) return {};  // the schema list creates it with every column

  auto info = conn.prepare(fmt::format("PRAGMA table_info({})", quoteIdentifier(table)));
  if (!info) return Error::context(fmt::format("table_info {}", table), info.error());
  for (;;) {
    auto row = info->step();
    if (!row) return Error::context(fmt::format("iterating table_info {}", table), row.error());
    if (!*row) break;
    // This match is case-sensitive; a name that differs only in case is caught by the ALTER
    // message below.
    if (info->text(1) == column) return {};
  }
  Error err = conn.exec(
      fmt::format("ALTER TABLE {} ADD COLUMN {} {}", quoteIdentifier(table), quoteIdentifier(column), declaredType));
  // The name exists under another letter case; SQLite compares column names without case
  // and says so only in its message (the code is the generic SQLITE_ERROR).
  if (err && err.message().find("duplicate column name") != std::string::npos) return {};
  if (err) return Error::context(fmt::format("add column {}.{}", table, column), err);
  return {};
}

Error backfillColumns(Conn conn) {
  for (const auto& c : backfillList()) {
    if (auto err = ensureColumn(conn, c.table, c.column, c.type)) return err;
  }
  return {};
}

Error migrateResourcesCompositeKey(Conn conn) {
  auto exists = tableExists(conn, "resources");
  if (!exists) return exists.error();
  if (!*exists) return {};
  auto composite = resourcesTableHasCompositeKey(conn);
  if (!composite) return composite.error();
  // The rows are copied into resources_v2, the old table is dropped and the copy renamed, all
  // inside the migration transaction.
  if (!*composite) {
    if (auto err = conn.exec(resourcesTableDDL("CREATE TABLE resources_v2")))
      return Error::context("creating resources_v2", err);
    if (auto err = conn.exec("INSERT INTO resources_v2 (id, resource_type, data, synced_at, updated_at) "
                             "SELECT id, resource_type, data, synced_at, updated_at FROM resources"))
      return Error::context("copying resources rows", err);
    if (auto err = conn.exec("DROP TABLE resources")) return Error::context("dropping old resources table", err);
    if (auto err = conn.exec("ALTER TABLE resources_v2 RENAME TO resources"))
      return Error::context("renaming resources_v2", err);
  }
  // Runs whether or not the table was rekeyed.
  return rebuildFTSTable(conn);
}

// Same rebuild as the version-4 step; each is chosen by a different version test in migrationBody.
Error migrateResourcesFTSRowIDs(Conn conn) { return rebuildFTSIfResourcesExist(conn); }

Error migrateResourcesFTSContent(Conn conn) { return rebuildFTSIfResourcesExist(conn); }

// The place for migrations that later versions add beside the numbered steps.
Error migrateExtras(Conn) { return {}; }

Error rebuildResourcesFTS(Conn conn) {
  // Every row is read into memory, and the select is finished at the end of the block before any
  // insert into resources_fts runs.
  std::vector<resourceRow> rows;
  {
    auto stmt = conn.prepare("SELECT id, resource_type, data FROM resources");
    if (!stmt) return Error::context("querying resources", stmt.error());
    for (;;) {
      auto row = stmt->step();
      if (!row) return Error::context("reading resource rows", row.error());
      if (!*row) break;
      rows.push_back({std::string(stmt->text(0)), std::string(stmt->text(1)), std::string(stmt->text(2))});
    }
  }
  // Prepared once and reused for every row; a prepare error is reported by the first row's
  // indexing.
  auto insert = conn.prepare("INSERT INTO resources_fts (rowid, id, resource_type, content) VALUES (?, ?, ?, ?)");
  for (const auto& r : rows) {
    if (auto err = indexResourceRow(insert, r))
      return Error::context(fmt::format("indexing resource {}/{}", r.resourceType, r.id), err);
  }
  return {};
}

}  // namespace vl::store
