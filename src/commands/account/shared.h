// What the account commands share: the credential variables and the JSON form of
// objects whose keys are printed in ascending order.
#pragma once

#include <array>
#include <iosfwd>
#include <string_view>

#include "base/error.h"
#include "json/json.h"

namespace vl::cli {
struct rootFlags;
}

namespace vl::commands::account {

inline constexpr std::string_view kApiTokenVar = "VELMORA_API_TOKEN";
inline constexpr std::string_view kBearerAuthVar = "VELMORA_BEARER_AUTH";
// In the order the configuration applies them (the later one wins).
inline constexpr std::array<std::string_view, 2> kCredentialVars = {kApiTokenVar, kBearerAuthVar};

// `value` with its object keys sorted at every level, through printJSONFiltered.
Error printSortedJSON(std::ostream& out, const json::Value& value, const cli::rootFlags& flags);

}  // namespace vl::commands::account
