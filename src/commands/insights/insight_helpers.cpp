/*
 * Implements the shared helpers of the insight commands. The readers turn the service's loosely
 * typed JSON and the mirror's raw rows into lists, texts, timestamps and amounts, answering odd
 * shapes with empty values or nullopt instead of errors; lastMembers backs both flattening and key
 * sorting, so duplicate names resolve the same way in each. LiveSession ties one client to one
 * --timeout deadline that its destructor releases, and the workspace and agent helpers build
 * escaped request paths. An offline reader calls openReaderMirror first, treats a null store as a
 * finished run, then decodes rows with readMirrorObjects and picks fields from each object.
 */
#include "commands/insights/insight_helpers.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <ostream>
#include <utility>

#include <fmt/core.h>

#include "cli/client_factory.h"
#include "cli/data_source.h"
#include "cli/errors.h"
#include "cli/output.h"
#include "cli/pagination.h"
#include "cli/sync_hint.h"
#include "cliutil/odata_date.h"
#include "cliutil/parse_duration.h"
#include "cliutil/text.h"
#include "text/number.h"
#include "text/quote.h"
#include "text/trim.h"

namespace vl::commands::insights {
namespace {

// Searched in this order; the first present member that is null or an array of objects decides the
// list, so "data" beats "results".
constexpr std::string_view kListKeys[] = {"data",     "content",      "items",    "chats",  "agents",
                                          "channels", "interactions", "messages", "results"};
// Tried in this order; a present member that does not read as a finite number is passed over for
// the next key.
constexpr std::string_view kCreditKeys[] = {"credits", "creditsSpent", "total", "value"};

bool isBlank(std::string_view s) { return text::trimSpace(s).empty(); }

// The elements of an array whose elements are all objects or null (null ones
// become empty objects); nullopt for anything else.
std::optional<std::vector<json::Value>> objectList(const json::Value& v) {
  // One element that is neither an object nor null rejects the whole array: [{}, 1] gives nullopt,
  // not a one-element list.
  if (!v.isArray()) return std::nullopt;
  std::vector<json::Value> objects;
  objects.reserve(v.items().size());
  for (const json::Value& item : v.items()) {
    if (item.isNull()) {
      objects.push_back(json::Value::object());
    } else if (item.isObject()) {
      objects.push_back(item);
    } else {
      return std::nullopt;
    }
  }
  return objects;
}

// A number's text as a double the way a decoder into doubles reads it; NaN and
// the infinities ("NaN", "inf", 1e400) are no amount, though the decoder takes them.
std::optional<double> numberOf(const json::Value& v) {
  double value = 0;
  if (v.isNumber()) {
    value = v.asDouble();
  } else if (v.isString()) {
    text::ParsedFloat parsed = text::parseFloat(v.asString());
    if (parsed.status != text::ParsedFloat::ok) return std::nullopt;
    value = parsed.value;
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// The members of an object by name, each name once with its last value (as a
// decoder into a map keeps it), in ascending order.
std::map<std::string_view, const json::Value*> lastMembers(const json::Value& object) {
  // The keys and pointers refer into `object`, so the map must not outlive it; assigning by name
  // keeps the last of duplicate members.
  std::map<std::string_view, const json::Value*> byName;
  for (const json::Member& m : object.members()) byName[m.first] = &m.second;
  return byName;
}

// ("a", "b") gives "a.b" and ("", "b") gives "b", so top-level keys carry no leading dot.
std::string joinKey(std::string_view prefix, std::string_view key) {
  if (prefix.empty()) return std::string(key);
  return fmt::format("{}.{}", prefix, key);
}

}  // namespace

// ---- Reading answers and rows ----------------------------------------------------

std::vector<json::Value> decodeItems(std::string_view body) {
  if (body.empty()) return {};
  Result<json::Value> parsed = json::parse(body);
  if (!parsed) return {};
  if (parsed->isNull()) return {};
  // A top-level array that is not all objects falls through to the object test below and so yields
  // an empty list.
  if (auto list = objectList(*parsed)) return std::move(*list);
  if (!parsed->isObject()) return {};
  for (std::string_view key : kListKeys) {
    const json::Value* member = parsed->find(key);
    if (!member) continue;
    // A null member stops the search; a member of another type, such as a number, lets the next
    // key be tried.
    if (member->isNull()) return {};
    if (auto list = objectList(*member)) return std::move(*list);
  }
  return {};
}

std::string strField(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  if (!v || v->isNull()) return "";
  if (v->isString()) return std::string(v->asString());
  if (v->isNumber()) return cleanNumberString(v->asDouble());
  return cli::genericText(*v);
}

std::string cleanNumberString(double x) { return text::formatWholeOrGeneral(x); }

bool boolField(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  // The string "true" or the number 1 gives false.
  return v && v->isBool() && v->asBool();
}

std::string nestedString(const json::Value& object, std::string_view key, std::string_view innerKey) {
  const json::Value* inner = object.find(key);
  if (!inner || !inner->isObject()) return "";
  return strField(*inner, innerKey);
}

std::string objectID(const json::Value& object) {
  for (std::string_view key : {"id", "_id"}) {
    const json::Value* v = object.find(key);
    // A numeric id is skipped, so {"id": 7, "_id": "x"} gives "x".
    if (v && v->isString() && !v->asString().empty()) return std::string(v->asString());
  }
  return "";
}

std::optional<text::ZonedTime> parseAPITime(const json::Value* value) {
  if (!value) return std::nullopt;
  if (value->isNumber()) {
    // Only values inside the 64-bit range may be converted; the others, like
    // every n <= 0, stand for no time at all.
    constexpr double kLimit = 9223372036854775808.0;
    const double d = value->asDouble();
    // The negated test also routes NaN to the zero time; inside the range the cast drops any
    // fraction of a millisecond.
    if (!(d > -kLimit && d < kLimit)) return text::ZonedTime{};
    return epochMillis(static_cast<std::int64_t>(d));
  }
  if (!value->isString()) return std::nullopt;
  const std::string_view s = text::trimSpace(value->asString());
  if (s.empty()) return std::nullopt;
  // Tried in order: RFC 3339 with its offset, an OData date in UTC, then digits passed to
  // epochMillis, so "1700000000" reads as seconds.
  if (auto t = text::parseRFC3339Zoned(s)) return t;
  if (auto t = cliutil::ParseODataDate(s)) return text::ZonedTime::utc(*t);
  if (auto n = cliutil::parseInt64(s)) return epochMillis(*n);
  return std::nullopt;
}

text::ZonedTime epochMillis(std::int64_t n) {
  using namespace std::chrono;
  // 1e12 splits the units: 1700000000 is taken as seconds, while 1700000000123 is taken as
  // milliseconds, giving second 1700000000 and 123000000 nanoseconds.
  constexpr std::int64_t kLastSeconds = 1'000'000'000'000;
  if (n <= 0) return text::ZonedTime{};
  if (n <= kLastSeconds) return text::ZonedTime{.utcSeconds = sys_seconds(seconds(n))};
  return text::ZonedTime{.utcSeconds = sys_seconds(seconds(n / 1000)),
                         .nanos = static_cast<std::int32_t>(n % 1000 * 1'000'000)};
}

text::ZonedTime insightNow(const cliutil::Env& env) { return text::ZonedTime::utc(env.now()); }

double secondsBetween(const text::ZonedTime& from, const text::ZonedTime& to) {
  // The whole seconds are subtracted as integers before conversion and the nanosecond difference
  // is added separately: from 10.9 s to 12.1 s gives 2 + (-0.8) = 1.2.
  return static_cast<double>((to.utcSeconds - from.utcSeconds).count()) +
         static_cast<double>(to.nanos - from.nanos) / 1e9;
}

Result<text::ZonedTime> sinceCutoff(const text::ZonedTime& now, std::string_view window) {
  using namespace std::chrono;
  // Blank text, spaces included, means no cutoff and skips parsing.
  if (isBlank(window)) return text::ZonedTime{};
  Result<text::Duration> d = cliutil::ParseDurationLoose(window);
  if (!d)
    return Error::wrap(fmt::format("invalid --since {}: {}", text::quote(window), d.error().message()), d.error());
  // Whole seconds and the rest apart, so that no sum leaves the 64-bit nanosecond range.
  const seconds whole = duration_cast<seconds>(*d);
  // Borrowing or carrying one second keeps nanos in [0, 1e9) and the result keeps now's offset:
  // with now at second s plus 0.2 s and a 1.5 s window, nanos is -0.3e9, becomes 0.7e9, and the
  // seconds drop to s - 2, giving s - 1.3.
  std::int64_t nanos = std::int64_t{now.nanos} - (*d - whole).count();
  sys_seconds at = now.utcSeconds - whole;
  if (nanos < 0) {
    nanos += 1'000'000'000;
    at -= seconds(1);
  } else if (nanos >= 1'000'000'000) {
    nanos -= 1'000'000'000;
    at += seconds(1);
  }
  return text::ZonedTime{.utcSeconds = at, .nanos = static_cast<std::int32_t>(nanos), .offset = now.offset};
}

std::string firstNonEmpty(std::initializer_list<std::string_view> texts) {
  for (std::string_view t : texts) {
    // The winner is returned untrimmed, surrounding spaces included.
    if (!isBlank(t)) return std::string(t);
  }
  return "";
}

std::optional<double> extractCredits(std::string_view body) {
  Result<json::Value> parsed = json::parse(body);
  if (!parsed) return std::nullopt;
  // A null body is taken as zero credits, while any other non-object, text included, is no amount.
  if (parsed->isNull()) return 0.0;
  if (parsed->isNumber()) return numberOf(*parsed);
  if (!parsed->isObject()) return std::nullopt;
  for (std::string_view key : kCreditKeys) {
    const json::Value* v = parsed->find(key);
    if (!v) continue;
    if (auto amount = numberOf(*v)) return amount;
  }
  return std::nullopt;
}

flatMap flattenAny(std::string_view body) {
  flatMap flat;
  Result<json::Value> parsed = json::parse(body);
  if (parsed) flattenJSON("", *parsed, flat);
  return flat;
}

void flattenJSON(std::string_view prefix, const json::Value& value, flatMap& target) {
  if (value.isObject()) {
    // Members are visited through lastMembers, so keys come out sorted and a duplicate name
    // contributes only its last value.
    for (const auto& [key, member] : lastMembers(value)) flattenJSON(joinKey(prefix, key), *member, target);
    return;
  }
  if (value.isArray()) {
    // {"a":{"b":1},"c":[1,2]} flattens to a.b and c.len = "2"; a top-level array gives the key
    // ".len", and a top-level scalar gives the key "".
    target[fmt::format("{}.len", prefix)] = std::to_string(value.items().size());
    return;
  }
  target[std::string(prefix)] = cli::genericText(value);
}

double round2(double x) {
  // -3.456 scales to 345.6, becomes 346.1 after adding a half, truncates to 346 and returns -3.46;
  // working on the magnitude makes halves round away from zero for both signs.
  const double scaled = std::fabs(x) * 100;
  // A value this large is a whole number already; scaling it would make it infinite.
  if (std::isinf(scaled)) return x;
  const double magnitude = std::trunc(scaled + 0.5) / 100;
  // A tiny negative like -0.001 rounds to magnitude 0 and returns +0, not -0.
  if (magnitude == 0) return 0;
  return x < 0 ? -magnitude : magnitude;
}

json::Value sortedKeys(const json::Value& value) {
  // Arrays keep their element order; only object members are reordered, recursively.
  if (value.isArray()) {
    json::Array items;
    items.reserve(value.items().size());
    for (const json::Value& item : value.items()) items.push_back(sortedKeys(item));
    return json::Value::array(std::move(items));
  }
  if (!value.isObject()) return value;
  json::Object members;
  for (const auto& [name, member] : lastMembers(value)) members.emplace_back(std::string(name), sortedKeys(*member));
  return json::Value::object(std::move(members));
}

// ---- Conventions -----------------------------------------------------------------

bool nothingGiven(const cmdline::Command& cmd, const cmdline::Args& args) {
  return args.empty() && cmd.changedFlagCount() == 0;
}

Error usageFailure(cmdline::Command& cmd, std::string message) {
  // The usage text goes to the error writer before the error is returned, so callers only need to
  // return its result.
  cmd.err() << cmd.usageText();
  return cli::usageErr(Error::make(std::move(message)));
}

Error printDryRun(cmdline::Command& cmd, const cli::rootFlags& flags, std::string_view message,
                  const json::Object& extra) {
  if (!cli::jsonMode(cmd.out(), flags)) {
    cmd.out() << message << '\n';
    return Error();
  }
  json::Value notice = json::Value::object(
      {{"dryRun", json::Value::boolean(true)}, {"message", json::Value::string(std::string(message))}});
  for (const json::Member& m : extra) notice.set(m.first, m.second);
  return cli::printJSONFiltered(cmd.out(), sortedKeys(notice), flags);
}

Result<LiveSession> LiveSession::start(const cli::rootFlags& flags) {
  Result<std::unique_ptr<client::Client>> c = cli::newClient(flags);
  if (!c) return c.error();
  // boundCtx yields the context carrying the --timeout deadline and the release that the
  // destructor calls.
  auto [ctx, release] = cli::boundCtx(vl::Context(), &flags);
  return LiveSession(std::move(*c), std::move(ctx), std::move(release));
}

LiveSession::LiveSession(std::unique_ptr<client::Client> c, vl::Context ctx, std::function<void()> release)
    : client_(std::move(c)), ctx_(std::move(ctx)), release_(std::move(release)) {}

LiveSession::LiveSession(LiveSession&& other) noexcept
    : client_(std::move(other.client_)), ctx_(std::move(other.ctx_)), release_(std::exchange(other.release_, {})) {}

LiveSession::~LiveSession() {
  if (release_) release_();
}

Result<std::string> firstWorkspaceID(const vl::Context& ctx, client::Client& c, std::string_view explicitID) {
  if (!isBlank(explicitID)) return std::string(text::trimSpace(explicitID));
  // A request goes out only when no id was given; the first item of the decoded list is taken.
  Result<std::string> body = c.GetWithHeaders(ctx, "/v2/workspaces", nullptr, {});
  if (!body) return body.error();
  std::vector<json::Value> workspaces = decodeItems(*body);
  if (workspaces.empty()) return Error::make("no workspaces found on this account");
  std::string id = objectID(workspaces.front());
  if (id.empty()) return Error::make("first workspace has no id field");
  return id;
}

Result<std::string> workspacePath(const vl::Context& ctx, client::Client& c, std::string_view explicitID,
                                  std::string_view suffix) {
  Result<std::string> id = firstWorkspaceID(ctx, c, explicitID);
  if (!id) return id.error();
  // The placeholder is named after its source, workspace for an explicit id and id for a looked-up
  // one, so a refusal from replacePathParam names it; "{{{}}}" emits "{name}", as in
  // "/v2/workspace/{workspace}" followed by the suffix.
  const std::string_view name = isBlank(explicitID) ? "id" : "workspace";
  return cli::replacePathParam(fmt::format("/v2/workspace/{{{}}}{}", name, suffix), name, *id);
}

client::Params monthParams(int year, unsigned month) {
  return {{"year", std::to_string(year)}, {"month", std::to_string(month)}};
}

client::Params currentMonthParams(const text::ZonedTime& now) {
  using namespace std::chrono;
  // The date is taken from the UTC seconds, ignoring now's offset, so just after local midnight at
  // a positive offset the month may still be the previous one.
  const year_month_day today{floor<days>(now.utcSeconds)};
  return monthParams(static_cast<int>(today.year()), static_cast<unsigned>(today.month()));
}

Result<std::string> agentPathOf(std::string_view agentID, std::string_view suffix) {
  return cli::replacePathParam(fmt::format("/v2/agent/{{agentId}}{}", suffix), "agentId", agentID);
}

// ---- The mirror of the offline readers ---------------------------------------------

std::string mirrorPath(const cliutil::Env& env, std::string_view dbFlag) {
  if (!dbFlag.empty()) return std::string(dbFlag);
  return cli::defaultDBPath(env, cli::kProgramName);
}

bool mirrorFileMissing(const std::string& path) {
  struct stat st {};
  // Only ENOENT counts as missing; a permission error or similar returns false, so opening is
  // tried and reports the real failure.
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

void printNoMirror(cmdline::Command& cmd, const cli::rootFlags& flags, const std::string& path,
                   std::string_view resources, std::string_view emptyJSON) {
  cmd.err() << fmt::format("no local mirror at {}\nrun: {} sync --resources {} --db {}\n", path, cli::kProgramName,
                           resources, path);
  // The empty JSON goes to the output writer so JSON consumers still read a valid document.
  if (flags.asJSON || flags.agent) cmd.out() << emptyJSON << '\n';
}

Result<std::unique_ptr<store::Store>> openMirror(const std::string& path, const cliutil::WarningWriter& warnings) {
  Result<std::unique_ptr<store::Store>> s = store::Store::OpenReaderContext(vl::Context(), path, warnings);
  if (!s) return Error::context("opening database", s.error());
  return s;
}

Result<std::unique_ptr<store::Store>> openReaderMirror(cmdline::Command& cmd, const cli::rootFlags& flags,
                                                       std::string_view dbFlag, std::string_view resourceType,
                                                       std::string_view syncResources, std::string_view emptyJSON) {
  const std::string path = mirrorPath(flags.env, dbFlag);
  if (mirrorFileMissing(path)) {
    printNoMirror(cmd, flags, path, syncResources, emptyJSON);
    // A missing file is success with a null store; callers must check the pointer, as
    // runHandoffQueue does, and end there.
    return std::unique_ptr<store::Store>();
  }
  Result<std::unique_ptr<store::Store>> mirror = openMirror(path, flags.env.warnings());
  // Staleness hints are printed only for a store that opened.
  if (mirror) cli::maybeEmitSyncHints(&cmd, mirror->get(), resourceType, flags.maxAge);
  return mirror;
}

Result<std::vector<json::Value>> readMirrorObjects(store::Store& mirror, std::string_view resourceType,
                                                   std::string_view what) {
  Result<std::vector<std::string>> rows = mirror.List(resourceType, 0);
  if (!rows) return Error::context(fmt::format("reading {}", what), rows.error());
  std::vector<json::Value> objects;
  objects.reserve(rows->size());
  for (const std::string& row : *rows) {
    Result<json::Value> object = json::parse(row);
    // Rows that fail to parse or are not objects are skipped without error.
    if (object && object->isObject()) objects.push_back(std::move(*object));
  }
  return objects;
}

}  // namespace vl::commands::insights
