// The resources that hang under a parent row of the mirror: for every parent the
// dependent list is paged at the parent's path, each item stamped with its parent
// and stored. One dependent after another, one parent after another, with a pause
// after every parent.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "commands/sync/sync.h"

namespace vl::commands::sync {

struct dependentPathParamDef {
  std::string Param;  // the placeholder in the path
  std::string Field;  // the parent-row field that fills it
};

struct dependentResourceDef {
  std::string Name;         // the resource type items are stored and reported under
  std::string ParentTable;  // the resource type whose rows are the parents
  std::string ParentIDParam;
  std::string PathTemplate;
  std::string KeyField;  // empty in every row
  std::vector<dependentPathParamDef> PathParams;
};

// The nine dependents, in the order they run (a fresh copy on every call).
std::vector<dependentResourceDef> dependentResourceDefs();

// Field name to text.
using parentRow = std::map<std::string, std::string>;

// The parents of a dependent: every id of the parent table (an API id, a storage
// id cut at its parent key), or, when a path parameter reads another field, its
// distinct values (the row's id where the row lacks the field).
Result<std::vector<parentRow>> dependentParentRows(store::Store& s, std::string_view parentTable,
                                                   const std::vector<dependentPathParamDef>& pathParams);

// The wait after every parent; tests replace it.
using syncPause = std::function<void(const vl::Context&, std::chrono::milliseconds)>;
void sleepPause(const vl::Context& ctx, std::chrono::milliseconds d);

inline constexpr std::chrono::milliseconds kParentPause{100};

// Every dependent that `explicitList` selects (all when empty: a dependent runs when
// its own name or its parent table is listed), in table order. `full` changes
// nothing: dependents keep no cursor.
std::vector<syncResult> syncDependentResources(const vl::Context& ctx, rateLimitedGetter& getter, store::Store& s,
                                               std::string_view since, bool full, int64_t pageLimit, bool latestOnly,
                                               const std::vector<std::string>& explicitList,
                                               const syncUserParams* params, syncEvents& events,
                                               const syncPause& pause = sleepPause);

syncResult syncDependentResource(const vl::Context& ctx, rateLimitedGetter& getter, store::Store& s,
                                 std::string_view since, bool full, int64_t pageLimit, const dependentResourceDef& def,
                                 bool latestOnly, const syncUserParams* params, syncEvents& events,
                                 const syncPause& pause = sleepPause);

// A dependent item with its parent: `parent_id` set, `<parent table>_id`, the
// store's parent column and the path fields added when missing; keys sorted,
// member texts kept. An item that is not an object comes back unchanged.
std::string stampParent(std::string_view item, const dependentResourceDef& def, const parentRow& row,
                        std::string_view parentID);

}  // namespace vl::commands::sync
