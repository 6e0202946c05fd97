// The hint that answers from the local mirror may be stale: the mirror was never
// synced, or its data is older than --max-age. Never changes output or exit code.
#pragma once

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "store/store.h"
#include "text/duration.h"

namespace vl::cmdline {
class Command;
}

namespace vl::cli {

using SystemTime = std::chrono::system_clock::time_point;

struct syncHintState {
  bool known = false;
  SystemTime syncedAt{};
};

// The last sync time of the resource type, or with an empty type the oldest of all;
// a mirror without the sync_state table is simply not synced.
Result<syncHintState> readSyncHintState(store::Store* s, std::string_view resourceType);

// Whether the error, or one it wraps, speaks of a missing table.
bool syncHintMissingTable(const Error& err);

// To the nearest minute from one minute on, else to the nearest second; halves away from zero.
text::Duration syncHintRoundAge(text::Duration age);

// At most one hint line on `w`; nothing when the state cannot be read or there is no writer.
void emitSyncHints(std::ostream* w, store::Store* s, std::string_view resourceType, text::Duration maxAge,
                   SystemTime now = std::chrono::system_clock::now());

// emitSyncHints on the command's error writer; nothing without a command.
void maybeEmitSyncHints(const cmdline::Command* cmd, store::Store* s, std::string_view resourceType,
                        text::Duration maxAge);

}  // namespace vl::cli
