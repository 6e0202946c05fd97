/*
 * Opens the mirror database and writes generic resources into it. A read-write open creates the
 * folder with mode 0700 and the file with mode 0600. It then initialises the driver, builds a pool
 * of two connections with WAL settings and migrates the schema. A read-only open switches to an
 * immutable pool when the first read reports a read-only error. The reader open tries read-write
 * first and falls back to read-only, accepting the file only at kSchemaVersion. A write takes
 * writeMu_ and a leased connection through beginWrite, then upserts the generic row and replaces
 * its full-text row in one IMMEDIATE transaction; full-text failures only warn.
 */
#include "store/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fmt/core.h>

#include "cliutil/paths.h"
#include "cliutil/private_file.h"
#include "store/fulltext.h"
#include "store/schema.h"
#include "text/timestamp.h"

namespace vl::store {

namespace {

constexpr int kMaxOpenConnections = 2;

// Settings that every connection carries, read-write and read-only alike.
const char* const kSharedPragmas[] = {
    "PRAGMA busy_timeout = 5000",
    "PRAGMA foreign_keys = ON",
    "PRAGMA temp_store = MEMORY",
    "PRAGMA mmap_size = 268435456",
};

ConnectionSettings readWriteSettings(const std::string& path) {
  ConnectionSettings s{path, false, {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL"}};
  s.pragmas.insert(s.pragmas.end(), std::begin(kSharedPragmas), std::end(kSharedPragmas));
  return s;
}

ConnectionSettings readOnlySettings(const std::string& path) {
  return {path, true, {std::begin(kSharedPragmas), std::end(kSharedPragmas)}};
}

// The mirror holds customers' chats, names and phone numbers: a new file is the
// owner's alone, and SQLite gives its -wal and -shm files the same mode.
void createPrivateFile(const std::string& path) {
  // O_EXCL creates the file only when it is absent. The mode 0600 is still reduced by the process
  // umask.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // An existing file is left as it is; any other failure is SQLite's to report.
  if (fd >= 0) ::close(fd);
}

// The file, its folder or its filesystem refuses writes.
bool isReadOnlyError(const Error& err) {
  const auto* sqlite = err.as<SqliteErrorDetail>();
  // The primary code is compared, so an extended code also matches: SQLITE_READONLY_DIRECTORY is
  // 1544, and 1544 & 0xff gives 8, SQLITE_READONLY.
  return sqlite && (sqlite->code & 0xff) == SQLITE_READONLY;
}

}  // namespace

// timestamp() reads clock_, which is wall-clock time here.
Store::Store(std::unique_ptr<Database> db, std::string path, cliutil::WarningWriter warnings)
    : db_(std::move(db)),
      path_(std::move(path)),
      clock_([] { return std::chrono::system_clock::now(); }),
      warnings_(std::move(warnings)) {}

Store::~Store() { ignoreError(Close(), "a destructor has nobody to tell"); }

Result<std::unique_ptr<Store>> Store::OpenWithContext(const Context& ctx, const std::string& path,
                                                      cliutil::WarningWriter warnings) {
  // The folder must exist before createPrivateFile can make the file inside it.
  if (auto err = cliutil::makeDirs(cliutil::parentDir(path), 0700)) return Error::context("creating db directory", err);
  createPrivateFile(path);
  auto store = openPool(ctx, readWriteSettings(path), std::move(warnings));
  if (!store) return store;
  // Migration runs on the new pool before anyone else can use the store. If it fails, the pool is
  // closed and the migration error is the one returned.
  if (auto err = migrate(ctx, *(*store)->db_, (*store)->warnings_)) {
    ignoreError((*store)->Close(), "the migration's error is the one to report");
    return Error::context("running migrations", err);
  }
  return store;
}

Result<std::unique_ptr<Store>> Store::openPool(const Context& ctx, ConnectionSettings settings,
                                               cliutil::WarningWriter warnings) {
  std::string path = settings.path;
  // Driver initialisation runs before the pool is built, with the same settings the pool will use.
  if (auto err = ensureSQLiteDriverInitialized(ctx, settings)) return err;
  return std::unique_ptr<Store>(new Store(std::make_unique<Database>(std::move(settings), kMaxOpenConnections),
                                          std::move(path), std::move(warnings)));
}

Result<std::unique_ptr<Store>> Store::OpenReadOnlyContext(const Context& ctx, const std::string& path,
                                                          cliutil::WarningWriter warnings) {
  // A plain file name with the read-only flag: characters such as "?" or "#" in
  // the path cannot turn into URI parameters and change what is opened.
  auto store = openPool(ctx, readOnlySettings(path), warnings);
  if (!store) return store;
  // A WAL file whose folder cannot be written has no shared-memory file and no way
  // to make one, which its first read reports; then nobody can write it either, and
  // it is read as an immutable file.
  auto version = (*store)->SchemaVersion();
  // Only a read-only error on the first read leads to the immutable pool. A success or any other
  // error returns this first pool.
  if (version || !isReadOnlyError(version.error())) return store;
  ignoreError((*store)->Close(), "the read-only pool is replaced by the immutable one");
  ConnectionSettings immutable = readOnlySettings(path);
  immutable.immutable = true;
  return openPool(ctx, std::move(immutable), std::move(warnings));
}

Result<std::unique_ptr<Store>> Store::OpenReaderContext(const Context& ctx, const std::string& path,
                                                        cliutil::WarningWriter warnings) {
  // A read-write open also migrates the file. Only a read-only refusal falls through to the
  // read-only path.
  auto writable = OpenWithContext(ctx, path, warnings);
  if (writable || !isReadOnlyError(writable.error())) return writable;
  auto readable = OpenReadOnlyContext(ctx, path, std::move(warnings));
  if (!readable) return readable;
  auto version = (*readable)->SchemaVersion();
  if (!version) return version.error();
  // A file below kSchemaVersion would need a migration that cannot be written. The error names
  // both versions and carries the read-write error as its cause.
  if (*version == kSchemaVersion) return readable;
  if (*version > kSchemaVersion) return Error::context("running migrations", newerThanSupported(*version));
  return Error::withDetail(
      fmt::format("the mirror at {} is at schema version {} and needs a migration to version {}, but it cannot be "
                  "written: {}",
                  path, *version, kSchemaVersion, writable.error().message()),
      std::make_shared<ReadOnlyMirrorDetail>(), writable.error());
}

Error Store::Close() {
  // Cached statements are finalized first; otherwise sqlite3_close in db_->close() would fail with
  // SQLITE_BUSY.
  savepointStatements_.clear();
  return db_->close();
}

Result<int> Store::SchemaVersion() {
  auto lease = db_->acquire();
  if (!lease) return Error::context("read user_version", lease.error());
  auto stmt = lease->conn().prepare("PRAGMA user_version");
  if (!stmt) return Error::context("read user_version", stmt.error());
  auto row = stmt->step();
  if (!row) return Error::context("read user_version", row.error());
  return static_cast<int>(stmt->int64(0));
}

Result<Store::WriteSession> Store::beginWrite() {
  // writeMu_ is taken before a connection is leased, so this Store has one write session at a
  // time. The lock and the lease both move into the session.
  std::unique_lock lock(writeMu_);
  auto lease = db_->acquire();
  if (!lease) return lease.error();
  return WriteSession(std::move(lock), std::move(*lease));
}

std::string Store::timestamp() const { return text::formatRFC3339(clock_()); }

Error Store::upsertGenericResourceTx(Conn tx, std::string_view resourceType, std::string_view storageID,
                                     std::string_view json) {
  std::string syncedAt = timestamp();
  std::string updatedAt = timestamp();
  GenericRowWriter writer(tx, warnings_);
  // If the generic row fails, the full-text row is never touched. Upsert then returns without
  // committing, so the Transaction destructor rolls back.
  if (auto err = writer.upsertRow(resourceType, storageID, json, syncedAt, updatedAt)) return err;
  // The full-text row follows the generic row; failing it must not lose the write.
  writer.upsertFTSRow(resourceType, storageID, searchableResourceContent(json));
  return {};
}

// Each statement is prepared once in the constructor. A preparation failure stays in its Result
// and is reported when that statement is used.
Store::GenericRowWriter::GenericRowWriter(Conn tx, cliutil::WarningWriter warnings)
    : upsert_(tx.prepare(
          "INSERT INTO resources (id, resource_type, data, synced_at, updated_at) VALUES (?, ?, ?, ?, ?) "
          "ON CONFLICT(resource_type, id) DO UPDATE SET data = excluded.data, synced_at = excluded.synced_at, "
          "updated_at = excluded.updated_at")),
      ftsDelete_(tx.prepare("DELETE FROM resources_fts WHERE rowid = ?")),
      ftsInsert_(tx.prepare("INSERT INTO resources_fts (rowid, id, resource_type, content) VALUES (?, ?, ?, ?)")),
      warnings_(std::move(warnings)) {}

Error Store::GenericRowWriter::upsertRow(std::string_view resourceType, std::string_view storageID,
                                         std::string_view json, std::string_view syncedAt, std::string_view updatedAt) {
  if (!upsert_) return upsert_.error();
  // The views can be bound without copying because runAndReset clears the bindings before the
  // caller's strings go away.
  return upsert_->bindTextView(1, storageID)
      .bindTextView(2, resourceType)
      .bindTextView(3, json)
      .bindTextView(4, syncedAt)
      .bindTextView(5, updatedAt)
      .runAndReset();
}

void Store::GenericRowWriter::upsertFTSRow(std::string_view resourceType, std::string_view storageID,
                                           std::string_view content) {
  // The rowid comes from the type and id, so deleting then inserting at it replaces that
  // resource's single full-text entry.
  int64_t rowid = ftsRowID(resourceType, storageID);
  Error err;
  if (ftsDelete_) {
    err = ftsDelete_->bindInt(1, rowid).runAndReset();
  } else {
    err = ftsDelete_.error();
  }
  // A failed delete only warns, and the insert is still tried.
  if (err) warnings_.write(fmt::format("warning: FTS index cleanup failed: {}\n", err.message()));

  if (ftsInsert_) {
    err = ftsInsert_->bindInt(1, rowid)
              .bindTextView(2, storageID)
              .bindTextView(3, resourceType)
              .bindTextView(4, content)
              .runAndReset();
  } else {
    err = ftsInsert_.error();
  }
  if (err) warnings_.write(fmt::format("warning: FTS index update failed: {}\n", err.message()));
}

// The sequence is the write session, then BEGIN IMMEDIATE, then the upsert, then COMMIT. Any early
// return drops the transaction and rolls it back.
Error Store::Upsert(std::string_view resourceType, std::string_view storageID, std::string_view json) {
  auto session = beginWrite();
  if (!session) return session.error();
  auto tx = Transaction::begin(session->conn());
  if (!tx) return tx.error();
  if (auto err = upsertGenericResourceTx(tx->conn(), resourceType, storageID, json)) return err;
  return tx->commit();
}

}  // namespace vl::store
