/*
 * Prints a JSON value in compact form with its object keys sorted, then hands the text to
 * cli::printOutputWithFlags.
 */
#include "commands/account/shared.h"

#include "cli/output.h"

namespace vl::commands::account {

Error printSortedJSON(std::ostream& out, const json::Value& value, const cli::rootFlags& flags) {
  return cli::printOutputWithFlags(out, json::write(value, {.indent = false, .sortKeys = true}), flags);
}

}  // namespace vl::commands::account
