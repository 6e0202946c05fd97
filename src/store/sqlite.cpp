/*
 * Wraps the SQLite C API in owning types. Every SQLite failure becomes an Error that carries the
 * extended result code. Stmt keeps the first failed bind and reports it from step(). Conn prepares
 * and runs statements, and StatementCache keeps them per connection and SQL text. Transaction ends
 * with ROLLBACK unless commit() was called. Database pools connections: acquire() takes an idle
 * one or reserves a slot and opens a new one outside the lock, Lease hands it back through
 * release(), and close() shuts the idle ones and marks the pool so connections released later are
 * closed too.
 */
#include "store/sqlite.h"

#include <sqlite3.h>

#include <cctype>
#include <chrono>

#include <fmt/core.h>

namespace vl::store {

Error sqliteError(sqlite3* db, int rc) {
  // The handle's message belongs to rc only while the handle still reports rc.
  bool own = db && (sqlite3_errcode(db) & 0xff) == (rc & 0xff);
  // Masking with 0xff compares primary codes, so the handle still matches when it holds an
  // extended code. For example, if rc is 5 (SQLITE_BUSY) and the handle holds 517, the error
  // carries 517, and 517 & 0xff gives 5 back to callers.
  int code = own ? sqlite3_extended_errcode(db) : rc;
  const char* message = own ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return Error::withDetail(fmt::format("{} ({})", message, code), std::make_shared<SqliteErrorDetail>(code));
}

// The Error is built on the first call, and every later call returns that same object.
const Error& ErrNoRows() {
  static const Error err = Error::make("sql: no rows in result set");
  return err;
}

// --- Stmt ---

Stmt& Stmt::operator=(Stmt&& other) noexcept {
  // Self-move is skipped. The statement held here is finalized before it is overwritten so it does
  // not leak; finalizing null is a no-op.
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
    bindError_ = std::move(other.bindError_);
  }
  return *this;
}

// A moved-from Stmt holds null, which sqlite3_finalize ignores.
Stmt::~Stmt() { sqlite3_finalize(stmt_); }

Error Stmt::bindError(int rc) const { return rc == SQLITE_OK ? Error() : sqliteError(db_, rc); }

Stmt& Stmt::bindText(int index, std::string_view text) {
  // SQLITE_TRANSIENT: the caller's buffer may be gone before the statement runs.
  int rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  // Later binds still run, but only the first failure is kept for step() to report.
  if (!bindError_) bindError_ = bindError(rc);
  return *this;
}

Stmt& Stmt::bindTextView(int index, std::string_view text) {
  int rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (!bindError_) bindError_ = bindError(rc);
  return *this;
}

Stmt& Stmt::bindInt(int index, int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (!bindError_) bindError_ = bindError(rc);
  return *this;
}

Stmt& Stmt::bindDouble(int index, double value) {
  int rc = sqlite3_bind_double(stmt_, index, value);
  if (!bindError_) bindError_ = bindError(rc);
  return *this;
}

Stmt& Stmt::bindNull(int index) {
  int rc = sqlite3_bind_null(stmt_, index);
  if (!bindError_) bindError_ = bindError(rc);
  return *this;
}

Result<bool> Stmt::step() {
  // A statement with a failed bind is never stepped.
  if (bindError_) return bindError_;
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any other code, such as SQLITE_BUSY, becomes an error.
  return sqliteError(db_, rc);
}

Error Stmt::run() {
  for (;;) {
    auto row = step();
    if (!row) return row.error();
    // Rows are stepped past until SQLITE_DONE.
    if (!*row) return {};
  }
}

void Stmt::reset() {
  sqlite3_reset(stmt_);
  // sqlite3_reset keeps bindings, so they are cleared here as well. Otherwise a bindTextView
  // pointer would outlive the caller's buffer.
  sqlite3_clear_bindings(stmt_);
  bindError_ = Error();
}

Error Stmt::runAndReset() {
  Error err = run();
  // The reset also runs after an error, so a cached statement starts clean on its next use.
  reset();
  return err;
}

bool Stmt::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

int Stmt::columnType(int column) const { return sqlite3_column_type(stmt_, column); }

std::string_view Stmt::text(int column) const {
  // Read the pointer first: column_bytes then reports the size of that same text.
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // A NULL column also yields an empty view; isNull tells the two apart.
  if (!p) return {};
  return {p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))};
}

int64_t Stmt::int64(int column) const { return sqlite3_column_int64(stmt_, column); }

// --- Conn ---

Result<Stmt> Conn::prepare(std::string_view sql) const {
  sqlite3_stmt* stmt = nullptr;
  // The explicit length means the SQL need not be NUL-terminated. Only the first statement in the
  // text is compiled, because the tail is discarded.
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return sqliteError(db_, rc);
  }
  return Stmt(db_, stmt);
}

Error Conn::exec(std::string_view sql) const {
  auto stmt = prepare(sql);
  if (!stmt) return stmt.error();
  return stmt->run();
}

// --- StatementCache ---

Error StatementCache::run(Conn conn, const std::string& sql) {
  // The raw handle is part of the key, so the same SQL on two connections gets two entries.
  auto key = std::make_pair(conn.raw(), sql);
  auto it = statements_.find(key);
  if (it == statements_.end()) {
    auto stmt = conn.prepare(sql);
    if (!stmt) return stmt.error();
    it = statements_.emplace(std::move(key), std::move(*stmt)).first;
  }
  return it->second.runAndReset();
}

// --- Transaction ---

Result<Transaction> Transaction::begin(Conn conn) {
  // If BEGIN fails, no Transaction exists and there is nothing to roll back.
  if (auto err = conn.exec("BEGIN IMMEDIATE")) return err;
  return Transaction(conn);
}

Transaction::~Transaction() {
  // This runs for a transaction that was never committed. A moved-from object has open_ false and
  // does nothing.
  if (open_) ignoreError(conn_.exec("ROLLBACK"), "an abandoned transaction ends with its connection");
}

Error Transaction::commit() {
  // open_ is cleared before COMMIT, so the destructor never ends the transaction a second time,
  // whatever COMMIT returns.
  open_ = false;
  Error err = conn_.exec("COMMIT");
  // A failed COMMIT can leave the transaction open (SQLITE_BUSY); end it here.
  if (err && !sqlite3_get_autocommit(conn_.raw())) {
    ignoreError(conn_.exec("ROLLBACK"), "the COMMIT's own error is the one to report");
  }
  return err;
}

// --- Database ---

Database::Database(ConnectionSettings settings, int maxOpen) : settings_(std::move(settings)), maxOpen_(maxOpen) {}

Database::~Database() { ignoreError(close(), "a destructor has nobody to tell"); }

Database::Lease::~Lease() {
  // A moved-from lease has a null db_ and returns nothing to the pool.
  if (db_) db_->release(conn_);
}

namespace {

// "immutable" exists only as a URI parameter. Every byte of the path but letters,
// digits, "-._~" and "/" is escaped, so no "?", "#" or "%" of a file name can
// add a parameter or change which file is opened.
std::string immutableURI(std::string_view path) {
  std::string uri = path.starts_with('/') ? "file://" : "file:";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      uri += static_cast<char>(c);
    } else {
      uri += fmt::format("%{:02X}", c);
    }
  }
  return uri + "?immutable=1";
}

}  // namespace

Result<sqlite3*> Database::openConnection() const {
  int flags = settings_.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  // Each connection is used by one lease at a time, so SQLite's own mutex is not needed.
  flags |= SQLITE_OPEN_NOMUTEX;
  std::string name = settings_.path;
  if (settings_.readOnly && settings_.immutable) {
    name = immutableURI(settings_.path);
    flags |= SQLITE_OPEN_URI;
  }
  sqlite3* db = nullptr;
  // sqlite3_open_v2 can return a handle even when it fails. The error is read from that handle
  // before it is closed.
  int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    Error err = sqliteError(db, rc);
    sqlite3_close_v2(db);
    return err;
  }
  // Extended codes are turned on, which is why sqliteError and callers mask with 0xff.
  sqlite3_extended_result_codes(db, 1);
  for (const auto& pragma : settings_.pragmas) {
    if (auto err = Conn(db).exec(pragma)) {
      sqlite3_close_v2(db);
      return err;
    }
  }
  return db;
}

Result<Database::Lease> Database::acquire(const Context& ctx) {
  std::unique_lock lock(mu_);
  for (;;) {
    if (closed_) return Error::make("sql: database is closed");
    // Idle connections are reused last-in first-out.
    if (!idle_.empty()) {
      sqlite3* conn = idle_.back();
      idle_.pop_back();
      return Lease(this, conn);
    }
    if (open_ < maxOpen_) break;
    // The context is checked only when the caller would have to wait.
    if (auto err = ctx.err()) return err;
    // Cancellation does not notify this pool; look at the context now and then.
    freed_.wait_for(lock, std::chrono::milliseconds(20));
  }
  ++open_;  // reserve the slot, then open without holding the lock
  lock.unlock();
  auto conn = openConnection();
  if (!conn) {
    // The reserved slot is given back, and one waiter is woken so it can try to open a connection.
    lock.lock();
    --open_;
    freed_.notify_one();
    return conn.error();
  }
  return Lease(this, *conn);
}

void Database::release(sqlite3* conn) {
  {
    std::lock_guard lock(mu_);
    if (closed_) {
      sqlite3_close_v2(conn);
      --open_;
      return;
    }
    idle_.push_back(conn);
  }
  freed_.notify_one();
}

Error Database::close() {
  std::lock_guard lock(mu_);
  if (closed_) return {};
  closed_ = true;
  Error first;
  for (sqlite3* conn : idle_) {
    // sqlite3_close fails with SQLITE_BUSY while statements remain unfinalized. sqlite3_close_v2
    // then defers the close until they are finalized. Only the first error is returned.
    int rc = sqlite3_close(conn);
    if (rc != SQLITE_OK && !first) first = sqliteError(conn, rc);
    if (rc != SQLITE_OK) sqlite3_close_v2(conn);
    --open_;
  }
  idle_.clear();
  // Leased connections are not closed here; release() closes them once closed_ is set. Waiters
  // wake, see closed_ and fail.
  freed_.notify_all();
  return first;
}

}  // namespace vl::store
