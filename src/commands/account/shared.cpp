#include "commands/account/shared.h"

#include "cli/output.h"
#include "cliutil/env.h"

namespace vl::cli {

std::optional<std::string> nonEmptyEnv(std::string_view name) {
  std::optional<std::string> value = cliutil::getEnv(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

Error printSortedJSON(std::ostream& out, const json::Value& value, const rootFlags& flags) {
  return printOutputWithFlags(out, json::write(value, {.indent = false, .sortKeys = true}), flags);
}

}  // namespace vl::cli
