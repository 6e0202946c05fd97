/*
 * Syncs the resources that live under a parent row. For each dependent definition it reads the
 * parent ids already stored, fills the path template once per parent, pages through each answer,
 * stamps every item with its parent, and upserts the items. One dependentRun carries a
 * dependentTally across all parents of one dependent, and dependentResult turns that tally into a
 * success, a warning or an error. The definitions are run in list order, so a dependent that is
 * itself a parent table (agents, chats) is synced before the dependents that read it.
 */
#include "commands/sync/sync_dependents.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <optional>
#include <set>
#include <unordered_set>

#include <fmt/core.h>

#include "cli/pagination.h"
#include "commands/sync/sync_access_warning.h"
#include "commands/sync/sync_event_json.h"
#include "commands/sync/sync_events.h"
#include "commands/sync/sync_items.h"
#include "commands/sync/sync_pages.h"
#include "commands/sync/sync_user_params.h"
#include "json/json.h"
#include "json/raw.h"
#include "store/resource_id.h"
#include "store/typed_tables.h"
#include "text/quote.h"

namespace vl::commands::sync {

namespace {

using Clock = std::chrono::steady_clock;

// Sent as pageSize on every request and also the threshold for a "full" page: with no cursor and
// no explicit has-more flag, 100 or more items means another numbered page is asked for.
constexpr int kPageSize = 100;

// Service text (a parent id, an answer in a message) as a human-friendly line shows
// it: controls escaped, so that it can neither drive the terminal nor break the line.
std::string shown(std::string_view serviceText) { return text::escapeControls(serviceText); }

// Every definition built here binds exactly one path parameter to `field`; `param` is copied
// rather than moved because it is used twice.
dependentResourceDef def(std::string name, std::string parentTable, std::string param, std::string path,
                         std::string field = "id") {
  return {std::move(name), std::move(parentTable), param, std::move(path), "", {{param, std::move(field)}}};
}

// Parent ids in first-seen order, each once.
void addParent(std::vector<parentRow>& rows, std::set<std::string>& seen, parentRow row) {
  // Each row built in this file carries "id", so at() does not throw here. Empty ids are dropped,
  // and a repeated id keeps its first position.
  const std::string& key = row.at("id");
  if (key.empty() || !seen.insert(key).second) return;
  rows.push_back(std::move(row));
}

// The fields of the parent rows: id, then the path fields not yet listed.
std::vector<std::string> parentFields(const std::vector<dependentPathParamDef>& pathParams) {
  // With one path parameter on "id" the list stays {"id"} (size 1). A distinct field such as
  // workspace_id gives size 2, which dependentParentRows routes to fieldParentRows.
  std::vector<std::string> fields{"id"};
  for (const auto& p : pathParams) {
    if (!p.Field.empty() && std::find(fields.begin(), fields.end(), p.Field) == fields.end()) fields.push_back(p.Field);
  }
  return fields;
}

// The value of `field` in every parent row, or the row's id where it has none. The
// rows are those that the dependents keyed by id read, so that a stored answer
// which is no record (an empty body, a bare text) is no parent here either.
Result<std::vector<parentRow>> fieldParentRows(store::Store& s, std::string_view parentTable,
                                               const std::string& field) {
  // ListIDs decides which parents exist; the field sets only supply values. A storage id with no
  // entry in the field map falls back to its API id, so such a row is still a parent and is keyed
  // by its own id. The value is stored under both "id" and the field, so the reported parent id
  // and the filled path agree.
  auto ids = s.ListIDs(parentTable);
  if (!ids) return ids.error();
  auto withField = s.ListFieldSets(parentTable, {"id", field});
  if (!withField) return withField.error();
  std::map<std::string, std::string> valueByID;
  for (auto& set : *withField) valueByID[set.at("id")] = set.at(field);
  std::vector<parentRow> rows;
  std::set<std::string> seen;
  for (const std::string& storageID : *ids) {
    auto own = valueByID.find(storageID);
    std::string value = own != valueByID.end() ? own->second : std::string(store::APIIDFromStorageID(storageID));
    addParent(rows, seen, {{"id", value}, {field, value}});
  }
  return rows;
}

// The page after `cursor` when pages are numbered: an empty, unreadable or
// non-positive cursor stands for the first page. A page number may carry a sign.
std::string nextPageNumber(std::string_view cursor) {
  // Traces: "3" gives "4"; "", "abc", "0" and "-5" all count as page 1 and give "2"; "+7" gives
  // "8". At INT64_MAX the result is "", and an empty next cursor ends paging.
  std::string_view number = cursor.starts_with('+') ? cursor.substr(1) : cursor;
  int64_t page = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), page);
  if (ec != std::errc() || end != number.data() + number.size() || page < 1) page = 1;
  if (page == std::numeric_limits<int64_t>::max()) return "";
  return std::to_string(page + 1);
}

client::Params pageParams(std::string_view resource, std::string_view cursor, const syncUserParams* params) {
  // The first page sends no "page" key. User parameters are applied afterwards, global first and
  // then per resource, so either can override pageSize or page.
  client::Params query{{"pageSize", std::to_string(kPageSize)}};
  if (!cursor.empty()) query["page"] = std::string(cursor);
  if (!params) return query;
  for (const auto& [k, v] : params->trueGlobal) query[k] = v;
  if (auto own = params->perResource.find(std::string(resource)); own != params->perResource.end()) {
    for (const auto& [k, v] : own->second) query[k] = v;
  }
  return query;
}

// What one dependent has seen across all its parents.
struct dependentTally {
  // stored counts rows written; consumed counts items handed to the store; extractFailures counts
  // items without a usable primary key.
  int64_t stored = 0;
  int64_t consumed = 0;
  int64_t extractFailures = 0;
  bool anomalyReported = false;
  // Denials and failures are counted per parent. Only the first of each is kept, for the final
  // result.
  int64_t deniedParents = 0;
  std::optional<accessWarning> firstDenial;
  int64_t failedParents = 0;
  Error firstFailure;
};

// dryRun stops the whole dependent, not just the current parent.
enum class parentEnd { done, dryRun };

// One dependent's run: the loop over its parents and the pages of each.
class dependentRun {
 public:
  dependentRun(const vl::Context& ctx, rateLimitedGetter& getter, store::Store& s, const dependentResourceDef& def,
               int64_t pageLimit, bool latestOnly, const syncUserParams* params, syncEvents& events)
      : ctx_(ctx),
        getter_(getter),
        store_(s),
        def_(def),
        pageLimit_(pageLimit),
        latestOnly_(latestOnly),
        params_(params),
        events_(events) {}

  parentEnd syncParent(const parentRow& row, std::string_view parentID);
  const dependentTally& tally() const { return tally_; }

 private:
  Result<std::string> pathFor(const parentRow& row) const;
  void failParent(std::string_view parentID, const Error& err, std::string_view humanText);
  void denyParent(std::string_view parentID, const accessWarning& denied);
  bool storePage(std::string_view parentID, const parentRow& row, const pageItems& page);
  void reportIDAnomaly(std::string_view parentID, int64_t items, const store::BatchResult& batch);
  void reportStuck(std::string_view parentID);

  const vl::Context& ctx_;
  rateLimitedGetter& getter_;
  store::Store& store_;
  const dependentResourceDef& def_;
  int64_t pageLimit_;
  bool latestOnly_;
  const syncUserParams* params_;
  syncEvents& events_;
  dependentTally tally_;
};

// Each parameter is replaced in turn into the growing path. A field missing from the row is passed
// as empty text, and whether that is an error is left to replacePathParam.
Result<std::string> dependentRun::pathFor(const parentRow& row) const {
  std::string path = def_.PathTemplate;
  for (const auto& p : def_.PathParams) {
    auto value = row.find(p.Field);
    std::string_view text = value == row.end() ? std::string_view() : std::string_view(value->second);
    Result<std::string> filled = cli::replacePathParam(path, p.Param, text);
    if (!filled) return filled.error();
    path = std::move(*filled);
  }
  return path;
}

void dependentRun::failParent(std::string_view parentID, const Error& err, std::string_view humanText) {
  events_.report(syncErrorJSON(def_.Name, parentID, err), humanText);
  // The post-increment keeps only the first failure, wrapped with its parent id. Later failures
  // are still reported as events and counted.
  if (tally_.failedParents++ == 0) tally_.firstFailure = Error::context(fmt::format("parent {}", shown(parentID)), err);
}

void dependentRun::denyParent(std::string_view parentID, const accessWarning& denied) {
  events_.report(syncWarningJSON(def_.Name, parentID, denied.Status, denied.Reason, denied.Message),
                 fmt::format("\n  {}: access denied for parent {}: {}\n", def_.Name, shown(parentID), denied.Reason));
  if (!tally_.firstDenial) tally_.firstDenial = denied;
  ++tally_.deniedParents;
}

void dependentRun::reportIDAnomaly(std::string_view parentID, int64_t items, const store::BatchResult& batch) {
  // At most one id anomaly is reported per dependent across all its parents. Nothing stored gives
  // the all-failed event; some items without an id gives the unresolved-key event; otherwise the
  // flag stays unset.
  if (tally_.anomalyReported) return;
  if (batch.stored == 0) {
    events_.report(allItemsFailedJSON(def_.Name, parentID, items),
                   fmt::format("\nwarning: {} returned {} items for parent {} but stored 0 — likely scalar item shape "
                               "or unrecognized primary-key field name.\n",
                               def_.Name, items, shown(parentID)));
  } else if (batch.withoutID > 0) {
    events_.report(primaryKeyUnresolvedJSON(def_.Name, parentID, items, batch.stored, batch.withoutID),
                   fmt::format("\nwarning: {} had {} item(s) with no extractable primary key — those rows were dropped "
                               "silently. Annotate the spec with x-resource-id to fix.\n",
                               def_.Name, batch.withoutID));
  } else {
    return;
  }
  tally_.anomalyReported = true;
}

void dependentRun::reportStuck(std::string_view parentID) {
  events_.report(stuckPaginationJSON(def_.Name, parentID),
                 fmt::format("\n  {}: API returned the same next cursor across two pages for parent {}; aborting to "
                             "prevent budget waste.\n",
                             def_.Name, shown(parentID)));
}

// False when the page could not be stored (the parent then ends).
bool dependentRun::storePage(std::string_view parentID, const parentRow& row, const pageItems& page) {
  std::vector<std::string> items;
  items.reserve(page.items.size());
  // Items are stamped before the upsert so that stored rows carry their parent. count is the
  // number of items sent, not the number of rows stored.
  for (std::string_view item : page.items) items.push_back(stampParent(item, def_, row, parentID));
  store::BatchResult batch = upsertResourceBatch(store_, def_.Name, items);
  if (batch.error) {
    failParent(parentID, batch.error,
               fmt::format("\n  {}: upsert error for parent {}: {}\n", def_.Name, shown(parentID),
                           shown(batch.error.message())));
    return false;
  }
  const auto count = static_cast<int64_t>(items.size());
  tally_.consumed += count;
  tally_.extractFailures += batch.withoutID;
  reportIDAnomaly(parentID, count, batch);
  tally_.stored += batch.stored;
  return true;
}

// Remembers the page's items by their text; false when none was new to the parent.
// A service that answers every page with a fresh cursor and the items it sent
// already would otherwise be paged for ever.
bool bringsNewItems(const pageItems& page, std::unordered_set<size_t>& seen) {
  bool fresh = false;
  // The page's items are remembered as hashes of their text. |= rather than || means every item is
  // recorded, not just those up to the first new one.
  for (std::string_view item : page.items) fresh |= seen.insert(std::hash<std::string_view>{}(item)).second;
  return fresh;
}

// The checks run in a fixed order, each able to end the parent: request error, dry run, identical
// body, numbered-page inference, empty page, repeated items, store failure, page limit, cursor
// cycle. Only the dry run returns dryRun.
parentEnd dependentRun::syncParent(const parentRow& row, std::string_view parentID) {
  auto path = pathFor(row);
  if (!path) {
    failParent(
        parentID, path.error(),
        fmt::format("\n  {}: error for parent {}: {}\n", def_.Name, shown(parentID), shown(path.error().message())));
    return parentEnd::done;
  }
  std::string cursor;
  std::set<std::string> seenCursors;
  std::unordered_set<size_t> seenItems;
  std::optional<std::string> previousBody;
  // pages counts stored pages only; the loop ends only through a return.
  for (int64_t pages = 0;;) {
    auto body = getter_.Get(ctx_, *path, pageParams(def_.Name, cursor, params_));
    if (!body) {
      // A 403, or a 400 recognised by isSyncAccessWarning, counts as a denied parent rather than a
      // failed one. Either way the loop moves on to the next parent.
      if (auto denied = isSyncAccessWarning(body.error())) {
        denyParent(parentID, *denied);
      } else {
        failParent(parentID, body.error(),
                   fmt::format("\n  {}: error for parent {}: {}\n", def_.Name, shown(parentID),
                               shown(body.error().message())));
      }
      return parentEnd::done;
    }
    // Reported once. The caller then stops going through parents.
    if (isDryRunResponse(*body)) {
      events_.line(dryRunJSON(def_.Name));
      return parentEnd::dryRun;
    }
    // A service that ignores the page asked for answers the same page again.
    if (previousBody == *body) {
      reportStuck(parentID);
      return parentEnd::done;
    }
    pageItems page = extractPageItems(*body, "page");
    // Example: the first request (cursor "") returns 100 items and no has-more field, so
    // nextCursor becomes "2". With 40 items paging stops. An explicit has-more of false stops even
    // at 100 items.
    if (page.nextCursor.empty()) {
      // Numbered pages: an explicit "more" is followed whatever the page holds; a
      // full page is taken as a sign of more unless the answer says there is none.
      auto [more, found] = pageExplicitHasMore(*body);
      bool fullPage = page.items.size() >= static_cast<size_t>(kPageSize);
      if (found ? more : fullPage) {
        page.nextCursor = nextPageNumber(cursor);
        page.hasMore = true;
      }
    }
    // An empty item list ends the parent. An empty JSON list is just the end, while a non-empty
    // body that is not JSON is flagged, since it stores nothing.
    if (page.items.empty()) {
      if (!body->empty() && !json::valid(*body)) {
        events_.report(
            nonJSONAnomalyJSON(def_.Name, parentID),
            fmt::format(
                "\nwarning: {} returned a 200 response with a non-JSON body for parent {}; no rows were stored.\n",
                def_.Name, shown(parentID)));
      }
      return parentEnd::done;
    }
    if (!bringsNewItems(page, seenItems)) {
      reportStuck(parentID);
      return parentEnd::done;
    }
    // A store failure has already been reported by failParent.
    if (!storePage(parentID, row, page)) return parentEnd::done;
    ++pages;
    // The limit is checked after storing, so pageLimit 2 stores two pages. Under latestOnly the
    // cap is expected, so no cap event is sent.
    if (pageLimit_ > 0 && pages >= pageLimit_) {
      if (!latestOnly_) {
        events_.report(maxPagesCapJSON(def_.Name, parentID, pageLimit_),
                       fmt::format("\n  {}: reached --max-pages limit ({} pages, {} items) for parent {}\n", def_.Name,
                                   pageLimit_, tally_.stored, shown(parentID)));
      }
      return parentEnd::done;
    }
    // A cursor seen before on this parent would page in a circle.
    seenCursors.insert(cursor);
    if (!page.nextCursor.empty() && seenCursors.count(page.nextCursor) > 0) {
      reportStuck(parentID);
      return parentEnd::done;
    }
    // Paging continues only while both the flag and a cursor are present.
    if (!page.hasMore || page.nextCursor.empty()) return parentEnd::done;
    cursor = std::move(page.nextCursor);
    // Kept so that the next answer can be compared with this one.
    previousBody = std::move(*body);
  }
}

// A warning only when every parent was denied and nothing was stored; for example, 3 parents all
// answering 403 give "skipped agents: forbidden on all 3 parents". Any failed parent makes it an
// error, even when rows were stored. Partial denials with no failures still count as success,
// reported only as events.
syncResult dependentResult(const dependentResourceDef& def, const dependentTally& tally, int64_t parents) {
  syncResult result{.Resource = def.Name};
  if (tally.deniedParents == parents && tally.stored == 0 && tally.firstDenial) {
    result.Warn =
        Error::make(fmt::format("skipped {}: {} on all {} parents", def.Name, tally.firstDenial->Reason, parents));
  } else if (tally.failedParents > 0) {
    result.Err = Error::wrap(
        fmt::format("{} of {} parents failed; first, {}", tally.failedParents, parents, tally.firstFailure.message()),
        tally.firstFailure);
  } else {
    result.Count = tally.stored;
  }
  return result;
}

}  // namespace

// Order matters: agents and chats come before the dependents that use them as parent tables.
// custom_field fills workspaceId from the parent's workspace_id, falling back to its id.
std::vector<dependentResourceDef> dependentResourceDefs() {
  return {
      def("agents", "workspaces", "workspaceId", "/v2/workspace/{workspaceId}/agents"),
      def("channels", "workspaces", "workspaceId", "/v2/workspace/{workspaceId}/channels"),
      def("chats", "workspaces", "workspaceId", "/v2/workspace/{workspaceId}/chats"),
      def("custom_field", "workspaces", "workspaceId", "/v2/custom-field/workspace/{workspaceId}", "workspace_id"),
      def("interactions", "workspaces", "workspaceId", "/v2/workspace/{workspaceId}/interactions"),
      def("workspace_search", "workspaces", "workspaceId", "/v2/workspace/{workspaceId}/search"),
      def("agent_search", "agents", "agentId", "/v2/agent/{agentId}/search"),
      def("chat_messages", "chats", "chatId", "/v2/chat/{chatId}/messages"),
      def("intentions", "agents", "agentId", "/v2/agent/{agentId}/intentions"),
  };
}

// Two fields use fieldParentRows, and more than two are refused. With only "id", each storage id
// is turned back into its API id.
Result<std::vector<parentRow>> dependentParentRows(store::Store& s, std::string_view parentTable,
                                                   const std::vector<dependentPathParamDef>& pathParams) {
  std::vector<std::string> fields = parentFields(pathParams);
  if (fields.size() == 2) return fieldParentRows(s, parentTable, fields[1]);
  if (fields.size() > 2) return Error::make(fmt::format("parent rows of {}: one path field at most", parentTable));
  auto ids = s.ListIDs(parentTable);
  if (!ids) return ids.error();
  std::vector<parentRow> rows;
  std::set<std::string> seen;
  for (const std::string& id : *ids) addParent(rows, seen, {{"id", std::string(store::APIIDFromStorageID(id))}});
  return rows;
}

// Items that are not objects, or that fail to compact, are returned unchanged. For an object,
// parent_id is always set (overwriting any value), <ParentTable>_id only when absent, the typed
// table's parent column when absent or null, and non-id path fields when absent. For example,
// {"name":"x"} under workspace w1 gains parent_id and workspaces_id, both "w1".
std::string stampParent(std::string_view item, const dependentResourceDef& def, const parentRow& row,
                        std::string_view parentID) {
  auto compact = json::rawIsObject(item) ? json::compactRaw(item) : Result<std::string>(Error::make("not an object"));
  if (!compact) return std::string(item);
  json::rawObject members = json::rawMembers(*compact);
  // A deque keeps its existing elements in place on emplace_back, so the views already held in
  // members stay valid as more are added.
  std::deque<std::string> added;  // the texts of the new members, which `members` views
  auto put = [&](const std::string& key, std::string_view value) {
    members[key] = added.emplace_back(json::quote(value));
  };
  put("parent_id", parentID);
  if (!members.count(def.ParentTable + "_id")) put(def.ParentTable + "_id", parentID);
  // The store keys the typed row by this column and cannot write the row without it.
  if (const store::TypedTable* table = store::findTypedTable(def.Name); table && !table->parentColumn.empty()) {
    std::string column(table->parentColumn);
    auto present = members.find(column);
    if (present == members.end() || json::trimJSONSpace(present->second) == "null") put(column, parentID);
  }
  for (const auto& p : def.PathParams) {
    auto value = row.find(p.Field);
    if (p.Field != "id" && !members.count(p.Field) && value != row.end()) put(p.Field, value->second);
  }
  std::string out;
  json::StreamWriter object(out, /*indent=*/false);
  object.beginObject();
  for (const auto& [name, value] : members) object.key(name).value(value);
  object.endObject();
  return out;
}

// A cancelled context only cuts the pause short; the run notices the cancellation on its next
// request.
void sleepPause(const vl::Context& ctx, std::chrono::milliseconds d) {
  ignoreError(sleepContext(ctx, d), "an ended run fails its next request instead");
}

// An error reading the parent table is treated like an empty table: the result is Skipped, and no
// request is made.
syncResult syncDependentResource(const vl::Context& ctx, rateLimitedGetter& getter, store::Store& s,
                                 std::string_view since, bool /*full*/, int64_t pageLimit,
                                 const dependentResourceDef& def, bool latestOnly, const syncUserParams* params,
                                 syncEvents& events, const syncPause& pause) {
  const auto start = Clock::now();
  auto rows = dependentParentRows(s, def.ParentTable, def.PathParams);
  if (!rows || rows->empty()) {
    events.say(fmt::format("  {}: skipping (parent table {} is empty, sync it first)\n", def.Name, def.ParentTable));
    return {.Resource = def.Name, .Duration = Clock::now() - start, .Skipped = true};
  }
  const auto parents = static_cast<int64_t>(rows->size());
  events.say(fmt::format("  {}: syncing for {} {} parents\n", def.Name, parents, def.ParentTable));
  // Dependents are always read in full; a --since value only triggers a notice.
  if (!since.empty()) events.report(notIncrementalJSON(def.Name), notIncrementalText(def.Name));

  dependentRun run(ctx, getter, s, def, pageLimit, latestOnly, params, events);
  int64_t number = 0;
  for (const parentRow& row : *rows) {
    const std::string& parentID = row.at("id");
    // The leading \r rewrites the progress line, which is written only under --human-friendly.
    events.say(fmt::format("\r  {}: syncing for {} ({}/{} parents)", def.Name, def.ParentTable, ++number, parents));
    // A dry run returns at once, without saving sync state or reporting the tally.
    if (run.syncParent(row, parentID) == parentEnd::dryRun) {
      return {.Resource = def.Name, .Duration = Clock::now() - start};
    }
    // The pause follows every parent, including the last one.
    pause(ctx, kParentPause);
  }
  events.say("\n");

  const dependentTally& tally = run.tally();
  ignoreError(s.SaveSyncState(def.Name, "", tally.stored), "the sync state only dates the next run");
  // Reported when items arrived but none were stored and not every loss was a missing id; for
  // example, 10 consumed with 4 lacking an id is reported with 6 otherwise lost.
  if (tally.consumed > 0 && tally.stored == 0 && tally.extractFailures < tally.consumed) {
    events.report(storedZeroJSON(def.Name, tally.consumed, tally.extractFailures),
                  storedZeroText(def.Name, tally.consumed, tally.consumed - tally.extractFailures));
  }
  syncResult result = dependentResult(def, tally, parents);
  result.Duration = Clock::now() - start;
  return result;
}

std::vector<syncResult> syncDependentResources(const vl::Context& ctx, rateLimitedGetter& getter, store::Store& s,
                                               std::string_view since, bool full, int64_t pageLimit, bool latestOnly,
                                               const std::vector<std::string>& explicitList,
                                               const syncUserParams* params, syncEvents& events,
                                               const syncPause& pause) {
  // An empty list selects every dependent. A listed name selects that dependent and every
  // dependent whose parent table it is; for example, "agents" selects agents, agent_search and
  // intentions.
  const std::set<std::string> listed(explicitList.begin(), explicitList.end());
  std::vector<syncResult> results;
  for (const dependentResourceDef& d : dependentResourceDefs()) {
    if (!listed.empty() && !listed.count(d.ParentTable) && !listed.count(d.Name)) continue;
    results.push_back(
        syncDependentResource(ctx, getter, s, since, full, pageLimit, d, latestOnly, params, events, pause));
  }
  return results;
}

}  // namespace vl::commands::sync
