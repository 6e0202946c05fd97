// What the offline readers share: where the mirror is, opening it, and the JSON
// they print themselves.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "cliutil/env.h"
#include "json/json.h"
#include "store/store.h"

namespace vl::commands::sync {

// The --db value, or data.db in the data directory when it is empty.
std::string dbPathFromFlag(const cliutil::Env& env, std::string_view dbFlag);

// The mirror at `path`, created and migrated when needed; the error is the store's.
Result<std::unique_ptr<store::Store>> openMirrorAt(const std::string& path, const cliutil::WarningWriter& warnings);
// The same for a command that only reads: a mirror that cannot be written is read as it is.
Result<std::unique_ptr<store::Store>> openMirrorToRead(const std::string& path, const cliutil::WarningWriter& warnings);

// "opening local database: " and the store's error, then a line end and `advice`
// unless the error says that syncing cannot help.
Error openingLocalDatabaseError(const Error& err, std::string_view advice);

// Rows per resource type as one JSON object.
json::Value countsJSON(const std::map<std::string, int64_t>& counts);

// `value` indented by two blanks, then a line end; the error when it cannot be written.
Error printIndentedJSON(std::ostream& out, const json::Value& value, bool sortKeys = true);

}  // namespace vl::commands::sync
