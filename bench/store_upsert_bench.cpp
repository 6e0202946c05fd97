// UpsertBatch of 100,000 API-like objects (about 1 KB each: generic row, full-text
// row and typed row) against a bare SQLite loop that inserts the same rows into
// the same schema with statements prepared once, in one transaction.
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include "store/fields.h"
#include "store/fulltext.h"
#include "store/resource_id.h"
#include "store/store.h"

namespace {

using vl::store::Store;

// The count is used three ways: as the batch size, as the number of rows UpsertBatch must report
// stored, and as the items counted per iteration.
constexpr int kItems = 100000;
constexpr const char* kType = "chat_messages";

const char* const kWords[] = {"billing", "invoice",  "refund",  "delivery", "order",    "tracking", "payment",
                              "account", "password", "upgrade", "support",  "contract", "schedule", "meeting"};

// Builds the same JSON for the same `i`. The text holds 80 words picked by (i*7 + w*3) % 14, and
// every fifth word (w % 5 == 0) gets an "s" appended. For i=0, w=0 gives kWords[0] plus "s", so
// "billings ", and w=1 gives kWords[3], "delivery ". chat_id and parent_id are both chat_{i %
// 997}, so many items share a parent.
std::string apiObject(int i) {
  std::string text;
  for (int w = 0; w < 80; ++w) text += fmt::format("{}{} ", kWords[(i * 7 + w * 3) % 14], w % 5 ? "" : "s");
  return fmt::format(
      R"({{"id":"msg_{:08d}","chat_id":"chat_{:05d}","workspaceId":"ws_01","parent_id":"chat_{:05d}",)"
      R"("direction":"{}","status":"delivered","text":"{}","sender":{{"name":"Contact {}","phone":"+55 11 9{:08d}",)"
      R"("channel":"whatsapp"}},"attachments":[{{"type":"image","url":"https://cdn.example.com/a/{}.png"}}],)"
      R"("createdAt":"2025-01-31T09:{:02d}:00Z","tokens":{},"cost":{}.25,"read":true}})",
      i, i % 997, i % 997, i % 2 ? "inbound" : "outbound", text, i % 313, i, i, i % 60, 100 + i % 50, i % 9);
}

// The vector is built on the first call only and later calls return it, so both benchmarks and the
// byte total use identical input.
const std::vector<std::string>& items() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> v;
    v.reserve(kItems);
    for (int i = 0; i < kItems; ++i) v.push_back(apiObject(i));
    return v;
  }();
  return all;
}

// A fresh mirror file with the whole schema, removed with its directory at the end.
class FreshStore {
 public:
  // mkdtemp creates a new unique directory for each instance. If opening fails, store_ stays null,
  // and timeOnFreshStore checks for that before timing.
  FreshStore() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vl-bench-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
    auto opened = Store::OpenWithContext(vl::Context(), path(), vl::cliutil::WarningWriter());
    if (opened) store_ = std::move(*opened);
  }
  // The store is released before the directory is removed, so its database is closed before its
  // files are deleted.
  ~FreshStore() {
    store_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::string path() const { return (dir_ / "data.db").string(); }
  Store* store() const { return store_.get(); }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<Store> store_;
};

// Times `body` alone: opening the fresh file and removing it are not measured.
template <class Body>
void timeOnFreshStore(benchmark::State& state, Body body) {
  // Each iteration builds a new FreshStore, so every timed write starts from empty tables. With
  // UseManualTime, only the value passed to SetIterationTime counts.
  for (auto _ : state) {
    FreshStore fresh;
    if (!fresh.store()) return state.SkipWithError("cannot open the mirror");
    auto start = std::chrono::steady_clock::now();
    if (!body(fresh)) return state.SkipWithError("the writes failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // The totals are per-iteration amounts times the iteration count: 100000 items, and the summed
  // sizes of the JSON strings.
  state.SetItemsProcessed(state.iterations() * kItems);
  int64_t bytes = 0;
  for (const std::string& item : items()) bytes += static_cast<int64_t>(item.size());
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_UpsertBatch(benchmark::State& state) {
  timeOnFreshStore(state, [](FreshStore& fresh) {
    vl::store::BatchResult r = fresh.store()->UpsertBatch(kType, items());
    // A partial count fails the iteration just as an error does.
    return !r.error && r.stored == kItems;
  });
}

// The rows UpsertBatch writes, worked out before the timed loop.
struct BareRow {
  // storageID is the key written to all three tables. ftsRowID is the integer rowid given to the
  // full-text row.
  std::string storageID, chatID, parentID, content;
  int64_t ftsRowID;
};

// Uses the store's own helpers to work out the keys, parent fields and searchable content that
// UpsertBatch derives. The bare loop then times only the SQLite work.
std::vector<BareRow> bareRows() {
  std::vector<BareRow> rows;
  for (const std::string& item : items()) {
    auto object = vl::store::DecodeJSONObject(item);
    std::string id = vl::store::ExtractResourceID(kType, *object);
    BareRow row;
    row.storageID = vl::store::resourceStorageID(kType, id, *object);
    row.chatID = vl::store::ResourceIDString(vl::store::LookupFieldValue(*object, "chat_id"));
    row.parentID = vl::store::ResourceIDString(vl::store::LookupFieldValue(*object, "parent_id"));
    row.content = vl::store::searchableResourceContent(item);
    row.ftsRowID = vl::store::ftsRowID(kType, row.storageID);
    rows.push_back(std::move(row));
  }
  return rows;
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  return stmt;
}

// With SQLITE_STATIC, SQLite does not copy the text, so the buffer must outlive the step. The
// rows, items() and the literals all outlive the statements.
void bindText(sqlite3_stmt* stmt, int index, std::string_view text) {
  sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// Resetting lets the statement be run again for the next row. Each binding is overwritten before
// the next step.
void stepAndReset(sqlite3_stmt* stmt) {
  sqlite3_step(stmt);
  sqlite3_reset(stmt);
}

// BEGIN IMMEDIATE takes the write lock at the start. The three statements are prepared once and
// reused for every row, in the order generic, full-text, typed. The result reflects only whether
// COMMIT succeeded.
bool insertBareRows(sqlite3* db, const std::vector<BareRow>& rows) {
  // A single fixed timestamp string is bound to synced_at and updated_at for every row.
  const std::string now = "2025-01-31T09:05:00Z";
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_stmt* generic = prepare(db,
                                  "INSERT INTO resources (id, resource_type, data, synced_at, updated_at) "
                                  "VALUES (?, ?, ?, ?, ?)");
  sqlite3_stmt* fts = prepare(db, "INSERT INTO resources_fts (rowid, id, resource_type, content) VALUES (?, ?, ?, ?)");
  sqlite3_stmt* typed = prepare(db,
                                "INSERT INTO \"chat_messages\" (\"id\", \"chat_id\", \"data\", \"synced_at\", "
                                "\"parent_id\") VALUES (?, ?, ?, ?, ?)");
  const auto& all = items();
  // rows[i] matches all[i] because bareRows walks items() in the same order.
  for (size_t i = 0; i < rows.size(); ++i) {
    const BareRow& row = rows[i];
    bindText(generic, 1, row.storageID);
    bindText(generic, 2, kType);
    bindText(generic, 3, all[i]);
    bindText(generic, 4, now);
    bindText(generic, 5, now);
    stepAndReset(generic);
    // The rowid is bound explicitly so the full-text row gets the same ftsRowID that UpsertBatch
    // would use.
    sqlite3_bind_int64(fts, 1, row.ftsRowID);
    bindText(fts, 2, row.storageID);
    bindText(fts, 3, kType);
    bindText(fts, 4, row.content);
    stepAndReset(fts);
    bindText(typed, 1, row.storageID);
    bindText(typed, 2, row.chatID);
    bindText(typed, 3, all[i]);
    bindText(typed, 4, now);
    bindText(typed, 5, row.parentID);
    stepAndReset(typed);
  }
  // The statements are finalized before COMMIT.
  for (sqlite3_stmt* stmt : {generic, fts, typed}) sqlite3_finalize(stmt);
  return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

void BM_BareSQLiteLoop(benchmark::State& state) {
  // The rows are derived outside the timed body, so only the inserts are measured.
  const std::vector<BareRow> rows = bareRows();
  timeOnFreshStore(state, [&](FreshStore& fresh) {
    // The store's own connection is idle: a second one with the same settings.
    sqlite3* db = nullptr;
    sqlite3_open(fresh.path().c_str(), &db);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY; PRAGMA mmap_size=268435456", nullptr,
                 nullptr, nullptr);
    // Because of &&, the change count is read only after a successful commit. Three inserts per
    // item give at least 300000 changes.
    bool ok = insertBareRows(db, rows) && sqlite3_total_changes(db) >= 3 * kItems;
    sqlite3_close(db);
    return ok;
  });
}

// Each benchmark runs exactly three iterations and reports manual time in milliseconds.
BENCHMARK(BM_BareSQLiteLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_UpsertBatch)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

// The benchmark library provides main, which runs both registered benchmarks.
BENCHMARK_MAIN();
