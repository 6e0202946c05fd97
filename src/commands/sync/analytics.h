// `analytics`: row counts per resource type, of one type, or of one type grouped
// by the values of one field, all from the local mirror.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cmdline/command.h"
#include "json/json.h"
#include "store/store.h"

namespace vl::cli {
struct rootFlags;
}

namespace vl::commands::sync {

std::unique_ptr<cmdline::Command> newAnalyticsCmd(cli::rootFlags& flags);

// One bucket of a group-by.
struct kv {
  std::string Key;  // the value's text form
  int64_t Count = 0;
};

// The buckets of `field` over every row of `type`, largest first (equal counts by
// key), at most `limit` when it is above 0. Empty when no row is a JSON object;
// the not-found error when rows were read and none has the field.
Result<std::vector<kv>> runGroupBy(store::Store& s, std::string_view type, std::string_view field, int64_t limit);

// The bucket name of a value: strings as they are, numbers in shortest %g form
// (integers beyond 2^53 by their exact digits), "<nil>", and [..] / map[k:v ..].
std::string groupByText(const json::Value& value);

// Member names, sorted by bytes.
using fieldSet = std::set<std::string, std::less<>>;

// The seen fields, and the stems of their "_id" fields that are no field themselves
// as aliases; "none" when nothing was seen.
std::string formatGroupByFields(const fieldSet& seen);

}  // namespace vl::commands::sync
