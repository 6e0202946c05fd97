#include "commands/account/shared.h"

#include "cli/output.h"

namespace vl::cli {

Error printSortedJSON(std::ostream& out, const json::Value& value, const rootFlags& flags) {
  return printOutputWithFlags(out, json::write(value, {.indent = false, .sortKeys = true}), flags);
}

}  // namespace vl::cli
