// The event lines of sync, one builder per event, members in their fixed order.
// A parent is written only when non-empty (dependents have one, top-level
// resources none).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vl::commands::sync {

std::string syncStartJSON(std::string_view resource);
std::string notIncrementalJSON(std::string_view resource);
std::string dryRunJSON(std::string_view resource);
std::string nonJSONAnomalyJSON(std::string_view resource, std::string_view parent);
std::string allItemsFailedJSON(std::string_view resource, std::string_view parent, int64_t consumed);
std::string primaryKeyUnresolvedJSON(std::string_view resource, std::string_view parent, int64_t consumed,
                                     int64_t stored, int64_t withoutID);
// `rate` is written only when above 0.
std::string progressJSON(std::string_view resource, int64_t fetched, double rate);
std::string stuckPaginationJSON(std::string_view resource, std::string_view parent);
std::string maxPagesCapJSON(std::string_view resource, std::string_view parent, int64_t limit);
std::string storedZeroJSON(std::string_view resource, int64_t consumed, int64_t extractFailures);
std::string completeJSON(std::string_view resource, int64_t total, int64_t durationMs);
std::string summaryJSON(int64_t totalRecords, int64_t resources, int64_t success, int64_t warned, int64_t errored,
                        int64_t durationMs);
std::string exitPolicyJSON(int64_t errored);

// English texts that the top level and the dependents share.
std::string notIncrementalText(std::string_view resource);
std::string storedZeroText(std::string_view resource, int64_t consumed, int64_t extracted);

}  // namespace vl::commands::sync
