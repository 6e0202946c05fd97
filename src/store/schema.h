// Opening internals: the one-time driver initialisation, the busy retry and the
// schema migration. Exposed for the store's own code and its tests.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "cliutil/warnings.h"
#include "store/sqlite.h"
#include "store/typed_tables.h"

namespace vl::store {

using SteadyClock = std::chrono::steady_clock;

// How long opening and migrating keep retrying a busy database.
inline constexpr auto kBusyRetryBudget = std::chrono::seconds(30);

// The clock and the sleep of the busy retry; tests replace both.
struct RetryTimer {
  std::function<SteadyClock::time_point()> now;
  // Waits `d` unless `ctx` ends first; false when it ended.
  std::function<bool(const Context& ctx, SteadyClock::duration d)> sleep;
  static const RetryTimer& real();
};

// True when SQLite reported the database, or one of its tables, busy or locked.
bool isSQLiteBusy(const Error& err);

// Repeats `op` while it fails with a busy error, waiting 5 ms doubling to 100 ms,
// until `deadline` or the end of `ctx`.
Error retryOnBusy(const Context& ctx, SteadyClock::time_point deadline, std::string_view label,
                  const std::function<Error()>& op, const RetryTimer& timer = RetryTimer::real());

Error execWithBusyRetry(const Context& ctx, Conn conn, SteadyClock::time_point deadline, std::string_view label,
                        std::string_view sql);

// Opens one connection with these settings once per process (it creates the file
// when they allow it); later calls return at once.
Error ensureSQLiteDriverInitialized(const Context& ctx, const ConnectionSettings& settings);
bool sqliteDriverInitialized();

// Brings the schema to the current version in one BEGIN IMMEDIATE transaction; a
// failed rollback only warns.
Error migrate(const Context& ctx, Database& db, const cliutil::WarningWriter& warnings);
// The refusal of a file whose schema version is above kSchemaVersion.
Error newerThanSupported(int version);

Error withMigrationLock(const Context& ctx, Conn conn, SteadyClock::time_point deadline,
                        const cliutil::WarningWriter& warnings, const std::function<Error()>& body);

// The statements that create every object of the schema, in order (all idempotent).
std::vector<std::string> schemaStatements();
// The columns that older files may lack, in the order they are added.
std::vector<BackfillColumn> backfillList();

Result<bool> tableExists(Conn conn, std::string_view table);
Result<bool> resourcesTableHasCompositeKey(Conn conn);
Error ensureColumn(Conn conn, std::string_view table, std::string_view column, std::string_view declaredType);
Error backfillColumns(Conn conn);
Error migrateResourcesCompositeKey(Conn conn);
Error migrateResourcesFTSRowIDs(Conn conn);
Error migrateResourcesFTSContent(Conn conn);
Error migrateExtras(Conn conn);
Error rebuildResourcesFTS(Conn conn);

}  // namespace vl::store
