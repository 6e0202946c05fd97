/*
 * Tests opening the store. This covers creating directories and the full schema, owner-only file
 * modes, settings on every pooled connection, reopening without changes, refusing newer or
 * non-database files, migrating older files with rollback on failure, read-only and immutable
 * opening of literal paths, and concurrent writers across threads and processes. Each test works
 * in its own TempDir and checks the file through RawDB as well as the Store API.
 */
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "store/schema.h"
#include "store_test_util.h"

namespace vl::store {
namespace {

using namespace std::chrono_literals;
using testing::RawDB;
using testing::TempDir;

// Counts schema objects matching a caller-supplied condition.
int64_t objects(RawDB& raw, const std::string& where) {
  return raw.count("SELECT COUNT(*) FROM sqlite_master WHERE " + where);
}

// Every object of the file with its statement, one per line.
std::string schemaSnapshot(RawDB& raw) {
  // Ordered by type and name, so two snapshots compare equal whatever order the objects were
  // created in. A null sql, as on automatic indexes, becomes empty.
  return raw.scalar(
      "SELECT group_concat(type || ' ' || name || ' ' || ifnull(sql, ''), char(10)) "
      "FROM (SELECT * FROM sqlite_master ORDER BY type, name)");
}

// A fresh connection on each call, so the value read is the one on disk at that moment.
int userVersion(const std::string& path) {
  RawDB raw(path);
  return static_cast<int>(raw.count("PRAGMA user_version"));
}

// A file as an older release left it: `resources` keyed by id alone, at version 1.
void writeVersion1File(const std::string& path) {
  // The rows carry explicit timestamps so the migration test can check that they survive the
  // rekey.
  RawDB raw(path);
  raw.exec(R"(CREATE TABLE resources (id TEXT PRIMARY KEY, resource_type TEXT NOT NULL, data JSON NOT NULL,
               synced_at DATETIME DEFAULT CURRENT_TIMESTAMP, updated_at DATETIME DEFAULT CURRENT_TIMESTAMP))");
  raw.exec(R"(INSERT INTO resources VALUES ('c1', 'chats', '{"title":"hello world"}', '2024-01-01T00:00:00Z',
               '2024-01-02T00:00:00Z'), ('a1', 'agents', '{"name":"Support bot"}', '2024-01-03T00:00:00Z',
               '2024-01-03T00:00:00Z'))");
  raw.exec("CREATE TABLE sync_state (resource_type TEXT PRIMARY KEY, last_cursor TEXT, last_synced_at DATETIME)");
  raw.exec("CREATE TABLE chats (id TEXT PRIMARY KEY, data JSON NOT NULL, synced_at DATETIME)");
  raw.exec("PRAGMA user_version = 1");
}

// The missing directories a and a/b are created with mode 0700, and the version lands at 4.
TEST(OpenTest, CreatesDirectoriesAndTheWholeSchema) {
  TempDir dir;
  std::string path = dir.file("a/b/data.db");
  auto store = testing::openStore(path);
  ASSERT_TRUE(store);
  for (const char* sub : {"a", "a/b"}) {
    struct stat st {};
    ASSERT_EQ(::stat(dir.file(sub).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << sub;
  }
  EXPECT_EQ(*store->SchemaVersion(), 4);
  RawDB raw(path);
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM resources_fts"), 0);
  EXPECT_EQ(raw.scalar("PRAGMA journal_mode"), "wal");
  // Nothing is missing: running every schema statement again creates nothing new.
  const std::string created = schemaSnapshot(raw);
  // Re-running every schema statement leaves the snapshot unchanged, so each statement is a no-op
  // on a complete file.
  for (const std::string& sql : schemaStatements()) raw.exec(sql);
  EXPECT_EQ(schemaSnapshot(raw), created);
  // Every backfill column is present exactly once in its table.
  for (const BackfillColumn& c : backfillList()) {
    EXPECT_EQ(
        raw.count(fmt::format("SELECT COUNT(*) FROM pragma_table_info('{}') WHERE name = '{}'", c.table, c.column)), 1)
        << c.table << "." << c.column;
  }
}

TEST(OpenTest, TheMirrorAndItsLogFilesAreTheOwnersAlone) {
  TempDir dir;
  std::string path = dir.file("data.db");
  // With the mask at 0, a 0600 result must come from the store itself and not from the process
  // mask.
  const mode_t previous = ::umask(0);  // nothing of the owner-only mode may come from the caller's mask
  auto store = testing::openStore(path);
  ::umask(previous);
  ASSERT_TRUE(store);
  // A write creates the -wal and -shm files, so all three exist to be checked.
  ASSERT_FALSE(store->Upsert("chats", "c1", R"({"phone":"+5511"})"));
  for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
  }
}

TEST(OpenTest, ADirectoryThatCannotBeMadeIsReported) {
  TempDir dir;
  std::ofstream(dir.file("plain")) << "x";
  auto store = Store::OpenWithContext(Context(), dir.file("plain/sub/data.db"), cliutil::WarningWriter());
  ASSERT_FALSE(store.ok());
  // rfind with position 0 is a starts-with test. mkdir fails because a plain file sits where a
  // directory must be.
  EXPECT_EQ(store.error().message().rfind("creating db directory: mkdir ", 0), 0u) << store.error().message();
}

TEST(OpenTest, EveryPooledConnectionCarriesTheSettings) {
  TempDir dir;
  auto store = testing::openStore(dir.file("data.db"));
  ASSERT_TRUE(store);
  // Two leases are held at once. With both held, a third acquire cannot get a connection before
  // its 30 ms deadline and fails with ErrDeadlineExceeded.
  auto first = store->DB().acquire();
  auto second = store->DB().acquire();
  ASSERT_TRUE(first.ok() && second.ok());
  for (Conn conn : {first->conn(), second->conn()}) {
    // temp_store 2 keeps temporary data in memory, and synchronous 1 is NORMAL. These must hold on
    // every connection, not only the first.
    for (auto [pragma, want] : {std::pair{"busy_timeout", 5000},
                                {"foreign_keys", 1},
                                {"temp_store", 2},
                                {"synchronous", 1},
                                {"mmap_size", 268435456}}) {
      auto stmt = conn.prepare(std::string("PRAGMA ") + pragma);
      ASSERT_TRUE(stmt.ok() && *stmt->step());
      EXPECT_EQ(stmt->int64(0), want) << pragma;
    }
  }
  // A third acquire waits for a free connection; a context ends that wait.
  auto third = store->DB().acquire(Context().withTimeout(30ms));
  ASSERT_FALSE(third.ok());
  EXPECT_TRUE(third.error().is(ErrDeadlineExceeded()));
}

TEST(OpenTest, ReopeningChangesNothing) {
  TempDir dir;
  std::string path = dir.file("data.db");
  {
    auto store = testing::openStore(path);
    ASSERT_FALSE(store->Upsert("chats", "c1", R"({"t":"kept words"})"));
    ASSERT_FALSE(store->SaveSyncState("chats", "cur", 1));
    ASSERT_FALSE(store->UpsertCustomField(R"({"id":"f1","name":"Plan"})"));
  }
  // The snapshot covers full-text rowids and content, resource and custom-field rows with their
  // timestamps, sync state and schema text. An equal snapshot after two reopens shows that nothing
  // was rewritten or reindexed.
  auto snapshot = [&] {
    RawDB raw(path);
    return raw.scalar("SELECT group_concat(rowid || ':' || id || ':' || content) FROM resources_fts") +
           raw.scalar("SELECT group_concat(id || data || synced_at) FROM resources") +
           raw.scalar("SELECT group_concat(rowid || id || data || synced_at) FROM custom_field") +
           raw.scalar("SELECT group_concat(rowid) FROM custom_field_fts WHERE custom_field_fts MATCH 'Plan'") +
           raw.scalar(
               "SELECT group_concat(resource_type || last_cursor || last_synced_at || total_count) FROM "
               "sync_state") +
           raw.scalar("SELECT group_concat(sql) FROM sqlite_master");
  };
  std::string before = snapshot();
  ASSERT_TRUE(testing::openStore(path));
  ASSERT_TRUE(testing::openStore(path));
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(userVersion(path), 4);
}

// Readers open the mirror for every command: a file at the current version is
// left byte for byte and untouched, so closing it costs no checkpoint.
TEST(OpenTest, OpeningACurrentFileWritesNothing) {
  TempDir dir;
  std::string path = dir.file("data.db");
  ASSERT_TRUE(testing::openStore(path));
  // Compares modification time to the nanosecond. The 20 ms sleep gives any write during the
  // reopen room to move it.
  auto modified = [&] {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return std::pair(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  };
  const auto before = modified();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(testing::openStore(path));
  EXPECT_EQ(modified(), before);
  EXPECT_EQ(userVersion(path), 4);
}

TEST(OpenTest, NewerSchemaIsRefusedAndLeftAlone) {
  TempDir dir;
  std::string path = dir.file("data.db");
  {
    RawDB raw(path);
    // One above the supported version 4.
    raw.exec("PRAGMA user_version = 5");
  }
  auto store = Store::OpenWithContext(Context(), path, cliutil::WarningWriter());
  ASSERT_FALSE(store.ok());
  EXPECT_EQ(store.error().message(),
            "running migrations: database schema version 5 is newer than supported version 4; upgrade the CLI "
            "binary or open an older database");
  RawDB raw(path);
  EXPECT_EQ(raw.count("PRAGMA user_version"), 5);
  // The refused file gains no tables, and its version is not lowered.
  EXPECT_EQ(objects(raw, "type = 'table'"), 0);
}

TEST(OpenTest, AFileThatIsNotADatabaseIsRefusedAndKept) {
  TempDir dir;
  std::string path = dir.file("data.db");
  const std::string junk(5000, 'x');
  std::ofstream(path) << junk;
  // Once the driver is initialised the failure comes from the migration's first connection.
  ASSERT_TRUE(testing::openStore(dir.file("other.db")));
  // The earlier open of other.db initialises the driver, so this failure comes from the
  // migration's connection and carries that prefix. The junk content stays byte for byte.
  auto store = Store::OpenWithContext(Context(), path, cliutil::WarningWriter());
  ASSERT_FALSE(store.ok());
  EXPECT_EQ(
      store.error().message().rfind("running migrations: acquiring migration connection: file is not a database", 0),
      0u)
      << store.error().message();
  std::ifstream in(path);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, junk);
}

TEST(OpenTest, Version1FileIsRekeyedAndIndexed) {
  TempDir dir;
  std::string path = dir.file("data.db");
  // A version 1 file has resources keyed by id alone. Opening rekeys it on resource_type then id,
  // with pk positions 1 and 2.
  writeVersion1File(path);
  auto store = testing::openStore(path);
  ASSERT_TRUE(store);
  RawDB raw(path);
  EXPECT_EQ(raw.count("PRAGMA user_version"), 4);
  EXPECT_EQ(raw.scalar("SELECT group_concat(name || pk) FROM pragma_table_info('resources') WHERE pk > 0"),
            "id2,resource_type1");
  EXPECT_EQ(
      raw.scalar("SELECT group_concat(v) FROM (SELECT id || synced_at || updated_at AS v FROM resources ORDER BY id)"),
      "a12024-01-03T00:00:00Z2024-01-03T00:00:00Z,c12024-01-01T00:00:00Z2024-01-02T00:00:00Z");
  // The migration adds both indexes and builds the full-text index from the two existing rows, so
  // Search finds the old chat.
  EXPECT_EQ(objects(raw, "name IN ('idx_resources_type', 'idx_resources_synced')"), 2);
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM resources_fts"), 2);
  EXPECT_EQ(store->Search("hello", 0)->size(), 1u);
  // Columns that older tables lack are added, parent columns without NOT NULL.
  EXPECT_EQ(raw.scalar("SELECT type || ',' || \"notnull\" FROM pragma_table_info('chats') WHERE name = 'workspace_id'"),
            "TEXT,0");
  EXPECT_EQ(raw.scalar("SELECT type || ' ' || dflt_value FROM pragma_table_info('sync_state') WHERE name = "
                       "'total_count'"),
            "INTEGER 0");
}

// A full-text row that belongs to no resource shows whether the index was rebuilt.
bool indexRebuiltOnOpen(int version) {
  // A real row is written first, then a ghost full-text row with no resource is added and the
  // version is set by hand. A rebuild on reopen removes the ghost, and the function reports
  // whether it is gone.
  TempDir dir;
  std::string path = dir.file("data.db");
  {
    auto store = testing::openStore(path);
    EXPECT_FALSE(store->Upsert("chats", "c1", R"({"t":"real row"})"));
  }
  {
    RawDB raw(path);
    raw.exec("INSERT INTO resources_fts (rowid, id, resource_type, content) VALUES (1, 'ghost', 'x', 'sentinel')");
    raw.exec("PRAGMA user_version = " + std::to_string(version));
  }
  auto store = testing::openStore(path);
  RawDB raw(path);
  EXPECT_EQ(raw.count("PRAGMA user_version"), 4);
  EXPECT_EQ(store->Search("real", 0)->size(), 1u);
  return raw.count("SELECT COUNT(*) FROM resources_fts WHERE id = 'ghost'") == 0;
}

TEST(OpenTest, FullTextIndexIsRebuiltBelowVersion4Only) {
  // Versions 1 to 3 rebuild the index, while version 4 keeps the ghost row.
  for (int version : {1, 2, 3}) EXPECT_TRUE(indexRebuiltOnOpen(version)) << version;
  EXPECT_FALSE(indexRebuiltOnOpen(4));
}

TEST(OpenTest, FailingSchemaStatementRollsEverythingBack) {
  TempDir dir;
  std::string path = dir.file("data.db");
  writeVersion1File(path);
  {
    RawDB raw(path);
    // The index occupies the name the agent typed table needs, so creating that table fails
    // partway through the migration.
    raw.exec("CREATE INDEX \"agent\" ON chats(id)");  // takes a typed table's name
  }
  auto store = Store::OpenWithContext(Context(), path, cliutil::WarningWriter());
  ASSERT_FALSE(store.ok());
  EXPECT_EQ(store.error().message().rfind("running migrations: migration failed: ", 0), 0u) << store.error().message();
  RawDB raw(path);
  // Everything is rolled back: the version is still 1, the key is still id alone, and no full-text
  // table exists.
  EXPECT_EQ(raw.count("PRAGMA user_version"), 1);
  EXPECT_EQ(raw.scalar("SELECT group_concat(name) FROM pragma_table_info('resources') WHERE pk > 0"), "id");
  EXPECT_EQ(objects(raw, "name = 'resources_fts'"), 0);
}

TEST(OpenTest, ColumnsPresentUnderAnotherCaseAreLeftAlone) {
  TempDir dir;
  std::string path = dir.file("data.db");
  {
    RawDB raw(path);
    // NAME already exists in upper case. Backfill appends only success, assistant_id and type, in
    // that order, and adds no second name column.
    raw.exec("CREATE TABLE \"channel\" (id TEXT PRIMARY KEY, data JSON NOT NULL, synced_at DATETIME, NAME TEXT)");
  }
  ASSERT_TRUE(testing::openStore(path));
  RawDB raw(path);
  EXPECT_EQ(raw.scalar("SELECT group_concat(name) FROM pragma_table_info('channel')"),
            "id,data,synced_at,NAME,success,assistant_id,type");
}

TEST(OpenTest, ReadOnlyOpeningNeverWritesOrMigrates) {
  TempDir dir;
  std::string path = dir.file("data.db");
  {
    auto store = testing::openStore(path);
    ASSERT_FALSE(store->Upsert("chats", "c1", R"({"t":"words here"})"));
  }
  {
    RawDB raw(path);
    raw.exec("PRAGMA user_version = 3");
  }
  // A read-only open of a version 3 file does no migration. Search uses the existing index, Upsert
  // returns an error, and the version stays 3.
  auto ro = Store::OpenReadOnlyContext(Context(), path, cliutil::WarningWriter());
  ASSERT_TRUE(ro.ok()) << ro.error().message();
  EXPECT_EQ(*(*ro)->SchemaVersion(), 3);
  EXPECT_EQ((*ro)->Search("words", 0)->size(), 1u);
  EXPECT_FALSE((*ro)->Upsert("chats", "c2", "{}").message().empty());
  ASSERT_FALSE((*ro)->Close());
  EXPECT_EQ(userVersion(path), 3);
}

TEST(OpenTest, ReadOnlyOpeningTakesThePathLiterally) {
  TempDir dir;
  // Characters that a URI would read as a query or fragment are part of the name.
  std::string odd = dir.file("odd?mode=rwc#x%41");
  // The directory name holds ?, # and %41, which a URI would read as query, fragment and escape.
  ASSERT_EQ(::mkdir(odd.c_str(), 0700), 0);
  std::string path = odd + "/data.db";
  ASSERT_TRUE(testing::openStore(path));
  auto ro = Store::OpenReadOnlyContext(Context(), path, cliutil::WarningWriter());
  ASSERT_TRUE(ro.ok()) << ro.error().message();
  EXPECT_EQ(*(*ro)->SchemaVersion(), 4);

  std::string missing = dir.file("missing.db");
  // An absent file either fails to open or fails on first query, but is never created.
  auto absent = Store::OpenReadOnlyContext(Context(), missing, cliutil::WarningWriter());
  if (absent.ok()) {
    EXPECT_FALSE((*absent)->SchemaVersion().ok());
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(OpenTest, ImmutableReadingEscapesThePath) {
  TempDir dir;
  // Unescaped, the URI would open the file "odd" with these parameters instead.
  std::string odd = dir.file("odd?mode=rwc#x%41 b");
  ASSERT_EQ(::mkdir(odd.c_str(), 0700), 0);
  std::string path = odd + "/data.db";
  ASSERT_TRUE(testing::openStore(path));
  // The sibling file "odd" gets version 7. Reading 4 below proves that the escaped path reached
  // data.db and not "odd".
  RawDB(dir.file("odd")).exec("PRAGMA user_version = 7");

  Database db(ConnectionSettings{path, true, {}, true}, 1);
  auto lease = db.acquire();
  ASSERT_TRUE(lease.ok()) << lease.error().message();
  auto version = lease->conn().prepare("PRAGMA user_version");
  ASSERT_TRUE(version.ok());
  ASSERT_TRUE(*version->step());
  EXPECT_EQ(version->int64(0), 4);
  // The connection refuses writes.
  EXPECT_FALSE(lease->conn().exec("CREATE TABLE t (x)").message().empty());
}

TEST(OpenTest, DriverIsInitialisedOncePerProcess) {
  TempDir dir;
  ASSERT_TRUE(testing::openStore(dir.file("data.db")));
  // The flag is process-wide, set by the first open.
  EXPECT_TRUE(sqliteDriverInitialized());
  // Opening another file still works once the flag is set.
  ASSERT_TRUE(testing::openStore(dir.file("other.db")));
}

TEST(OpenTest, AWriterHoldingTheLockOnlyDelaysTheMigration) {
  TempDir dir;
  std::string path = dir.file("data.db");
  ASSERT_TRUE(testing::openStore(path));
  RawDB holder(path);
  // BEGIN IMMEDIATE takes the write lock until the other thread commits after 300 ms. The open
  // must wait for it rather than fail, and 250 ms leaves slack for timing.
  holder.exec("BEGIN IMMEDIATE");
  std::thread release([&] {
    std::this_thread::sleep_for(300ms);
    holder.exec("COMMIT");
  });
  auto start = std::chrono::steady_clock::now();
  auto store = testing::openStore(path);
  auto waited = std::chrono::steady_clock::now() - start;
  release.join();
  EXPECT_TRUE(store);
  EXPECT_GE(waited, 250ms);
}

TEST(ConcurrencyTest, TwoStoresOnOneFileWriteAtOnce) {
  TempDir dir;
  std::string path = dir.file("data.db");
  constexpr int kRows = 200;
  // Each thread opens its own Store, and so its own pool, on the same file. Two threads of 200
  // rows each gives 400.
  auto writer = [&](const std::string& prefix) {
    auto store = testing::openStore(path);
    for (int i = 0; i < kRows; ++i) {
      Error err = store->Upsert("chats", prefix + std::to_string(i), R"({"t":"parallel writes"})");
      ASSERT_FALSE(err) << err.message();
    }
  };
  std::thread a(writer, "a"), b(writer, "b");
  a.join();
  b.join();
  EXPECT_EQ(*testing::openStore(path)->Count("chats"), 2 * kRows);
}

TEST(ConcurrencyTest, TwoProcessesOpenAndWriteOneFileAtOnce) {
  TempDir dir;
  std::string path = dir.file("data.db");
  constexpr int kRounds = 20, kBatch = 25;
  // Both children wait until the parent closes the pipe, so that they create and
  // migrate the new file at the same moment and then write side by side.
  int gate[2];
  // Both children block reading the gate. Closing the parent's write end below gives them
  // end-of-file together, so they open the new file at the same moment.
  ASSERT_EQ(::pipe(gate), 0);
  pid_t pids[2];
  for (int p = 0; p < 2; ++p) {
    pids[p] = ::fork();
    ASSERT_GE(pids[p], 0);
    // The child closes its copy of the write end, since an open write end in any process would
    // keep read from ever seeing end-of-file.
    if (pids[p] == 0) {
      ::close(gate[1]);
      char c;
      (void)!::read(gate[0], &c, 1);
      auto store = Store::OpenWithContext(Context(), path, cliutil::WarningWriter());
      // Distinct exit codes name the failing step: 2 for open, 3 for batch, 4 for upsert. _exit
      // skips the test framework's cleanup in the child.
      if (!store.ok()) ::_exit(2);
      for (int r = 0; r < kRounds; ++r) {
        std::vector<std::string> items;
        for (int i = 0; i < kBatch; ++i)
          items.push_back(fmt::format(R"({{"id":"m{}-{}-{}","chat_id":"c1","text":"side by side"}})", p, r, i));
        if ((*store)->UpsertBatch("chat_messages", items).error) ::_exit(3);
        if ((*store)->Upsert("chats", fmt::format("{}-{}", p, r), "{}")) ::_exit(4);
      }
      ::_exit(0);
    }
  }
  ::close(gate[0]);
  ::close(gate[1]);
  // Both children must exit 0.
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  RawDB raw(path);
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM resources WHERE resource_type = 'chats'"), 2 * kRounds);
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM chat_messages"), 2 * kRounds * kBatch);
  // 2 processes x 20 rounds gives 40 chats, and x 25 items gives 1000 messages, each of which must
  // also be in the full-text index.
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM resources_fts WHERE resources_fts MATCH 'side'"), 2 * kRounds * kBatch);
  EXPECT_EQ(raw.scalar("PRAGMA integrity_check"), "ok");
  raw.exec("INSERT INTO resources_fts(resources_fts) VALUES('integrity-check')");
}

TEST(ConcurrencyTest, OneStoreSharedByWorkerThreads) {
  TempDir dir;
  auto store = testing::openStore(dir.file("data.db"));
  std::vector<std::thread> workers;
  // Four workers share one Store and write distinct ids, 50 each, so Count reaches 200.
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < 50; ++i) {
        std::string id = std::to_string(w) + "-" + std::to_string(i);
        EXPECT_FALSE(store->Upsert("chats", id, R"({"t":"shared"})"));
        EXPECT_FALSE(store->SaveSyncState("chats", id, i));
        EXPECT_TRUE(store->Get("chats", id).ok());
        EXPECT_TRUE(store->Search("shared", 5).ok());
      }
    });
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(*store->Count("chats"), 200);
}

}  // namespace
}  // namespace vl::store
