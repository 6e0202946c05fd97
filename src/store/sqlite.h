// A thin RAII layer over the SQLite C API: statements, connections and the
// store's pool of at most two connections.
//
// Texts are always bound and read with explicit lengths: storage ids carry a
// zero byte, which a C-string bind or read would cut off.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vl::store {

// Carried by every error that SQLite reported.
struct SqliteErrorDetail : ErrorDetail {
  int code = 0;  // extended result code
  explicit SqliteErrorDetail(int c) : code(c) {}
};

// SQLite's message for `rc` on `db`, as "<message> (<code>)", with the code attached.
Error sqliteError(sqlite3* db, int rc);

// The distinct error of a single-row read that found no row (test with Error::is).
const Error& ErrNoRows();

// A prepared statement. Parameters are numbered from 1, columns from 0.
class Stmt {
 public:
  Stmt() = default;
  Stmt(Stmt&& other) noexcept
      : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), bindError_(std::move(other.bindError_)) {}
  Stmt& operator=(Stmt&& other) noexcept;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt();

  Stmt& bindText(int index, std::string_view text);
  // Binds `text` without copying it, for a statement run by runAndReset: the
  // bytes must stay valid until then.
  Stmt& bindTextView(int index, std::string_view text);
  Stmt& bindInt(int index, int64_t value);
  Stmt& bindDouble(int index, double value);
  Stmt& bindNull(int index);

  // One step: true when a row is ready, false when the statement is done.
  Result<bool> step();
  // Steps to the end, discarding rows (PRAGMA journal_mode returns one).
  Error run();
  // Ready to run again with new bindings.
  void reset();
  // run(), then reset(): no binding outlives the call.
  Error runAndReset();

  bool isNull(int column) const;
  int columnType(int column) const;  // SQLITE_INTEGER, SQLITE_TEXT...
  // The column as text, with its full byte length; valid until the next step.
  std::string_view text(int column) const;
  int64_t int64(int column) const;

 private:
  friend class Conn;
  Stmt(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Error bindError(int rc) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  Error bindError_;  // the first failed bind, reported by step()
};

// A non-owning view of one open connection.
class Conn {
 public:
  explicit Conn(sqlite3* db) : db_(db) {}
  sqlite3* raw() const { return db_; }

  Result<Stmt> prepare(std::string_view sql) const;
  // Runs one statement without parameters to its end.
  Error exec(std::string_view sql) const;

 private:
  sqlite3* db_;
};

// Statements run again and again, prepared once per connection and kept by their
// SQL text. Clear it before the connections close.
class StatementCache {
 public:
  // Runs `sql` on `conn` to its end, preparing it on its first use there.
  Error run(Conn conn, const std::string& sql);
  void clear() { statements_.clear(); }

 private:
  std::map<std::pair<sqlite3*, std::string>, Stmt> statements_;
};

// A write transaction on one connection, rolled back unless committed.
//
// It begins IMMEDIATE, taking the database's write lock at BEGIN under the busy
// timeout: with deferred transactions, two processes writing one file at once
// lost rows and full-text entries of one of them (ConcurrencyTest shows it).
class Transaction {
 public:
  static Result<Transaction> begin(Conn conn);
  Transaction(Transaction&& other) noexcept : conn_(other.conn_), open_(std::exchange(other.open_, false)) {}
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  Conn conn() const { return conn_; }
  // On failure the transaction is rolled back.
  Error commit();

 private:
  explicit Transaction(Conn conn) : conn_(conn), open_(true) {}
  Conn conn_;
  bool open_;
};

// How every connection of a pool is opened.
struct ConnectionSettings {
  std::string path;                  // a plain file name; never read as a URI
  bool readOnly = false;             // read-only never creates the file
  std::vector<std::string> pragmas;  // run in order on every new connection
  // Read-only without the WAL's shared-memory file, for a folder where it cannot
  // be made; SQLite then assumes that nobody changes the file meanwhile.
  bool immutable = false;
};

// A pool of at most `maxOpen` connections, opened on demand. acquire() hands out
// one connection for exclusive use and waits while all are in use.
class Database {
 public:
  class Lease {
   public:
    Lease(Lease&& other) noexcept
        : db_(std::exchange(other.db_, nullptr)), conn_(std::exchange(other.conn_, nullptr)) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    Conn conn() const { return Conn(conn_); }

   private:
    friend class Database;
    Lease(Database* db, sqlite3* conn) : db_(db), conn_(conn) {}
    Database* db_;
    sqlite3* conn_;
  };

  Database(ConnectionSettings settings, int maxOpen);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Waits for a free connection, or until `ctx` ends; opens a new one while fewer than
  // maxOpen are open. A connection whose settings fail to apply is closed.
  Result<Lease> acquire(const Context& ctx = Context());
  // Closes every connection; the leases must have been released.
  Error close();

 private:
  Result<sqlite3*> openConnection() const;
  void release(sqlite3* conn);

  const ConnectionSettings settings_;
  const int maxOpen_;
  std::mutex mu_;
  std::condition_variable freed_;
  std::vector<sqlite3*> idle_;
  int open_ = 0;
  bool closed_ = false;
};

}  // namespace vl::store
