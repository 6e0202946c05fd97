// The query parameters a user adds to sync's requests: --param for the top-level
// requests, --global-param for every request, --resource-param for one resource.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vl::commands::sync {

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

}  // namespace vl::commands::sync
