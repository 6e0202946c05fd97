#include "commands/sync/offline.h"

#include <ostream>

#include "cli/data_source.h"

namespace vl::cli {

std::string mirrorPath(std::string_view dbFlag) {
  return dbFlag.empty() ? defaultDBPath(kProgramName) : std::string(dbFlag);
}

Result<std::unique_ptr<store::Store>> openMirror(const std::string& path) {
  return store::Store::OpenWithContext(vl::Context(), path);
}

void printIndentedJSON(std::ostream& out, const json::Value& value, bool sortKeys) {
  out << json::write(value, {.indent = true, .sortKeys = sortKeys}) << '\n';
}

}  // namespace vl::cli
