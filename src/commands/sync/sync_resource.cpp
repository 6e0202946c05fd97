// One top-level resource: one request, its items stored in one batch (or the
// answer stored as one object), the resource's sync state written.
#include <fmt/core.h>

#include "commands/sync/sync.h"
#include "commands/sync/sync_access_warning.h"
#include "commands/sync/sync_event_json.h"
#include "commands/sync/sync_events.h"
#include "commands/sync/sync_items.h"
#include "commands/sync/sync_pages.h"
#include "commands/sync/sync_user_params.h"
#include "json/json.h"
#include "text/quote.h"
#include "text/timestamp.h"

namespace vl::commands::sync {

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds on the steady clock, truncated toward zero; only the completion event uses
// it, while the result's Duration is stamped separately by the done lambda.
int64_t millisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// --param, then --global-param, then this resource's --resource-param; later keys win.
client::Params topLevelParams(std::string_view resource, const syncUserParams* params) {
  // Precedence comes from assignment order: --param first, then --global-param, then the
  // resource's own --resource-param, each overwriting the key. With --param limit=10 and
  // --resource-param workspaces:limit=50, the request sends limit=50.
  client::Params query;
  if (!params) return query;
  for (const auto& [k, v] : params->flatGlobal) query[k] = v;
  for (const auto& [k, v] : params->trueGlobal) query[k] = v;
  // perResource is a std::map keyed by std::string with the default comparator, so find needs a
  // std::string built from the view.
  if (auto own = params->perResource.find(std::string(resource)); own != params->perResource.end()) {
    for (const auto& [k, v] : own->second) query[k] = v;
  }
  return query;
}

// The time since the last sync, unless that sync is forgotten: --full, or a mirror
// that holds no rows of the resource.
std::string effectiveSince(store::Store& s, std::string_view resource, std::string_view since, bool full) {
  // An explicit since is returned even when `full` is set.
  if (!since.empty()) return std::string(since);
  if (full) return "";
  auto state = s.GetSyncState(resource);
  if (!state || !state->lastSynced) return "";
  // Only a successful count of zero resets the start; a failed count keeps the recorded time.
  if (auto rows = s.Count(resource); rows && *rows == 0) return "";
  return text::formatRFC3339(*state->lastSynced);
}

// A refused or failed request: an access denial is a warning, anything else an error.
syncResult fetchFailure(syncResult result, const Error& err, syncEvents& events) {
  if (auto denied = isSyncAccessWarning(err)) {
    events.line(syncWarningJSON(result.Resource, "", denied->Status, denied->Reason, denied->Message));
    // An access denial becomes Warn, not Err, so reportOutcome in the workflow command prints it
    // as a warning and adds nothing to the total.
    result.Warn = Error::make(fmt::format("skipped {}: {}", result.Resource, denied->Reason));
    return result;
  }
  events.line(syncErrorJSON(result.Resource, "", err));
  result.Err = Error::context(fmt::format("fetching {}", result.Resource), err);
  return result;
}

// Counts for one stored batch: items handed to the store, rows written, and items dropped for
// lacking a primary key.
struct storedPage {
  int64_t consumed = 0;
  int64_t stored = 0;
  int64_t withoutID = 0;
};

Result<storedPage> storeItems(store::Store& s, rateLimitedGetter& getter, std::string_view resource,
                              const std::vector<std::string_view>& raw, syncEvents& events) {
  std::vector<std::string> items(raw.begin(), raw.end());
  store::BatchResult batch = upsertResourceBatch(s, resource, items);
  if (batch.error) return batch.error;
  storedPage page{static_cast<int64_t>(items.size()), batch.stored, batch.withoutID};
  // The two warnings are exclusive: when nothing was stored, the per-page missing-key warning is
  // not also sent.
  if (page.stored == 0) {
    events.report(allItemsFailedJSON(resource, "", page.consumed),
                  fmt::format("warning: {} returned {} items but stored 0 — the local store will be empty for this "
                              "resource. Likely cause: scalar item shape rather than objects with extractable IDs.\n",
                              resource, page.consumed));
  } else if (page.withoutID > 0) {
    events.report(primaryKeyUnresolvedJSON(resource, "", page.consumed, page.stored, page.withoutID),
                  fmt::format("\nwarning: {} had {} item(s) on this page with no extractable primary key — those rows "
                              "were dropped silently. Annotate the spec with x-resource-id to fix.\n",
                              resource, page.withoutID));
  }
  // The leading carriage return rewrites one terminal line per page; a rate of zero or less leaves
  // out the req/s suffix.
  double rate = getter.RateLimit();
  events.report(progressJSON(resource, page.stored, rate),
                rate > 0 ? fmt::format("\r  {}: {} synced [{:.1f} req/s]", resource, page.stored, rate)
                         : fmt::format("\r  {}: {} synced", resource, page.stored));
  return page;
}

}  // namespace

std::string_view syncResourcePath(std::string_view resource) {
  // Only "workspaces" maps to a path; any other name gives an empty view, which syncResource
  // reports as an unknown resource.
  return resource == "workspaces" ? std::string_view("/v2/workspaces") : std::string_view();
}

Result<std::string> clientGetter::Get(const vl::Context& ctx, std::string_view path, const client::Params& params) {
  return client_.Get(ctx, path, &params);
}

double clientGetter::RateLimit() const { return client_.RateLimit(); }

// `workspaces` comes in one answer, so the page limit and latest-only change nothing.
syncResult syncResource(const vl::Context& ctx, rateLimitedGetter& getter, store::Store& s, std::string_view resource,
                        std::string_view since, bool full, int64_t /*pageLimit*/, bool /*latestOnly*/,
                        const syncUserParams* params, syncEvents& events) {
  const auto start = Clock::now();
  // Every return goes through done, so Duration is set on errors and dry runs too.
  auto done = [&](syncResult result) {
    result.Duration = Clock::now() - start;
    return result;
  };
  syncResult result{.Resource = std::string(resource)};
  events.line(syncStartJSON(resource));
  std::string_view path = syncResourcePath(resource);
  if (path.empty()) {
    result.Err = Error::make(fmt::format("unknown sync resource {}", text::quote(resource)));
    return done(std::move(result));
  }
  // The computed start is never sent with the request; a non-empty one only triggers the
  // not-incremental notice.
  if (!effectiveSince(s, resource, since, full).empty()) {
    events.report(notIncrementalJSON(resource), notIncrementalText(resource));
  }

  auto body = getter.Get(ctx, path, topLevelParams(resource, params));
  if (!body) return done(fetchFailure(std::move(result), body.error(), events));
  if (isDryRunResponse(*body)) {
    events.line(dryRunJSON(resource));
    return done(std::move(result));
  }

  // A next cursor in the answer is not followed: the resource comes in one request.
  pageItems page = extractPageItems(*body, "page");
  storedPage stored;
  // Three cases: no items and a non-empty body that is not JSON stores nothing; items go to the
  // batch; otherwise the body is stored as one object unless it reads as an empty page.
  if (page.items.empty() && !body->empty() && !json::valid(*body)) {
    events.report(
        nonJSONAnomalyJSON(resource, ""),
        fmt::format("\nwarning: {} returned a 200 response with a non-JSON body; no rows were stored.\n", resource));
  } else if (!page.items.empty()) {
    auto written = storeItems(s, getter, resource, page.items, events);
    if (!written) {
      events.line(syncErrorJSON(resource, "", written.error()));
      result.Err = Error::context(fmt::format("upserting batch for {}", resource), written.error());
      return done(std::move(result));
    }
    stored = *written;
  } else if (!isEmptyPageResponse(*body)) {
    // The single-object error is kept as-is, without the "upserting batch" context the batch path
    // adds.
    if (Error err = upsertSingleObject(s, resource, *body)) {
      events.line(syncErrorJSON(resource, "", err));
      result.Err = err;
      return done(std::move(result));
    }
    stored.stored = 1;
  }

  // The state is saved even when nothing was stored, recording the stored count.
  ignoreError(s.SaveSyncState(resource, "", stored.stored), "the sync state only dates the next run");
  const int64_t extractFailures = stored.withoutID;
  // This fires only when some consumed items had a key yet none were stored. With 5 consumed, 0
  // stored and 2 without ID, the event carries 5 and 2 and the text 3; when all 5 lacked an ID it
  // stays silent.
  if (stored.consumed > 0 && stored.stored == 0 && extractFailures < stored.consumed) {
    events.report(storedZeroJSON(resource, stored.consumed, extractFailures),
                  storedZeroText(resource, stored.consumed, stored.consumed - extractFailures));
  }
  events.line(completeJSON(resource, stored.stored, millisecondsSince(start)));
  result.Count = stored.stored;
  return done(std::move(result));
}

}  // namespace vl::commands::sync
