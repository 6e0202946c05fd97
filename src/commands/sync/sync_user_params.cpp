/*
 * Turns the raw values of --param, --global-param and --resource-param into the three maps of
 * syncUserParams, stopping at the first malformed entry with an error naming that flag.
 * validateResourceNames is a separate later check against a caller's list of resource names.
 */
#include "commands/sync/sync_user_params.h"

#include <algorithm>

#include <fmt/format.h>

#include "text/quote.h"

namespace vl::commands::sync {

Result<paramMap> parseSyncKVFlags(const std::vector<std::string>& values, std::string_view flagName) {
  paramMap out;
  for (const std::string& entry : values) {
    // Splits at the first '=', so "a=b=c" gives key a and value "b=c", and "a=" gives an empty
    // value; a missing '=' or an empty key fails.
    size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) {
      return Error::make(fmt::format("invalid {} {}: expected key=value", flagName, text::quote(entry)));
    }
    out[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return out;
}

Result<syncUserParams> parseSyncUserParams(const std::vector<std::string>& params,
                                           const std::vector<std::string>& resourceParams,
                                           const std::vector<std::string>& globalParams) {
  syncUserParams out;
  auto flat = parseSyncKVFlags(params, "--param");
  if (!flat) return flat.error();
  out.flatGlobal = std::move(*flat);
  auto global = parseSyncKVFlags(globalParams, "--global-param");
  if (!global) return global.error();
  out.trueGlobal = std::move(*global);
  for (const std::string& entry : resourceParams) {
    size_t colon = entry.find(':');
    // The '=' is looked for only after the first colon. "workspaces:limit=5" gives resource
    // workspaces, key limit, value 5; no colon, an empty resource, no '=' after the colon or an
    // empty key fails.
    size_t eq = colon == std::string::npos ? std::string::npos : entry.find('=', colon + 1);
    if (colon == 0 || eq == std::string::npos || eq == colon + 1) {
      return Error::make(fmt::format("invalid --resource-param {}: expected resource:key=value", text::quote(entry)));
    }
    out.perResource[entry.substr(0, colon)][entry.substr(colon + 1, eq - colon - 1)] = entry.substr(eq + 1);
  }
  return out;
}

Error syncUserParams::validateResourceNames(const std::vector<std::string>& known) const {
  std::vector<std::string> unknown;
  for (const auto& [resource, params] : perResource) {
    // Linear search in `known` for each resource.
    if (std::find(known.begin(), known.end(), resource) == known.end()) unknown.push_back(resource);
  }
  if (unknown.empty()) return Error();
  // perResource is ordered by name, so `unknown` is sorted already.
  return Error::make(fmt::format("--resource-param references unknown resource(s): {} (known: {})",
                                 fmt::join(unknown, ", "), fmt::join(known, ", ")));
}

}  // namespace vl::commands::sync
