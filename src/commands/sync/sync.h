// `sync`: fills the local mirror from the service. The top-level resources run in
// a pool of worker threads, then the resources that hang under a parent row run
// one parent at a time; every step is reported as a JSON event line, or as English
// text on standard error under --human-friendly.
//
// `syncResource` syncs one top-level resource on its own; `workflow archive` runs
// it for `workspaces` with its own event stream.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "client/client.h"
#include "cliutil/warnings.h"
#include "store/store.h"

namespace vl::cmdline {
class Command;
}

namespace vl::cli {
struct rootFlags;
}

namespace vl::commands::sync {

struct syncUserParams;

// The outcome of one synced resource. At most one of Err and Warn is set; a result
// with neither (and not Skipped) is a success.
struct [[nodiscard]] syncResult {
  std::string Resource{};
  int64_t Count = 0;  // items stored by this run
  Error Err{};        // the resource failed
  Error Warn{};       // the resource was skipped for lack of access
  std::chrono::nanoseconds Duration{};
  // A dependent whose parent table holds no rows: nothing was asked, so it is
  // neither a success nor a failure.
  bool Skipped = false;
};

// The narrow view of the client through which sync reads the service.
class rateLimitedGetter {
 public:
  virtual ~rateLimitedGetter() = default;
  virtual Result<std::string> Get(const vl::Context& ctx, std::string_view path, const client::Params& params) = 0;
  // The adaptive limiter's current rate in requests per second; 0 when none runs.
  virtual double RateLimit() const = 0;
};

// The API client as sync's getter: plain GETs with the given parameters.
class clientGetter final : public rateLimitedGetter {
 public:
  explicit clientGetter(client::Client& c) : client_(c) {}
  Result<std::string> Get(const vl::Context& ctx, std::string_view path, const client::Params& params) override;
  double RateLimit() const override;

 private:
  client::Client& client_;
};

// Where sync reports, shared by every worker: each event line is written whole and
// flushed under one lock, so lines never interleave and a pipe sees them at once.
// Under --human-friendly no line is written and English text goes to `text` instead.
class syncEvents {
 public:
  // `lines` may be null: the event lines are then discarded.
  syncEvents(std::ostream* lines, std::ostream& text, bool humanFriendly);

  bool humanFriendly() const { return humanFriendly_; }
  // One event line (the JSON object without its line end); nothing under --human-friendly.
  void line(std::string_view json);
  // English text as it is (it carries its own line ends); only under --human-friendly.
  void say(std::string_view text);
  // `json` as a line, or `text` under --human-friendly.
  void report(std::string_view json, std::string_view text);
  // Warnings on `text` in every mode, under the lock of the lines: the workers warn
  // while others report, and a write to standard error flushes standard output.
  // The writer must not outlive this object.
  cliutil::WarningWriter warnings();

 private:
  void writeText(std::string_view text);

  std::mutex mu_;
  std::ostream* lines_;
  std::ostream& text_;
  bool humanFriendly_;
};

// Syncs one top-level resource. `since` is an RFC 3339 time or empty; `pageLimit` 0
// means unlimited; `params` may be null. The result's error or warning is also
// reported through `events`.
syncResult syncResource(const vl::Context& ctx, rateLimitedGetter& getter, store::Store& s, std::string_view resource,
                        std::string_view since, bool full, int64_t pageLimit, bool latestOnly,
                        const syncUserParams* params, syncEvents& events);

// The API path of a top-level resource; empty for a name that is not one.
std::string_view syncResourcePath(std::string_view resource);

// Every name sync knows: the top-level resource, then the dependents in their order.
const std::vector<std::string>& knownSyncResources();

// `now` minus the window of a --since text: a whole number and one of m, h, d, w.
Result<std::chrono::system_clock::time_point> parseSinceDuration(std::string_view value,
                                                                 std::chrono::system_clock::time_point now);

std::unique_ptr<cmdline::Command> newSyncCmd(cli::rootFlags& flags);

}  // namespace vl::commands::sync
