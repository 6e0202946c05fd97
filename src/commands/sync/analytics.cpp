/*
 * Implements `analytics`, which opens the local mirror database and answers one of three questions
 * chosen by the flags. With no --type it reports record counts for every type. With --type alone
 * it reports the count of that type. With --group-by as well it buckets the type's records by the
 * text form of one field. For a group-by, every stored row is fed to groupByTally, which decodes
 * it as JSON, finds the field or its "_id" form, and counts it under a bucket name. The buckets
 * are then sorted, cut to --limit, and printed as a table or as JSON.
 */
#include "commands/sync/analytics.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <ostream>
#include <unordered_map>

#include <fmt/format.h>

#include "cli/group.h"
#include "cli/root.h"
#include "cli/streams.h"
#include "cli/sync_hint.h"
#include "cli/table.h"
#include "commands/sync/offline.h"
#include "text/number.h"
#include "text/quote.h"

namespace vl::commands::sync {
namespace {

constexpr std::string_view kAnalyticsExample =
    "  # Count records by type\n"
    "  velmora-il-cli analytics --type messages\n\n"
    "  # Group by a field\n"
    "  velmora-il-cli analytics --type messages --group-by author_id\n\n"
    "  # Top 10 most frequent values\n"
    "  velmora-il-cli analytics --type messages --group-by channel_id --limit 10 --json";

// Used both ways: appended to a bare field name as the fallback lookup, and stripped from seen
// fields to list aliases.
constexpr std::string_view kIDSuffix = "_id";

struct analyticsOptions {
  std::string type;
  std::string groupBy;
  std::string db;
  // Matches the --limit default, so options built outside the flag layer still cap at 25 groups.
  int64_t limit = 25;
};

// An integer text that a double cannot hold exactly: read as one, it would share
// its bucket with its neighbours.
bool beyondDoublePrecision(std::string_view number) {
  // The sign is dropped first, so "-9007199254740993" is judged by its digits alone.
  if (number.starts_with('-')) number.remove_prefix(1);
  // Only plain digit strings qualify. "1.5", "1e20" and "" return false and are bucketed through
  // the double.
  if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
  // 2^53 = 9007199254740992 is still exact and returns false. "9007199254740993" returns true and
  // keeps its digits as the bucket name, and so does any number past uint64, which from_chars
  // rejects as out of range.
  return ec == std::errc::result_out_of_range || n > (uint64_t{1} << 53);
}

std::string joinedTexts(const std::vector<std::string>& parts) { return fmt::format("{}", fmt::join(parts, " ")); }

// The rows of one type folded into buckets of one field.
class groupByTally {
 public:
  explicit groupByTally(std::string_view field) : field_(field) {
    // For a field such as "author", rows lacking it are also looked up under "author_id". A field
    // already ending in "_id" gets no fallback.
    if (!field.ends_with(kIDSuffix)) fallback_ = std::string(field) + std::string(kIDSuffix);
  }

  void add(std::string_view row) {
    auto decoded = json::parse(row);
    // Rows that fail to parse, or are neither an object nor null, are skipped entirely. They count
    // neither as decoded nor as missing, so they never reach the "<nil>" bucket.
    if (!decoded || !(decoded->isObject() || decoded->isNull())) return;
    ++decoded_;
    const json::Value* value = nullptr;
    for (const json::Member& m : decoded->members()) {
      seen_.emplace(m.first);
      if (m.first == field_) value = &m.second;  // the last duplicate wins, as in a decoded map
    }
    // The exact name is tried first. The "_id" form is consulted only when the exact name is
    // absent from the row.
    if (value == nullptr && !fallback_.empty()) value = decoded->find(fallback_);
    if (value == nullptr) {
      ++missing_;
      return;
    }
    ++found_;
    ++buckets_[groupByText(*value)];
  }

  // True only if some row decoded and none had the field or its fallback. With zero decoded rows,
  // the group-by returns no buckets instead of the not-found error.
  bool fieldAbsent() const { return decoded_ > 0 && found_ == 0; }
  const fieldSet& seen() const { return seen_; }

  // Rvalue-qualified: the tally is consumed by std::move, so this runs once, after the scan.
  // Missing rows join the "<nil>" bucket that explicit nulls also use, so 3 nulls and 2 missing
  // rows give "<nil>" 5. Sorting is by count, largest first, then by key: counts a=2, b=2, c=5
  // come out as c, a, b.
  std::vector<kv> buckets() && {
    if (missing_ > 0) buckets_["<nil>"] += missing_;
    std::vector<kv> out;
    out.reserve(buckets_.size());
    for (auto& [key, count] : buckets_) out.push_back({key, count});
    std::sort(out.begin(), out.end(),
              [](const kv& a, const kv& b) { return a.Count != b.Count ? a.Count > b.Count : a.Key < b.Key; });
    return out;
  }

 private:
  std::string field_;
  std::string fallback_;
  std::unordered_map<std::string, int64_t> buckets_;
  fieldSet seen_;
  int64_t decoded_ = 0;
  int64_t found_ = 0;
  int64_t missing_ = 0;
};

Error printGroupBy(std::ostream& out, const cli::rootFlags& flags, std::string_view field,
                   const std::vector<kv>& rows) {
  if (flags.asJSON) {
    // An empty result prints "null" rather than an empty array.
    if (rows.empty()) {
      out << "null\n";
      return cli::outputError(out);
    }
    json::Value list = json::Value::array();
    for (const kv& row : rows) {
      list.push(
          json::Value::object({{"value", json::Value::string(row.Key)}, {"count", json::Value::number(row.Count)}}));
    }
    return printIndentedJSON(out, list, false);
  }
  // The header uses the field name as given. Each value passes through displayText before it is
  // printed.
  out << fmt::format("{}\tCount\n---\t-----\n", field);
  for (const kv& row : rows) out << fmt::format("{}\t{}\n", cli::displayText(row.Key), row.Count);
  return cli::outputError(out);
}

Error runCount(std::ostream& out, const cli::rootFlags& flags, store::Store& s, const std::string& type) {
  auto n = s.Count(type);
  if (!n) return Error::context("counting", n.error());
  if (flags.asJSON) {
    return printIndentedJSON(
        out, json::Value::object({{"count", json::Value::number(*n)}, {"resource_type", json::Value::string(type)}}));
  }
  out << fmt::format("{}: {} records\n", type, *n);
  return cli::outputError(out);
}

Error runStatus(std::ostream& out, const cli::rootFlags& flags, store::Store& s) {
  auto counts = s.Status();
  if (!counts) return Error::context("getting status", counts.error());
  if (flags.asJSON) {
    return printIndentedJSON(out, countsJSON(*counts));
  }
  out << "Resource Type\tCount\n-------------\t-----\n";
  for (const auto& [type, n] : *counts) out << fmt::format("{}\t{}\n", type, n);
  return cli::outputError(out);
}

Error runAnalytics(cmdline::Command& cmd, const cli::rootFlags& flags, const analyticsOptions& opts) {
  // The path comes from --db or the resolved default. Any open failure is reported with a hint to
  // run sync first.
  auto opened = openMirrorToRead(dbPathFromFlag(flags.env, opts.db), flags.env.warnings());
  if (!opened) return openingLocalDatabaseError(opened.error(), "Run 'velmora-il-cli sync' first.");
  store::Store& s = **opened;
  // Hints are emitted before the branch, so the status report with an empty type gets them as
  // well.
  cli::maybeEmitSyncHints(&cmd, &s, opts.type, flags.maxAge);
  // The order matters: without --type, --group-by is ignored. Without --group-by, only the count
  // of the type is printed.
  if (opts.type.empty()) return runStatus(cmd.out(), flags, s);
  if (opts.groupBy.empty()) return runCount(cmd.out(), flags, s, opts.type);
  auto rows = runGroupBy(s, opts.type, opts.groupBy, opts.limit);
  if (!rows) return rows.error();
  return printGroupBy(cmd.out(), flags, opts.groupBy, *rows);
}

}  // namespace

std::string groupByText(const json::Value& value) {
  switch (value.type()) {
    case json::Type::Null: return "<nil>";
    case json::Type::Bool: return value.asBool() ? "true" : "false";
    case json::Type::String: return std::string(value.asString());
    case json::Type::Number:
      // An integer such as 3 comes out as "3" through formatGeneral, so 3 and 3.0 share a bucket.
      // Digits past 2^53 are kept as written.
      return beyondDoublePrecision(value.text()) ? std::string(value.text()) : text::formatGeneral(value.asDouble());
    case json::Type::Array: {
      std::vector<std::string> parts;
      for (const json::Value& item : value.items()) parts.push_back(groupByText(item));
      return "[" + joinedTexts(parts) + "]";
    }
    case json::Type::Object: {
      // Members are sorted by key, so {"b":1,"a":2} and {"a":2,"b":1} both give "map[a:2 b:1]" and
      // share a bucket.
      std::map<std::string_view, const json::Value*> sorted;
      for (const json::Member& m : value.members()) sorted[m.first] = &m.second;
      std::vector<std::string> parts;
      for (const auto& [key, member] : sorted) parts.push_back(fmt::format("{}:{}", key, groupByText(*member)));
      return "map[" + joinedTexts(parts) + "]";
    }
  }
  return "";
}

std::string formatGroupByFields(const fieldSet& seen) {
  if (seen.empty()) return "none";
  std::vector<std::string> aliases;
  for (const std::string& key : seen) {
    // A key that is exactly "_id" is skipped, since its stem would be empty.
    if (key.size() <= kIDSuffix.size() || !key.ends_with(kIDSuffix)) continue;
    std::string stem = key.substr(0, key.size() - kIDSuffix.size());
    // "author_id" with no "author" field yields the alias "author". A group-by on "author"
    // resolves through the constructor's "_id" fallback.
    if (!seen.contains(stem)) aliases.push_back(std::move(stem));
  }
  std::string fields = fmt::format("{}", fmt::join(seen, ", "));
  if (aliases.empty()) return fields;
  return fmt::format("{} (aliases: {})", fields, fmt::join(aliases, ", "));
}

Result<std::vector<kv>> runGroupBy(store::Store& s, std::string_view type, std::string_view field, int64_t limit) {
  groupByTally tally(field);
  Error err = s.ScanRows(type, [&tally](std::string_view row) {
    tally.add(row);
    return Error();
  });
  if (err) return err;
  // Reached only when rows decoded but none matched. The message lists every member name seen in
  // the scan and its aliases, as help for picking another field.
  if (tally.fieldAbsent()) {
    return Error::make(fmt::format("group-by field {} was not found in any {} record; valid group-by fields: {}",
                                   text::quote(field), type, formatGroupByFields(tally.seen())));
  }
  std::vector<kv> rows = std::move(tally).buckets();
  // A limit of 0 or less keeps every bucket. A limit of 10 with 40 buckets keeps the first 10 in
  // the sorted order.
  if (limit > 0 && static_cast<size_t>(limit) < rows.size()) rows.resize(static_cast<size_t>(limit));
  return rows;
}

std::unique_ptr<cmdline::Command> newAnalyticsCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<cmdline::Command>("analytics", "Run analytics queries on locally synced data");
  cmd->longText =
      "Analyze locally synced data with count, group-by, and summary operations.\n"
      "Data must be synced first with the sync command.";
  cmd->example = std::string(kAnalyticsExample);
  cli::markReadOnly(*cmd);
  // The flags write into *opts, and the run lambda holds the same shared pointer, so the storage
  // outlives this builder.
  auto opts = std::make_shared<analyticsOptions>();
  cmd->localFlags().stringVar(&opts->type, "type", "", "Resource type to analyze");
  cmd->localFlags().stringVar(&opts->groupBy, "group-by", "", "Field to group by");
  cmd->localFlags()
      .stringVar(&opts->db, "db", "", "SQLite database file path (default: resolved data directory data.db)")
      .completeFiles();
  cmd->localFlags().intVar(&opts->limit, "limit", 25, "Max groups to show");
  // rootFlags is captured by reference, so it must outlive the command.
  cmd->run = [&flags, opts](cmdline::Command& self, const cmdline::Args&) { return runAnalytics(self, flags, *opts); };
  return cmd;
}

}  // namespace vl::commands::sync
