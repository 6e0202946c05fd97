// What the insight commands share: reading the service's loosely typed answers
// and the mirror's raw rows (lists, fields, times, credit amounts, flattened
// documents), the dry-run notice, and the habits every insight command keeps
// (help on a bare call, usage failures, one client and one deadline per run,
// the hint of a missing mirror).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "cli/root.h"
#include "client/client.h"
#include "cmdline/command.h"
#include "json/json.h"
#include "store/store.h"
#include "text/timestamp.h"

namespace vl::commands::insights {

// ---- Reading answers and rows ----------------------------------------------------

// The objects of a list answer: the body itself when it is an array of objects,
// else the first of data, content, items, chats, agents, channels, interactions,
// messages, results that holds one (a null member ends the search empty). A null
// element counts as an empty object. Anything else gives an empty list.
std::vector<json::Value> decodeItems(std::string_view body);

// A member as text: "" when missing or null, strings unchanged, "true"/"false",
// numbers by cleanNumberString, arrays and objects in the generic text form.
std::string strField(const json::Value& object, std::string_view key);

// An integral value within the 64-bit range as its integer ("3", "0" for -0),
// anything else in the generic number form (0.5, 1e+20).
std::string cleanNumberString(double x);

// True only for the JSON literal true.
bool boolField(const json::Value& object, std::string_view key);

// strField of the object under `key`; "" when that is not an object.
std::string nestedString(const json::Value& object, std::string_view key, std::string_view innerKey);

// The member "id" when it is non-empty text, else "_id" when it is; "" otherwise.
std::string objectID(const json::Value& object);

// A timestamp in any of the service's shapes: a number (epochMillis of it, found
// even when that is the zero time), or text that is RFC 3339 (its offset kept), an
// OData date or a whole number. nullopt when not found (also for a missing value).
std::optional<text::ZonedTime> parseAPITime(const json::Value* value);

// n <= 0: the zero time; up to 1e12 seconds since the epoch, beyond that
// milliseconds; in UTC.
text::ZonedTime epochMillis(std::int64_t n);

// The time the insight commands take as now, in UTC: the run's clock.
text::ZonedTime insightNow(const cliutil::Env& env);

// From `from` to `to` in seconds with fractions, exact over any span (from the
// zero time to now overflows a 64-bit count of nanoseconds).
double secondsBetween(const text::ZonedTime& from, const text::ZonedTime& to);

// The cutoff of a --since window: the zero time (no cutoff) for blank text, else
// now minus the window ("7d", "2w", "90m"); "invalid --since %q: %w" otherwise.
Result<text::ZonedTime> sinceCutoff(const text::ZonedTime& now, std::string_view window);

// The first text that is not blank, unchanged; "" when none.
std::string firstNonEmpty(std::initializer_list<std::string_view> texts);

// A credit amount: the body as a number (null counts as 0), else the first of the
// members credits, creditsSpent, total, value that is a number or a text reading
// as one. nullopt when none is found.
std::optional<double> extractCredits(std::string_view body);

// A document as dotted keys mapped to generic texts; arrays contribute only
// "<key>.len". A body that is not JSON gives nothing.
using flatMap = std::map<std::string, std::string>;
flatMap flattenAny(std::string_view body);
void flattenJSON(std::string_view prefix, const json::Value& value, flatMap& target);

// Two decimals, halves away from zero, symmetric in sign; -0 becomes 0.
double round2(double x);

// The value with the members of every object in it sorted by name (of duplicate
// names the last), as maps are written.
json::Value sortedKeys(const json::Value& value);

// ---- Conventions -----------------------------------------------------------------

// No positional argument and no flag (global ones included) on the command line:
// the commands that need input show their help then.
bool nothingGiven(const cmdline::Command& cmd, const cmdline::Args& args);

// The command's usage text on its error writer and `message` as a usage error (exit 2).
Error usageFailure(cmdline::Command& cmd, std::string message);

// `message` on a line, or in JSON mode the object {"dryRun":true,"message":...}
// with the entries of `extra` added (they win), keys sorted.
Error printDryRun(cmdline::Command& cmd, const cli::rootFlags& flags, std::string_view message,
                  const json::Object& extra = {});

// The client of one run and the one --timeout deadline that all of its requests
// share; the deadline is released when the session ends.
class LiveSession {
 public:
  // newClient's failure (exit code 10) as it is.
  static Result<LiveSession> start(const cli::rootFlags& flags);

  LiveSession(LiveSession&& other) noexcept;
  LiveSession& operator=(LiveSession&&) = delete;
  ~LiveSession();

  client::Client& client() { return *client_; }
  const vl::Context& ctx() const { return ctx_; }

 private:
  LiveSession(std::unique_ptr<client::Client> c, vl::Context ctx, std::function<void()> release);

  std::unique_ptr<client::Client> client_;
  vl::Context ctx_;
  std::function<void()> release_;
};

// The id of --workspace when given (trimmed), else of the
// account's first workspace (its id, else _id): "no workspaces found on this
// account", "first workspace has no id field" or the request's own error.
Result<std::string> firstWorkspaceID(const vl::Context& ctx, client::Client& c, std::string_view explicitID);

// "/v2/workspace/<id><suffix>" for firstWorkspaceID's workspace, the id escaped as
// one path segment (replacePathParam: "." and ".." refused).
Result<std::string> workspacePath(const vl::Context& ctx, client::Client& c, std::string_view explicitID,
                                  std::string_view suffix);

// The query of a credits-spent read for one month: year and month (1 to 12,
// without a leading zero) in decimal.
client::Params monthParams(int year, unsigned month);
// monthParams of the current month in UTC.
client::Params currentMonthParams(const text::ZonedTime& now);

// "/v2/agent/<id><suffix>", the id escaped as one path segment (replacePathParam:
// "." and ".." refused, naming agentId).
Result<std::string> agentPathOf(std::string_view agentID, std::string_view suffix);

// ---- The mirror of the offline readers ---------------------------------------------

// --db when given, else data.db in the data directory.
std::string mirrorPath(const cliutil::Env& env, std::string_view dbFlag);

// Only a file that is known not to exist: any other failure to look goes on to open it.
bool mirrorFileMissing(const std::string& path);

// "no local mirror at <path>" and the sync line to fill it on the error writer; with
// --json or --agent also `emptyJSON` ("[]" or "{}") on a line of the output.
void printNoMirror(cmdline::Command& cmd, const cli::rootFlags& flags, const std::string& path,
                   std::string_view resources, std::string_view emptyJSON);

// The existing mirror opened read-write (it may be migrated), or read-only when it
// cannot be written and needs no migration: "opening database: %w".
Result<std::unique_ptr<store::Store>> openMirror(const std::string& path, const cliutil::WarningWriter& warnings);

// The mirror of an offline reader of `resourceType`: with the file missing, the
// hint naming `syncResources` (and `emptyJSON`) and no store, after which the
// command succeeds; otherwise the opened store, its staleness hints printed.
Result<std::unique_ptr<store::Store>> openReaderMirror(cmdline::Command& cmd, const cli::rootFlags& flags,
                                                       std::string_view dbFlag, std::string_view resourceType,
                                                       std::string_view syncResources, std::string_view emptyJSON);

// The rows of the type that decode as JSON objects, newest first: "reading <what>: %w".
Result<std::vector<json::Value>> readMirrorObjects(store::Store& mirror, std::string_view resourceType,
                                                   std::string_view what);

}  // namespace vl::commands::insights
