// Saved profiles: named sets of flag values in profiles.json under the config
// directory (read from ~/.velmora-il-cli/profiles.json when that file is missing),
// applied by the pre-run to every flag the command line did not set.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cliutil/env.h"
#include "cmdline/command.h"
#include "json/json.h"

namespace vl::cli {

struct Profile {
  std::string name;
  std::string description;
  std::map<std::string, std::string> values;  // flag name (no dashes) to its value as text
};

struct profileStore {
  std::map<std::string, Profile> profiles;
};

// profiles.json in the config directory, which is created (0700) on the way.
Result<std::string> profileStorePath(const cliutil::Env& env);
// ~/.velmora-il-cli/profiles.json: read when the primary file is missing, never written.
Result<std::string> legacyProfileStorePath(const cliutil::Env& env);

// A missing file, or an unreadable legacy file, is an empty store.
Result<profileStore> loadProfileStore(const cliutil::Env& env);

// Replaces profiles.json with the whole store (keys sorted, two-blank indentation, no
// final newline) through a unique temporary file beside it, so that readers and
// concurrent savers only ever see a complete file.
Error saveProfileStore(const cliutil::Env& env, const profileStore& store);

// Loads the store, lets `change` alter it and saves it, all under the store's
// lock, so that concurrent updates each keep the others' changes. An error of
// `change` ends the update with nothing written.
Error updateProfileStore(const cliutil::Env& env, const std::function<Error(profileStore&)>& change);

// The profile as JSON: name, description (left out when empty), values.
json::Value profileJSON(const Profile& profile);

// The named profile, or nullopt when there is none.
Result<std::optional<Profile>> GetProfile(const cliutil::Env& env, std::string_view name);

// Saved names in byte order; empty when the store cannot be read.
std::vector<std::string> ListProfileNames(const cliutil::Env& env);

// Sets every flag the profile names and the command line did not set, through the
// flag's own parser and without marking it set; profile, config, home and help are
// never applied and unknown names are ignored.
Error ApplyProfileToFlags(cmdline::Command& cmd, const Profile* profile);

}  // namespace vl::cli
