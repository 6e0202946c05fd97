/*
 * Decides whether to print a hint that local results may be stale. readSyncHintState asks the
 * store for the last sync time. It treats a null store, an error that names a missing table, or a
 * result with no time as never synced, and passes any other store error back. emitSyncHints turns
 * that state into at most one line: either a never-synced hint, or an age hint when the data is
 * older than maxAge. maybeEmitSyncHints only routes this to a command's error writer.
 */
#include "cli/sync_hint.h"

#include <ostream>

#include <fmt/core.h>

#include "cmdline/command.h"

namespace vl::cli {

Result<syncHintState> readSyncHintState(store::Store* s, std::string_view resourceType) {
  if (!s) return syncHintState{};
  auto at = s->LastSyncedAt(resourceType);
  if (!at) {
    if (syncHintMissingTable(at.error())) return syncHintState{};
    return at.error();
  }
  // The store's answer is itself optional: a successful read with no recorded time means the type
  // was never synced.
  if (!*at) return syncHintState{};
  return syncHintState{true, std::chrono::time_point_cast<SystemTime::duration>(**at)};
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
  // The unit is chosen on the signed age, so a negative age always rounds to seconds. Integer
  // division truncates after adding half a unit, which rounds halves up on the magnitude. For
  // example, 90.4s gives (90.4s+30s)/60s = 2, so 2 minutes, and 44.5s gives (44.5s+0.5s)/1s = 45,
  // so 45 seconds.
  const nanoseconds unit = age >= minutes(1) ? nanoseconds(minutes(1)) : nanoseconds(seconds(1));
  const nanoseconds magnitude = age < nanoseconds::zero() ? -age : age;
  const nanoseconds rounded = (magnitude + unit / 2) / unit * unit;
  return age < nanoseconds::zero() ? -rounded : rounded;
}

void emitSyncHints(std::ostream* w, store::Store* s, std::string_view resourceType, text::Duration maxAge,
                   SystemTime now) {
  if (!w) return;
  Result<syncHintState> state = readSyncHintState(s, resourceType);
  // A failed read gives no hint at all; the hint never surfaces the error.
  if (!state) return;
  if (!state->known) {
    *w << "hint: local store has not been synced yet. Run 'velmora-il-cli sync' before trusting local results.\n";
    return;
  }
  // A zero or negative maxAge turns off only the age check; the never-synced hint above still
  // appears.
  if (maxAge <= text::Duration::zero()) return;
  const auto age = std::chrono::duration_cast<text::Duration>(now - state->syncedAt);
  // An age exactly equal to maxAge is still fresh, and a sync time later than now gives a negative
  // age and no hint.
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
