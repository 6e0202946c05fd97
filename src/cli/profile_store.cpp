/*
 * Loads, saves and applies saved profiles. decodeStore turns the file's JSON into a profileStore,
 * and each error names the JSON path of the bad value. loadProfileStore reads the primary file and
 * falls back to the legacy one. saveProfileStore writes the whole store at once through cliutil's
 * atomic private-file write. updateProfileStore runs load, change and save in order under a lock
 * on the primary path. ApplyProfileToFlags is the only part that touches a command, pushing a
 * profile's text values through each flag's parser.
 */
#include "cli/profile_store.h"

#include "cliutil/env.h"
#include "cliutil/paths.h"
#include "cliutil/private_file.h"
#include "json/json.h"
#include "text/quote.h"
#include "text/utf8.h"

namespace vl::cli {
namespace {

// Flags that decide where profiles and settings come from, so a profile never sets them.
bool neverApplied(std::string_view name) {
  return name == "profile" || name == "config" || name == "home" || name == "help";
}

// Builds messages such as `profiles["x"].name is not a string`, where `where` is the JSON path the
// decoder has reached.
Error notA(std::string_view what, std::string_view where) {
  return Error::make(fmt::format("{} is not {}", where, what));
}

// A JSON string member, absent or null reading as empty.
Result<std::string> stringMember(const json::Value& obj, std::string_view key, std::string_view where) {
  const json::Value* v = obj.find(key);
  // Absent and null both become empty, so a profile without a description decodes the same as one
  // whose description is "".
  if (!v || v->isNull()) return std::string();
  if (!v->isString()) return notA("a string", fmt::format("{}.{}", where, key));
  return std::string(v->asString());
}

Result<Profile> decodeProfile(const json::Value& v, std::string_view key) {
  std::string where = fmt::format("profiles[{}]", text::quote(key));
  Profile p;
  // A null entry becomes an empty profile that still keeps its key in the store.
  if (v.isNull()) return p;
  if (!v.isObject()) return notA("an object", where);
  Result<std::string> name = stringMember(v, "name", where);
  if (!name) return name.error();
  Result<std::string> description = stringMember(v, "description", where);
  if (!description) return description.error();
  p.name = std::move(*name);
  p.description = std::move(*description);
  const json::Value* values = v.find("values");
  if (!values || values->isNull()) return p;
  if (!values->isObject()) return notA("an object", where + ".values");
  for (const json::Member& m : values->members()) {
    // Values are never converted, so a number or boolean such as {"timeout": 30} makes the whole
    // file fail to load.
    if (!m.second.isString()) return notA("a string", fmt::format("{}.values[{}]", where, text::quote(m.first)));
    p.values[std::string(m.first)] = m.second.asString();
  }
  return p;
}

Result<profileStore> decodeStore(std::string_view text) {
  // The decoder would replace bad bytes, and the next save would then alter every
  // profile that held them.
  if (text::firstInvalidUTF8(text)) return Error::make("the profile file is not valid UTF-8");
  Result<json::Value> doc = json::parse(text);
  if (!doc) return doc.error();
  profileStore store;
  if (doc->isNull()) return store;
  if (!doc->isObject()) return notA("an object", "the profile file");
  const json::Value* profiles = doc->find("profiles");
  if (!profiles || profiles->isNull()) return store;
  if (!profiles->isObject()) return notA("an object", "profiles");
  for (const json::Member& m : profiles->members()) {
    Result<Profile> p = decodeProfile(m.second, m.first);
    if (!p) return p.error();
    // The store's key is the member name in "profiles", which need not equal the profile's own
    // "name" field.
    store.profiles[std::string(m.first)] = std::move(*p);
  }
  return store;
}

}  // namespace

Result<std::string> profileStorePath(const cliutil::Env& env) {
  Result<std::string> dir = cliutil::ConfigDir(env);
  if (!dir) return dir.error();
  // The directory is created even when the path is only wanted for reading, so a load also leaves
  // the config directory behind.
  if (Error err = cliutil::makeDirs(*dir, 0700)) return Error::context("creating profile config dir", err);
  return cliutil::joinPath(*dir, "profiles.json");
}

Result<std::string> legacyProfileStorePath(const cliutil::Env& env) {
  Result<std::string> home = cliutil::userHomeDir(env);
  if (!home) return Error::context("resolving home dir", home.error());
  return cliutil::joinPath(*home, ".velmora-il-cli/profiles.json");
}

Result<profileStore> loadProfileStore(const cliutil::Env& env) {
  Result<std::string> primary = profileStorePath(env);
  if (!primary) return primary.error();
  Result<std::string> legacy = legacyProfileStorePath(env);
  // A home directory that cannot be resolved is not an error here; only the primary path is
  // required.
  std::string legacyPath = legacy ? *legacy : "";
  cliutil::LegacyRead read = cliutil::ReadFileWithLegacyFallback(*primary, legacyPath);
  if (read.error) {
    // read.path says which file was tried last, so any failure on the legacy file is treated as an
    // empty store, as is a missing file.
    if (cliutil::isNotExist(read.error) || read.path != *primary) return profileStore{};
    return Error::context("reading profiles", read.error);
  }
  Result<profileStore> store = decodeStore(read.contents);
  // A corrupt file is an error rather than an empty store, so updateProfileStore stops before it
  // can overwrite the file's profiles.
  if (!store) return Error::context("parsing profiles", store.error());
  return store;
}

Error saveProfileStore(const cliutil::Env& env, const profileStore& store) {
  Result<std::string> path = profileStorePath(env);
  if (!path) return path.error();
  json::Value profiles = json::Value::object();
  for (const auto& [name, profile] : store.profiles) profiles.mutableMembers().emplace_back(name, profileJSON(profile));
  json::Value doc = json::Value::object();
  doc.set("profiles", std::move(profiles));
  // Keys are sorted by the writer, so the order of members built above does not matter.
  const std::string text = json::write(doc, {.indent = true, .sortKeys = true});
  if (Error err = cliutil::AtomicWritePrivateFile(*path, text, 0600, 0700)) {
    return Error::context("writing profiles", err);
  }
  return Error();
}

Error updateProfileStore(const cliutil::Env& env, const std::function<Error(profileStore&)>& change) {
  Result<std::string> path = profileStorePath(env);
  if (!path) return path.error();
  // The lock is taken before loading, so no other updater can save between this load and this
  // save.
  Result<cliutil::FileLock> lock = cliutil::lockBeside(*path);
  if (!lock) return Error::context("writing profiles", lock.error());
  Result<profileStore> store = loadProfileStore(env);
  if (!store) return store.error();
  // An error from `change` returns before saveProfileStore, leaving the file as it was.
  if (Error err = change(*store)) return err;
  return saveProfileStore(env, *store);
}

json::Value profileJSON(const Profile& profile) {
  json::Value values = json::Value::object();
  for (const auto& [flag, value] : profile.values)
    values.mutableMembers().emplace_back(flag, json::Value::string(value));
  json::Value out = json::Value::object();
  out.set("name", json::Value::string(profile.name));
  // Leaving out an empty description still round-trips, because stringMember reads an absent
  // member as "".
  if (!profile.description.empty()) out.set("description", json::Value::string(profile.description));
  out.set("values", std::move(values));
  return out;
}

Result<std::optional<Profile>> GetProfile(const cliutil::Env& env, std::string_view name) {
  Result<profileStore> store = loadProfileStore(env);
  if (!store) return store.error();
  auto it = store->profiles.find(std::string(name));
  // A missing name is an empty optional, while a store that cannot be read is still an error.
  if (it == store->profiles.end()) return std::optional<Profile>();
  return std::optional<Profile>(it->second);
}

std::vector<std::string> ListProfileNames(const cliutil::Env& env) {
  Result<profileStore> store = loadProfileStore(env);
  std::vector<std::string> names;
  // Load errors are swallowed, so applyProfile reports an unreadable store as having no saved
  // profiles.
  if (!store) return names;
  for (const auto& entry : store->profiles) names.push_back(entry.first);
  return names;
}

Error ApplyProfileToFlags(cmdline::Command& cmd, const Profile* profile) {
  if (!profile) return Error();
  for (const auto& [name, value] : profile->values) {
    if (neverApplied(name)) continue;
    cmdline::Flag* flag = cmd.lookupFlag(name);
    // Unknown names are skipped, so a profile saved with one command's flags can be applied to
    // another command without error.
    if (!flag || flag->changed()) continue;
    if (Error err = flag->setFromText(value)) {
      // Wrapping keeps the parser's error as the cause, and the message adds the flag name and the
      // quoted value.
      return Error::wrap(fmt::format("applying profile value {}={}: {}", name, text::quote(value), err.message()), err);
    }
  }
  return Error();
}

}  // namespace vl::cli
