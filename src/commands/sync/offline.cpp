#include "commands/sync/offline.h"

#include <ostream>

#include "cli/data_source.h"
#include "cli/streams.h"

namespace vl::cli {

std::string dbPathFromFlag(const cliutil::Env& env, std::string_view dbFlag) {
  return dbFlag.empty() ? defaultDBPath(env, kProgramName) : std::string(dbFlag);
}

Result<std::unique_ptr<store::Store>> openMirrorAt(const std::string& path) {
  return store::Store::OpenWithContext(vl::Context(), path);
}

json::Value countsJSON(const std::map<std::string, int64_t>& counts) {
  json::Value object = json::Value::object();
  for (const auto& [type, n] : counts) object.set(type, json::Value::number(n));
  return object;
}

Error printIndentedJSON(std::ostream& out, const json::Value& value, bool sortKeys) {
  out << json::write(value, {.indent = true, .sortKeys = sortKeys}) << '\n';
  return outputError(out);
}

}  // namespace vl::cli
