// The four per-user directories (config, data, state, cache) and how each was
// resolved: per-kind variable, --home, VELMORA_HOME, XDG variable, default.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cliutil/env.h"
#include "cliutil/private_file.h"

namespace vl::cliutil {

enum class PathKind : int { Config = 0, Data = 1, State = 2, Cache = 3 };

// "config", "data", "state", "cache", else "unknown".
std::string pathKindName(PathKind kind);

struct PathIgnoredOverride {
  std::string Name;
  std::string Value;
};

struct PathResolution {
  PathKind Kind = PathKind::Config;
  std::string KindName;
  std::string Dir;
  std::string Rung;    // "per-kind-env", "--home", "home-env", "xdg-env", "platform-default"
  std::string Source;  // the variable's name, "--home" or "platform-default"
  std::vector<PathIgnoredOverride> IgnoredOverrides;
};

Result<PathResolution> ResolveKindDir(const Env& env, PathKind kind);
Result<std::string> ConfigDir(const Env& env);
Result<std::string> DataDir(const Env& env);
Result<std::string> StateDir(const Env& env);
Result<std::string> CacheDir(const Env& env);

// The four resolutions in the order config, data, state, cache; the first failure ends it.
Result<std::vector<PathResolution>> AllPathResolutions(const Env& env);

// The --home value checked and cleaned, for Env::setHomeOverride; empty for a blank one.
Result<std::string> CheckHomeOverride(const Env& env, std::string_view value);

// The value trimmed, "~" or "~/..." expanded, required absolute and cleaned;
// nullopt when it is not acceptable as a directory override.
std::optional<std::string> CleanPathOverride(const Env& env, std::string_view value);

// Lexical clean-up of a slash-separated path: duplicate separators, "." and ".."
// elements and a trailing separator removed; "" becomes ".".
std::string cleanPath(std::string_view path);
std::string joinPath(std::string_view a, std::string_view b);
// The path up to its last separator ("." without one, "/" for one at the start), and
// the part after it.
std::string parentDir(const std::string& path);
std::string baseName(const std::string& path);

}  // namespace vl::cliutil
