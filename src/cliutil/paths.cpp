/*
 * Resolves each of the four per-user directories by walking a fixed ladder of sources and records
 * which one won, alongside the lexical path helpers the program uses. ResolveKindDir tries the
 * per-kind variable, the --home override, VELMORA_HOME, the XDG variable and finally the default
 * under HOME, taking the first usable one. Rejected variable values are warned about once and
 * collected in the resolution. The directory accessors and AllPathResolutions are thin wrappers
 * over it, and every resulting directory passes through cleanPath.
 */
#include "cliutil/paths.h"

#include <sys/stat.h>
#include <cerrno>

#include "cliutil/text.h"
#include "text/quote.h"
#include "text/split.h"
#include "text/trim.h"

namespace vl::cliutil {
namespace {

constexpr std::string_view kProgramName = "velmora-il-cli";

// The variables and default base consulted for one kind: perKindVar beats every other source,
// while xdgVar is read only after VELMORA_HOME.
struct KindInfo {
  std::string_view name;
  std::string_view perKindVar;
  std::string_view xdgVar;
  std::string_view defaultBase;  // under the user's home
};

const KindInfo* kindInfo(PathKind kind) {
  static const KindInfo kinds[] = {
      {"config", "VELMORA_CONFIG_DIR", "XDG_CONFIG_HOME", ".config"},
      {"data", "VELMORA_DATA_DIR", "XDG_DATA_HOME", ".local/share"},
      {"state", "VELMORA_STATE_DIR", "XDG_STATE_HOME", ".local/state"},
      {"cache", "VELMORA_CACHE_DIR", "XDG_CACHE_HOME", ".cache"},
  };
  // The table's order matches the enum's values 0 to 3, so the value indexes it directly; any
  // other value yields nullptr, which callers turn into "unknown" or an error.
  int index = static_cast<int>(kind);
  if (index < 0 || index > 3) return nullptr;
  return &kinds[index];
}

// Prints the rejection of name=value once per run, however often it is consulted.
void warnIgnoredOnce(const Env& env, const std::string& name, const std::string& value) {
  // The key holds the value as well as the name, so a variable whose value changes between lookups
  // warns again.
  env.warnings().writeOnce(std::string("ignored override") + '\0' + name + '\0' + value,
                           fmt::format("warning: ignoring {}={}: path must be absolute\n", name, text::quote(value)));
}

// The accepted override in variable `name`, recording a rejected one in `res`.
std::optional<std::string> envOverride(const Env& env, std::string_view name, PathResolution& res) {
  // An unknown kind passes an empty name here, which reads as no override.
  if (name.empty()) return std::nullopt;
  std::optional<std::string> raw = env.get(name);
  if (!raw) return std::nullopt;
  std::string value(text::trimSpace(*raw));
  // A value of only whitespace counts as unset, not as rejected.
  if (value.empty()) return std::nullopt;
  if (std::optional<std::string> cleaned = CleanPathOverride(env, value)) return cleaned;
  // A relative value is warned about and recorded, and the ladder moves on to the next source.
  warnIgnoredOnce(env, std::string(name), value);
  res.IgnoredOverrides.push_back({std::string(name), value});
  return std::nullopt;
}

Result<std::string> dirOf(const Env& env, PathKind kind) {
  Result<PathResolution> res = ResolveKindDir(env, kind);
  if (!res) return res.error();
  return std::move(res->Dir);
}

}  // namespace

std::string pathKindName(PathKind kind) {
  const KindInfo* info = kindInfo(kind);
  return info ? std::string(info->name) : "unknown";
}

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  for (std::string_view part : text::split(path, '/')) {
    if (part.empty() || part == ".") continue;
    // ".." removes the previous element; at the root it is dropped ("/a/../../b" gives "/b"), and
    // in a relative path with nothing to remove it is kept ("../a/.." gives "..").
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  // E.g. "a/.." leaves no elements and becomes ".", while "/.." becomes "/".
  return out.empty() ? "." : out;
}

std::string joinPath(std::string_view a, std::string_view b) {
  // An empty side is skipped rather than producing a leading slash; e.g. joinPath("", "x/") gives
  // "x".
  if (a.empty()) return cleanPath(b);
  if (b.empty()) return cleanPath(a);
  return cleanPath(std::string(a) + "/" + std::string(b));
}

std::string parentDir(const std::string& path) {
  size_t slash = path.rfind('/');
  // E.g. "a/b" gives "a", "/a" gives "/", and "a" gives ".".
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> CleanPathOverride(const Env& env, std::string_view value) {
  std::string path(text::trimSpace(value));
  if (path == "~" || path.starts_with("~/")) {
    // Only "~" and "~/..." are expanded; when HOME is unset or empty the tilde stays and the value
    // is rejected as relative. E.g. "~/x/../y" with HOME=/home/u becomes "/home/u/y".
    if (Result<std::string> home = userHomeDir(env)) path = *home + path.substr(1);
  }
  if (path.empty() || path.front() != '/') return std::nullopt;
  return cleanPath(path);
}

Result<PathResolution> ResolveKindDir(const Env& env, PathKind kind) {
  const KindInfo* info = kindInfo(kind);
  PathResolution res;
  res.Kind = kind;
  res.KindName = pathKindName(kind);
  // The lambda fills in the winning rung and returns a copy of res, so overrides rejected on
  // earlier rungs travel with the result.
  auto rung = [&res](std::string dir, std::string_view name, std::string_view source) {
    res.Dir = std::move(dir);
    res.Rung = name;
    res.Source = source;
    return res;
  };
  std::string_view perKindVar = info ? info->perKindVar : "";
  if (std::optional<std::string> dir = envOverride(env, perKindVar, res)) {
    return rung(*dir, "per-kind-env", perKindVar);
  }
  std::string_view sub = res.KindName;
  // --home is checked before VELMORA_HOME, so while it is set neither VELMORA_HOME nor the XDG
  // variable is read, and their bad values go unreported.
  if (const std::string& home = env.homeOverride(); !home.empty()) {
    return rung(joinPath(home, sub), "--home", "--home");
  }
  // The kind's name is appended here (VELMORA_HOME=/h gives /h/data), whereas the per-kind
  // variable is used as it stands.
  if (std::optional<std::string> dir = envOverride(env, "VELMORA_HOME", res)) {
    return rung(joinPath(*dir, sub), "home-env", "VELMORA_HOME");
  }
  std::string_view xdgVar = info ? info->xdgVar : "";
  // The program's name is appended instead: XDG_DATA_HOME=/x gives /x/velmora-il-cli.
  if (std::optional<std::string> dir = envOverride(env, xdgVar, res)) {
    return rung(joinPath(*dir, kProgramName), "xdg-env", xdgVar);
  }
  // E.g. HOME=/home/u gives /home/u/.local/share/velmora-il-cli for data; this failure comes
  // before the unknown-kind check, so an unknown kind without HOME reports the HOME error.
  Result<std::string> userHome = userHomeDir(env);
  if (!userHome) return Error::context("resolve user home dir", userHome.error());
  if (!info) return Error::make(fmt::format("unknown path kind {}", static_cast<int>(kind)));
  return rung(joinPath(joinPath(*userHome, info->defaultBase), kProgramName), "platform-default", "platform-default");
}

Result<std::string> ConfigDir(const Env& env) { return dirOf(env, PathKind::Config); }
Result<std::string> DataDir(const Env& env) { return dirOf(env, PathKind::Data); }
Result<std::string> StateDir(const Env& env) { return dirOf(env, PathKind::State); }
Result<std::string> CacheDir(const Env& env) { return dirOf(env, PathKind::Cache); }

Result<std::vector<PathResolution>> AllPathResolutions(const Env& env) {
  std::vector<PathResolution> all;
  for (PathKind kind : {PathKind::Config, PathKind::Data, PathKind::State, PathKind::Cache}) {
    Result<PathResolution> res = ResolveKindDir(env, kind);
    // The first kind that fails ends the walk, and no partial list is returned.
    if (!res) return res.error();
    all.push_back(std::move(*res));
  }
  return all;
}

Result<std::string> CheckHomeOverride(const Env& env, std::string_view value) {
  std::string trimmed(text::trimSpace(value));
  // A blank value means no override, the same as Env's empty homeOverride.
  if (trimmed.empty()) return std::string();
  std::optional<std::string> cleaned = CleanPathOverride(env, trimmed);
  if (!cleaned) {
    return Error::make(fmt::format("invalid --home {}: path must be absolute", text::quote(trimmed)));
  }
  const std::string& path = *cleaned;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return path;  // made when first written to
    Error err = sysError("stat", path, errno);
    return Error::wrap(fmt::format("checking --home {}: {}", text::quote(path), err.message()), err);
  }
  // An existing non-directory is rejected; stat failures other than ENOENT were wrapped with the
  // path above.
  if (!S_ISDIR(st.st_mode)) return Error::make(fmt::format("--home {}: not a directory", text::quote(path)));
  return path;
}

}  // namespace vl::cliutil
