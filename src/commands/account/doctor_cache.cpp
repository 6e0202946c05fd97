// The cache section of the doctor report: what the mirror holds and how fresh it is,
// read from sync_state alone so that its cost does not grow with the mirror.
#include <sys/stat.h>

#include <cerrno>

#include "cli/data_source.h"
#include "cliutil/private_file.h"
#include "commands/account/doctor.h"
#include "store/store.h"
#include "text/duration.h"
#include "text/timestamp.h"

namespace vl::commands::account {
namespace {

using namespace std::chrono_literals;
using SystemTime = std::chrono::system_clock::time_point;

// Threshold used when the threshold text is empty or does not parse; the limit actually applied is
// reported back as stale_after.
constexpr text::Duration kDefaultStaleAfter = 6h;

// Rounded to the nearest minute, halves away from zero.
text::Duration roundToMinute(text::Duration age) {
  const text::Duration minute = 1min;
  const text::Duration magnitude = age < text::Duration::zero() ? -age : age;
  const text::Duration rounded = (magnitude + minute / 2) / minute * minute;
  return age < text::Duration::zero() ? -rounded : rounded;
}

// An unparsable threshold falls back to six hours silently instead of failing the report.
text::Duration staleAfter(std::string_view threshold) {
  if (threshold.empty()) return kDefaultStaleAfter;
  Result<text::Duration> parsed = text::parseDuration(threshold);
  return parsed ? *parsed : kDefaultStaleAfter;
}

// Collects results across all sync_state rows. `scanned` counts only the rows that were kept.
// `allFresh` drops once any kept row was never synced or is older than the limit. `oldest` is the
// largest age among timestamped rows, and it starts at zero, so a timestamp in the future never
// lowers it.
struct freshness {
  json::Value resources = json::Value::null();  // null until a row is read
  int scanned = 0;
  bool allFresh = true;
  text::Duration oldest = text::Duration::zero();
};

// One sync_state row; a row whose columns do not read as expected is skipped.
void addRow(const store::Stmt& row, freshness& f, text::Duration limit, SystemTime now) {
  // A row with no resource_type is dropped without being counted.
  if (row.isNull(0)) return;
  json::Value entry = json::Value::object();
  entry.set("type", json::Value::string(std::string(row.text(0))));
  entry.set("rows", json::Value::number(row.int64(1)));
  // A resource that was never synced makes the cache stale but leaves `oldest` unchanged.
  if (row.isNull(2)) {
    entry.set("staleness", json::Value::string("never"));
    f.allFresh = false;
  } else {
    std::optional<text::TimePoint> at = text::parseRFC3339(row.text(2));
    // A timestamp that does not parse drops the whole row: it is not listed, not counted and has
    // no effect on freshness.
    if (!at) return;
    const SystemTime syncedAt = std::chrono::time_point_cast<SystemTime::duration>(*at);
    const auto age = std::chrono::duration_cast<text::Duration>(now - syncedAt);
    entry.set("last_synced_at", json::Value::string(text::formatRFC3339(syncedAt)));
    entry.set("staleness", json::Value::string(text::formatDuration(roundToMinute(age))));
    // An age exactly equal to the limit still counts as fresh.
    if (age > limit) f.allFresh = false;
    f.oldest = std::max(f.oldest, age);
  }
  f.resources.push(std::move(entry));
  ++f.scanned;
}

// The lease is held for the whole scan. Any prepare or step failure discards the rows read so far,
// and the caller then reports the status as unknown.
Result<freshness> readSyncState(store::Store& s, text::Duration limit, SystemTime now) {
  auto lease = s.DB().acquire();
  if (!lease) return lease.error();
  auto stmt = lease->conn().prepare(
      "SELECT resource_type, COALESCE(total_count, 0), last_synced_at FROM sync_state ORDER BY resource_type");
  if (!stmt) return stmt.error();
  freshness f;
  for (;;) {
    Result<bool> row = stmt->step();
    if (!row) return row.error();
    if (!*row) break;
    addRow(*stmt, f, limit, now);
  }
  return f;
}

// The open store's schema version and sync_state.
void addStoreFindings(json::Value& cache, store::Store& s, std::string_view threshold, SystemTime now) {
  // schema_version appears only when it can be read; a failure to read it adds nothing.
  if (Result<int> version = s.SchemaVersion(); version) cache.set("schema_version", json::Value::number(*version));
  const text::Duration limit = staleAfter(threshold);
  Result<freshness> f = readSyncState(s, limit, now);
  // A failed sync_state read is reported as unknown with a sync hint, not as an error.
  if (!f) {
    cache.set("status", json::Value::string("unknown"));
    cache.set("hint", json::Value::string("No sync state recorded; run 'velmora-il-cli sync' to populate."));
    return;
  }
  cache.set("resources", std::move(f->resources));
  cache.set("stale_after", json::Value::string(text::formatDuration(limit)));
  // If no row was kept, the status is unknown, even though `resources` stays null.
  if (f->scanned == 0) {
    cache.set("status", json::Value::string("unknown"));
    cache.set("hint", json::Value::string("sync_state is empty; run 'velmora-il-cli sync' to hydrate."));
  } else if (f->allFresh) {
    cache.set("status", json::Value::string("fresh"));
  } else {
    cache.set("status", json::Value::string("stale"));
    // oldest_age covers timestamped rows only, so it reads as zero when the only stale resource is
    // one that was never synced.
    cache.set("oldest_age", json::Value::string(text::formatDuration(roundToMinute(f->oldest))));
    cache.set("hint",
              json::Value::string("Some resources are older than stale_after; run 'velmora-il-cli sync' to refresh."));
  }
}

}  // namespace

// stat runs before any open, so a database that does not exist yet is reported as unknown rather
// than as an error. Other stat failures and open failures set status "error" together with the
// message.
json::Value collectCacheReport(const Context& ctx, const cliutil::Env& env, std::string_view threshold,
                               SystemTime now) {
  json::Value cache = json::Value::object();
  const std::string path = cli::defaultDBPath(env, cli::kProgramName);
  cache.set("db_path", json::Value::string(path));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      cache.set("status", json::Value::string("unknown"));
      cache.set("hint", json::Value::string("Database not created yet; run 'velmora-il-cli sync' to hydrate."));
    } else {
      cache.set("status", json::Value::string("error"));
      cache.set("error", json::Value::string(cliutil::sysError("stat", path, errno).message()));
    }
    return cache;
  }
  cache.set("db_bytes", json::Value::number(static_cast<int64_t>(st.st_size)));
  Result<std::unique_ptr<store::Store>> s = store::Store::OpenReaderContext(ctx, path, env.warnings());
  if (!s) {
    cache.set("status", json::Value::string("error"));
    cache.set("error", json::Value::string(s.error().message()));
    return cache;
  }
  addStoreFindings(cache, **s, threshold, now);
  // A failed close is ignored.
  ignoreError((*s)->Close(), "the report is complete; a failed close changes none of it");
  return cache;
}

}  // namespace vl::commands::account
