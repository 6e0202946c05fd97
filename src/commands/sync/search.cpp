/*
 * Answers the search command from the local mirror only: live mode fails with a fixed message once
 * the client configuration loads, while auto and local open the mirror for reading. queryMirror
 * picks the store query by --type; with no type it merges custom-field hits ahead of resource hits
 * that resourceHits has reduced to one per object. outputSearchResults then drops hits that
 * identify nothing, cuts at --limit and prints either a provenance-wrapped JSON array or one
 * record per line.
 */
#include "commands/sync/search.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "cli/client_factory.h"
#include "cli/data_source.h"
#include "cli/mirror_read.h"
#include "cli/root.h"
#include "cli/streams.h"
#include "cli/sync_hint.h"
#include "cli/table.h"
#include "commands/sync/offline.h"
#include "json/json.h"
#include "store/resource_id.h"
#include "text/trim.h"

namespace vl::commands::sync {
namespace {

constexpr std::string_view kSearchLong =
    "Search data using FTS5 full-text search on locally synced data,\n"
    "or hit the API's search endpoint when available.\n\n"
    "In auto mode (default): uses the API search endpoint if the API has one,\n"
    "otherwise searches local data. Falls back to local on network failure.\n"
    "In live mode: uses the API search endpoint only.\n"
    "In local mode: searches locally synced data only.";

constexpr std::string_view kSearchExample =
    "  # Search (uses API endpoint if available, local FTS otherwise)\n"
    "  velmora-il-cli search \"error timeout\"\n\n"
    "  # Force local search only\n"
    "  velmora-il-cli search \"payment failed\" --data-source local\n\n"
    "  # Search a specific resource type locally\n"
    "  velmora-il-cli search \"critical\" --type transactions --data-source local\n\n"
    "  # JSON output for piping\n"
    "  velmora-il-cli search \"critical\" --json --limit 20";

// The service searches one agent at a time and nothing here names an agent, so a
// request would only fail on its unfilled path: the mirror answers instead.
constexpr std::string_view kNoLiveSearch =
    "live search is not available: the service only searches within one agent "
    "(velmora-il-cli agent search get <agentId>); use --data-source local or --data-source auto "
    "to search the local mirror";

struct searchOptions {
  std::string type;
  int64_t limit = 50;
  std::string db;
};

// A field identifies when present and not null; a string must also be non-blank after trimming,
// while any other type counts. Example: "  " does not, 0 does.
bool identifies(const json::Value* v) {
  if (v == nullptr || v->isNull()) return false;
  return !v->isString() || !text::trimSpace(v->asString()).empty();
}

bool anyIdentifies(const json::Value& object, std::span<const std::string_view> keys) {
  for (std::string_view key : keys) {
    if (identifies(object.find(key))) return true;
  }
  return false;
}

// The full-text index's hits, each object once, as many as the limit asks for:
// where two copies of one object rank, one row more is needed to fill the limit,
// so the store is asked again for twice as many until it runs out of rows.
Result<std::vector<std::string>> resourceHits(store::Store& s, const std::string& query, int limit) {
  // A limit of 0 or -1, the only non-positive values queryMirror passes, falls back to the store's
  // default.
  const int wanted = limit > 0 ? limit : store::Store::kDefaultSearchLimit;
  // Each round doubles the request, jumping to 2^30 once past 2^29 so the int never overflows.
  // Example: a limit of 50 asks for 50, then 100, then 200 rows until 50 distinct objects remain.
  for (int asked = wanted;; asked = asked > (1 << 29) ? 1 << 30 : 2 * asked) {
    auto rows = s.SearchHits(query, asked);
    if (!rows) return rows.error();
    // Fewer rows than asked means the store has no more; at the 2^30 cap no further round is tried
    // either.
    const bool allRows = rows->size() < static_cast<size_t>(asked) || asked == 1 << 30;
    std::vector<std::string> objects = oneHitPerObject(std::move(*rows));
    if (objects.size() < static_cast<size_t>(wanted) && !allRows) continue;
    if (objects.size() > static_cast<size_t>(wanted)) objects.resize(static_cast<size_t>(wanted));
    return objects;
  }
}

Result<std::vector<std::string>> queryMirror(store::Store& s, const std::string& query, const searchOptions& opts) {
  // Clamps into the int range the store takes: any negative becomes -1 and anything above 2^30
  // becomes 2^30.
  const int limit = static_cast<int>(std::clamp<int64_t>(opts.limit, -1, 1 << 30));
  // Type "custom-field" searches only custom fields, any other type filters the resource search,
  // and no type runs both.
  if (opts.type == "custom-field") {
    auto hits = s.SearchCustomField(query, limit);
    if (!hits) return Error::context("search failed", hits.error());
    return hits;
  }
  if (!opts.type.empty()) {
    auto hits = s.Search(query, limit, {opts.type});
    if (!hits) return Error::context("search failed", hits.error());
    return hits;
  }
  auto fields = s.SearchCustomField(query, limit);
  if (!fields) return Error::context("search custom_field failed", fields.error());
  auto objects = resourceHits(s, query, limit);
  if (!objects) return Error::context("search resources_fts failed", objects.error());
  // Custom-field hits come first; a resource hit whose text equals one of them is dropped.
  return mergeSearchHits(std::move(*fields), std::move(*objects));
}

Error runSearch(cmdline::Command& cmd, const cli::rootFlags& flags, const searchOptions& opts,
                const cmdline::Args& args) {
  if (args.empty()) return cmd.printHelp();
  if (flags.dataSource == "live") {
    // A configuration that cannot be loaded is still the first thing a live search reports.
    if (auto c = cli::newClient(flags); !c) return c.error();
    return Error::make(std::string(kNoLiveSearch));
  }
  auto opened = openMirrorToRead(dbPathFromFlag(flags.env, opts.db), flags.env.warnings());
  if (!opened) {
    return openingLocalDatabaseError(opened.error(), "Run 'velmora-il-cli sync' first to populate the local database.");
  }
  store::Store& s = **opened;
  cli::maybeEmitSyncHints(&cmd, &s, opts.type, flags.maxAge);
  auto hits = queryMirror(s, args.front(), opts);
  if (!hits) return hits.error();
  // Auto mode always reaches the mirror here, so its provenance says the API was unreachable.
  const std::string_view reason = flags.dataSource == "local" ? "user_requested" : "api_unreachable";
  return outputSearchResults(cmd, flags, *hits, opts.limit, cli::localProvenance(s, "search", reason));
}

}  // namespace

// Parses the hit and rejects a non-object. A top-level title, name, identifier or id keeps it, as
// does one of those or slug inside an object "document"; failing both, only a "score" key keeps
// it. Example: {"id":""} is rejected, {"score":0.4} is kept.
bool isNilOrEmpty(std::string_view hit) {
  static constexpr std::array<std::string_view, 4> kIdentifying = {"title", "name", "identifier", "id"};
  static constexpr std::array<std::string_view, 5> kDocumentIdentifying = {"title", "name", "identifier", "id", "slug"};
  auto decoded = json::parse(hit);
  if (!decoded || !decoded->isObject()) return true;
  const json::Value& object = *decoded;
  if (anyIdentifies(object, kIdentifying)) return false;
  const json::Value* document = object.find("document");
  if (document && document->isObject() && anyIdentifies(*document, kDocumentIdentifying)) return false;
  return object.find("score") == nullptr;
}

// Hits arrive in rank order. A copy joins an earlier object when its API id matches and
// holdSameObjects accepts that object's type; otherwise it starts a new object at its own place.
// Within an object the copy whose position listsBefore the others supplies the text, while the
// place stays the best-ranked copy's. The views and pointers refer into `hits`, which the loop
// never resizes.
std::vector<std::string> oneHitPerObject(std::vector<store::SearchHit> hits) {
  struct object {
    std::string_view type;  // of its best-ranked copy
    store::SearchHit* newest;
  };
  std::vector<object> objects;
  std::unordered_multimap<std::string_view, size_t> objectsByID;
  for (store::SearchHit& hit : hits) {
    const std::string_view id = store::APIIDFromStorageID(hit.storageID);
    auto [first, last] = objectsByID.equal_range(id);
    auto same = std::find_if(first, last, [&](const auto& entry) {
      return cli::holdSameObjects(objects[entry.second].type, hit.resourceType);
    });
    if (same == last) {
      objectsByID.emplace(id, objects.size());
      objects.push_back({hit.resourceType, &hit});
    } else if (hit.position.listsBefore(objects[same->second].newest->position)) {
      objects[same->second].newest = &hit;
    }
  }
  std::vector<std::string> out;
  out.reserve(objects.size());
  // `hits` is a by-value parameter, so the texts are moved out rather than copied.
  for (const object& o : objects) out.push_back(std::move(o.newest->data));
  return out;
}

// Deduplicates by exact text, keeping first appearances in order. Example: ["a","b"] and ["b","c"]
// give ["a","b","c"].
std::vector<std::string> mergeSearchHits(std::vector<std::string> first, const std::vector<std::string>& second) {
  std::vector<std::string> merged;
  merged.reserve(first.size() + second.size());  // never reallocated: `seen` views its elements
  std::unordered_set<std::string_view> seen;
  auto add = [&](std::string hit) {
    if (seen.contains(hit)) return;
    merged.push_back(std::move(hit));
    seen.insert(merged.back());
  };
  for (std::string& hit : first) add(std::move(hit));
  for (const std::string& hit : second) add(hit);
  return merged;
}

Error outputSearchResults(cmdline::Command& cmd, const cli::rootFlags& flags, const std::vector<std::string>& hits,
                          int64_t limit, const cli::DataProvenance& provenance) {
  std::vector<std::string_view> kept;
  for (const std::string& hit : hits) {
    // The limit counts kept hits only, so rejected ones do not use it up; a limit of 0 keeps
    // nothing and prints "[]" or the no-results line.
    if (limit >= 0 && kept.size() >= static_cast<size_t>(limit)) break;
    if (!isNilOrEmpty(hit)) kept.push_back(hit);
  }
  std::ostream& out = cmd.out();
  // Machine output is used with --json or whenever standard output is not a terminal; the texts
  // are joined as they are, without reparsing.
  if (flags.asJSON || !cli::isTerminal(out)) {
    const std::string body = fmt::format("[{}]", fmt::join(kept, ","));
    return cli::printOutput(out, cli::wrapWithProvenance(body, provenance), true);
  }
  if (kept.empty()) {
    cmd.err() << fmt::format("No results (source: {})\n", provenance.Source);
    return Error();
  }
  cli::printProvenance(cmd, static_cast<int>(kept.size()), provenance);
  for (std::string_view hit : kept) cli::printJSONLineAtTerminal(out, hit);
  return cli::outputError(out);
}

// The options live in a shared_ptr owned by the run closure; --limit is held as int64 and clamped
// only when the mirror is queried.
std::unique_ptr<cmdline::Command> newSearchCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<cmdline::Command>("search <query>", "Full-text search across synced data or live API");
  cmd->longText = std::string(kSearchLong);
  cmd->example = std::string(kSearchExample);
  cmd->annotations["mcp:hidden"] = "true";
  auto opts = std::make_shared<searchOptions>();
  cmd->localFlags().stringVar(&opts->type, "type", "", "Filter by resource type");
  cmd->localFlags().intVar(&opts->limit, "limit", 50, "Maximum results to return");
  cmd->localFlags()
      .stringVar(&opts->db, "db", "", "SQLite database file path (default: resolved data directory data.db)")
      .completeFiles();
  cmd->run = [&flags, opts](cmdline::Command& self, const cmdline::Args& args) {
    return runSearch(self, flags, *opts, args);
  };
  return cmd;
}

}  // namespace vl::commands::sync
