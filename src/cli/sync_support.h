// What `sync` needs from the command package: its event lines, the refusals it
// reports as warnings, the user's extra query parameters, and the fixed tables
// of the package.
//
// Every table here is a compile-time constant (regular expressions are compiled
// on first use, once), so sync's worker tasks read them concurrently without locks
// and start-up pays nothing for them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/name_tables.h"

namespace vl::cli {

// ---- Package tables ----

inline constexpr std::array<std::string_view, 9> accessDenialPatterns = {
    R"(\bforbidden\b)",
    R"(\bunauthorized\b)",
    R"(\bnot[\s_-]?authorized\b)",
    R"(\bpermission[\s_-]?denied\b)",
    R"(\baccess[\s_-]?denied\b)",
    R"(\binsufficient[\s_-]?(scope|permission|privilege))",
    R"(\binvalid[\s_-]?scope\b)",
    R"(\bmissing[\s_-]?scope\b)",
    R"(\brequires?\s+(elevated|admin|enterprise|business|workspace|enterprise[\s_-]?tier))",
};

inline constexpr std::array<std::string_view, 5> argumentMissingPatterns = {
    R"(\bargument(?:\s+is)?\s+missing\b)",
    R"(\bmissing\s+(?:a\s+|an\s+|the\s+)?(?:required\s+)?(?:argument|parameter|param|field|filter|identifier|id)\b)",
    R"(\brequired\s+(?:argument|parameter|param|filter|identifier|id)\b[^.\n]*\b(?:is\s+)?(?:missing|not\s+provided|not\s+supplied)\b)",
    R"(\b(?:argument|parameter|param|filter)\s+(?:is\s+)?required\b)",
    R"(\bno\s+(?:argument|parameter|param|filter|identifier|id)\b[^.\n]*\bprovided\b)",
};

// Sends the items of one resource's pages to other resource types by a field's value.
struct discriminatorDispatch {
  std::string Field;
  std::map<std::string, std::string> Values;  // field value -> resource type
};

// No resource is dispatched: every page is stored under its own resource type.
const std::map<std::string, discriminatorDispatch>& discriminatorRegistry();

// The member that holds a synced object's identifier, tried before the general names.
inline constexpr std::array<NamePair, 10> syncIDFieldByResource = {{
    {"agent_search", "id"},
    {"agents", "id"},
    {"channels", "id"},
    {"chat_messages", "id"},
    {"chats", "id"},
    {"custom_field", "id"},
    {"intentions", "id"},
    {"interactions", "id"},
    {"workspace_search", "id"},
    {"workspaces", "id"},
}};

// Members never taken as a page's item list.
inline constexpr NameSet<4> syncArraySiblingExclusions{{"errors", "Errors", "warnings", "Warnings"}};

// Members that count as envelope metadata when deciding whether an answer is an empty page.
inline constexpr NameSet<78> syncEnvelopeMetaKeys{{
    "data",
    "results",
    "items",
    "Data",
    "Results",
    "Items",
    "next_cursor",
    "nextCursor",
    "NextCursor",
    "next_token",
    "nextToken",
    "NextToken",
    "next_page_token",
    "nextPageToken",
    "NextPageToken",
    "page_token",
    "pageToken",
    "PageToken",
    "end_cursor",
    "endCursor",
    "EndCursor",
    "start_cursor",
    "startCursor",
    "StartCursor",
    "cursor",
    "Cursor",
    "after",
    "After",
    "before",
    "Before",
    "has_more",
    "hasMore",
    "HasMore",
    "has_next",
    "hasNext",
    "HasNext",
    "next_page",
    "nextPage",
    "NextPage",
    "previous_page",
    "previousPage",
    "PreviousPage",
    "page",
    "Page",
    "page_size",
    "pageSize",
    "PageSize",
    "per_page",
    "perPage",
    "PerPage",
    "total",
    "Total",
    "count",
    "Count",
    "size",
    "Size",
    "total_count",
    "totalCount",
    "TotalCount",
    "success",
    "status",
    "message",
    "error",
    "errors",
    "warnings",
    "Warnings",
    "ok",
    "Ok",
    "links",
    "meta",
    "pagination",
    "response_metadata",
    "paging",
    "next",
    "prev",
    "previous",
    "first",
    "last",
}};

// Resources whose failure fails the whole run: none.
inline constexpr NameSet<0> criticalSyncResources{{}};

// ---- Access warnings ----

// A 400 or 403 answer that sync reports as a warning instead of a failure.
struct accessWarning {
  int Status = 0;
  std::string Reason;   // "forbidden", "insufficient_access" or "argument_missing"
  std::string Message;  // the answer body as the API error carries it
};

bool looksLikeAccessDenial(std::string_view text);
bool looksLikeArgumentMissing(std::string_view text);

// The warning for an error whose chain holds a 403, or a 400 whose body speaks of
// access or of a missing argument; nullopt for every other error.
std::optional<accessWarning> isSyncAccessWarning(const Error& err);

// ---- Event lines ----

// One compact JSON object written member by member, in the order added.
class EventJSON {
 public:
  explicit EventJSON(std::string_view event);
  EventJSON& text(std::string_view key, std::string_view value);
  EventJSON& textIfNotEmpty(std::string_view key, std::string_view value);
  EventJSON& integer(std::string_view key, int64_t value);
  // A number written with one decimal (5.0, 3.1).
  EventJSON& fixed1(std::string_view key, double value);
  std::string str() const { return out_ + "}"; }

 private:
  void key(std::string_view name);
  std::string out_;
};

// {"event":"sync_error",...} without a line end.
std::string syncErrorJSON(std::string_view resource, std::string_view parent, const Error& err);
// {"event":"sync_warning",...} without a line end; "status" is written even when 0.
std::string syncWarningJSON(std::string_view resource, std::string_view parent, int status, std::string_view reason,
                            std::string_view message);

// ---- User parameters ----

using paramMap = std::map<std::string, std::string>;

struct syncUserParams {
  paramMap flatGlobal;                          // --param: top-level requests
  paramMap trueGlobal;                          // --global-param: every request
  std::map<std::string, paramMap> perResource;  // --resource-param: one resource

  // Fails when --resource-param names a resource outside `known`.
  Error validateResourceNames(const std::vector<std::string>& known) const;
};

// key=value entries of the flag `flagName`; a later key replaces an earlier one.
Result<paramMap> parseSyncKVFlags(const std::vector<std::string>& values, std::string_view flagName);

Result<syncUserParams> parseSyncUserParams(const std::vector<std::string>& params,
                                           const std::vector<std::string>& resourceParams,
                                           const std::vector<std::string>& globalParams);

}  // namespace vl::cli
