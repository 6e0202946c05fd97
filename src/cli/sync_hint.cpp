#include "cli/sync_hint.h"

#include <ostream>
#include <string>

#include <fmt/format.h>

#include "cliutil/text.h"
#include "cmdline/command.h"
#include "text/quote.h"
#include "text/timestamp.h"
#include "text/trim.h"

namespace vl::cli {
namespace {

Result<syncHintState> queryOldestSync(store::Conn conn, std::string_view resourceType) {
  const bool oneType = !text::trimSpace(resourceType).empty();
  std::string sql = fmt::format("SELECT last_synced_at FROM sync_state{} ORDER BY last_synced_at ASC LIMIT 1",
                                oneType ? " WHERE resource_type = ?" : " WHERE last_synced_at IS NOT NULL");
  auto stmt = conn.prepare(sql);
  if (!stmt) return stmt.error();
  if (oneType) stmt->bindText(1, resourceType);
  auto row = stmt->step();
  if (!row) return row.error();
  if (!*row || stmt->isNull(0)) return syncHintState{};
  std::string_view text = stmt->text(0);
  auto at = text::parseRFC3339(text);
  if (!at) return Error::make(fmt::format("reading last_synced_at: cannot parse {}", text::quote(text)));
  return syncHintState{true, std::chrono::time_point_cast<SystemTime::duration>(*at)};
}

}  // namespace

Result<syncHintState> readSyncHintState(store::Store* s, std::string_view resourceType) {
  if (!s) return syncHintState{};
  auto lease = s->DB().acquire();
  if (!lease) return lease.error();
  Result<syncHintState> state = queryOldestSync(lease->conn(), resourceType);
  if (!state && syncHintMissingTable(state.error())) return syncHintState{};
  return state;
}

bool syncHintMissingTable(const Error& err) {
  // SQLite names a missing table only in its message; the code is the generic SQLITE_ERROR.
  for (Error e = err; e; e = e.unwrap()) {
    if (e.message().find("no such table") != std::string::npos) return true;
  }
  return false;
}

text::Duration syncHintRoundAge(text::Duration age) {
  using namespace std::chrono;
  const nanoseconds unit = age >= minutes(1) ? nanoseconds(minutes(1)) : nanoseconds(seconds(1));
  const nanoseconds magnitude = age < nanoseconds::zero() ? -age : age;
  const nanoseconds rounded = (magnitude + unit / 2) / unit * unit;
  return age < nanoseconds::zero() ? -rounded : rounded;
}

void emitSyncHints(std::ostream* w, store::Store* s, std::string_view resourceType, text::Duration maxAge,
                   SystemTime now) {
  if (!w) return;
  Result<syncHintState> state = readSyncHintState(s, resourceType);
  if (!state) return;
  if (!state->known) {
    *w << "hint: local store has not been synced yet. Run 'velmora-il-cli sync' before trusting local results.\n";
    return;
  }
  if (maxAge <= text::Duration::zero()) return;
  const auto age = std::chrono::duration_cast<text::Duration>(now - state->syncedAt);
  if (age <= maxAge) return;
  *w << fmt::format(
      "hint: local store data is {} old, older than --max-age={}. Run 'velmora-il-cli sync' to refresh.\n",
      text::formatDuration(syncHintRoundAge(age)), text::formatDuration(maxAge));
}

void maybeEmitSyncHints(const cmdline::Command* cmd, store::Store* s, std::string_view resourceType,
                        text::Duration maxAge) {
  if (cmd) emitSyncHints(&cmd->err(), s, resourceType, maxAge);
}

}  // namespace vl::cli
