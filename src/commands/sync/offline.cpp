/*
 * Shared helpers for the commands that read the local mirror: resolving the database path from
 * --db, opening the store either for writing or for reading only, each with a fresh context,
 * wording an open failure, and printing JSON. They keep no state of their own.
 */
#include "commands/sync/offline.h"

#include <ostream>

#include <fmt/core.h>

#include "cli/data_source.h"
#include "cli/streams.h"

namespace vl::commands::sync {

std::string dbPathFromFlag(const cliutil::Env& env, std::string_view dbFlag) {
  return dbFlag.empty() ? cli::defaultDBPath(env, cli::kProgramName) : std::string(dbFlag);
}

Result<std::unique_ptr<store::Store>> openMirrorAt(const std::string& path, const cliutil::WarningWriter& warnings) {
  return store::Store::OpenWithContext(vl::Context(), path, warnings);
}

Result<std::unique_ptr<store::Store>> openMirrorToRead(const std::string& path,
                                                       const cliutil::WarningWriter& warnings) {
  return store::Store::OpenReaderContext(vl::Context(), path, warnings);
}

Error openingLocalDatabaseError(const Error& err, std::string_view advice) {
  std::string message = "opening local database: " + err.message();
  // The advice is left off when the error carries ReadOnlyMirrorDetail.
  if (!err.as<store::ReadOnlyMirrorDetail>()) message += fmt::format("\n{}", advice);
  return Error::wrap(std::move(message), err);
}

json::Value countsJSON(const std::map<std::string, int64_t>& counts) {
  json::Value object = json::Value::object();
  for (const auto& [type, n] : counts) object.set(type, json::Value::number(n));
  return object;
}

Error printIndentedJSON(std::ostream& out, const json::Value& value, bool sortKeys) {
  out << json::write(value, {.indent = true, .sortKeys = sortKeys}) << '\n';
  // The stream is checked after the write, so a failed write surfaces here.
  return cli::outputError(out);
}

}  // namespace vl::commands::sync
