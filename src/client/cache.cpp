// The response cache: one file per GET, fresh for five minutes.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "client/client.h"
#include "client/encoding.h"
#include "cliutil/paths.h"
#include "cliutil/private_file.h"

namespace vl::client {
namespace {

constexpr auto kFreshFor = std::chrono::seconds(300);

bool isHexKey(std::string_view s) {
  if (s.size() != 16) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// "<key>.json", or the temporary file a write makes of it (".<key>.json.<n>.tmp").
bool isOwnCacheFile(std::string_view name) {
  if (name.size() == 21 && name.substr(16) == ".json") return isHexKey(name.substr(0, 16));
  if (name.size() > 27 && name[0] == '.' && name.substr(17, 6) == ".json." && name.substr(name.size() - 4) == ".tmp") {
    return isHexKey(name.substr(1, 16));
  }
  return false;
}

}  // namespace

bool Client::responseCacheEnabled(bool binaryAsked) const {
  return !binaryAsked && !NoCache && !DryRun && !cacheDir_.empty();
}

std::string Client::cacheKey(std::string_view path, const Params* params) {
  std::string material = std::string(path) + "|base_url=" + BaseURL;
  if (Config) {
    std::lock_guard<std::mutex> lock(configMu_);
    // AuthHeader settles an AuthSource still open, so it comes first: one GET
    // reads and writes under one key.
    const std::string auth = Config->AuthHeader();
    material += "|auth_source=" + Config->AuthSource;
    if (!auth.empty()) material += "|auth=" + sha256Hex(auth).substr(0, 16);
    if (!Config->Path.empty()) material += "|config_path=" + Config->Path;
  }
  if (params) {
    // Separated, so that two different queries can never make the same text.
    bool first = true;
    for (const auto& [k, v] : *params) {
      if (!first) material += '&';
      material += k + "=" + v;
      first = false;
    }
  }
  return sha256Hex(material).substr(0, 16);
}

std::string Client::cacheFile(std::string_view path, const Params* params) {
  return cliutil::joinPath(cacheDir_, cacheKey(path, params) + ".json");
}

std::optional<std::string> Client::readCache(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto modified =
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  if (now_() - modified > kFreshFor) return std::nullopt;
  auto data = cliutil::readFile(file);
  if (!data) return std::nullopt;
  return std::move(*data);
}

void Client::writeCache(const std::string& file, std::string_view body) {
  // Through a temporary file and a rename: a reader never sees part of an entry,
  // and a crash leaves at most a temporary file, which the next invalidation removes.
  ignoreError(cliutil::AtomicWritePrivateFile(file, body, 0600, 0700),
              "a response that cannot be cached is still answered");
}

void Client::invalidateCache() {
  if (cacheDir_.empty()) return;
  DIR* dir = ::opendir(cacheDir_.c_str());
  if (!dir) return;
  bool foreign = false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!isOwnCacheFile(name)) {
      foreign = true;
      continue;
    }
    ::unlink(cliutil::joinPath(cacheDir_, name).c_str());
  }
  ::closedir(dir);
  if (!foreign) ::rmdir(cacheDir_.c_str());
}

}  // namespace vl::client
