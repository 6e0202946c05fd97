/*
 * Loads libcurl at run time with dlopen, resolves each libcurl function the client calls into one
 * static table, and runs libcurl's global initialisation. load() does this work once. loadCurl
 * keeps the result in a function-local static, so every later call returns the same table or the
 * same error. All symbols are checked before initialisation runs, so a partly resolved library is
 * never initialised.
 */
#include "client/curl_loader.h"

#include <dlfcn.h>

#include <string>

namespace vl::client {
namespace {

constexpr const char* kLibraryName = "libcurl.so.4";

// Casts the dlsym result to the pointer type of `out` and records only the first missing name, so
// the error names a single function even when several are absent; every resolve call still runs.
template <class Fn>
bool resolve(void* lib, const char* name, Fn& out, std::string& missing) {
  out = reinterpret_cast<Fn>(dlsym(lib, name));
  if (!out && missing.empty()) missing = name;
  return out != nullptr;
}

Result<const CurlApi*> load() {
  // Static so the returned pointer stays valid after load returns; it is filled only once, because
  // load is reached only through loadCurl's static initialiser.
  static CurlApi api;
  // RTLD_LOCAL keeps libcurl's symbols out of the global namespace; RTLD_LAZY defers binding until
  // a function is first called.
  void* lib = dlopen(kLibraryName, RTLD_LAZY | RTLD_LOCAL);
  if (!lib) {
    const char* why = dlerror();
    return Error::make(
        fmt::format("cannot load {} (needed to talk to the service): {}", kLibraryName, why ? why : "unknown error"));
  }
  std::string missing;
  // Needed only for the single call below, so it is kept out of the table.
  decltype(&curl_global_init) global_init = nullptr;
  resolve(lib, "curl_global_init", global_init, missing);
  resolve(lib, "curl_easy_init", api.easy_init, missing);
  resolve(lib, "curl_easy_setopt", api.easy_setopt, missing);
  resolve(lib, "curl_easy_perform", api.easy_perform, missing);
  resolve(lib, "curl_easy_getinfo", api.easy_getinfo, missing);
  resolve(lib, "curl_easy_reset", api.easy_reset, missing);
  resolve(lib, "curl_easy_cleanup", api.easy_cleanup, missing);
  resolve(lib, "curl_easy_strerror", api.easy_strerror, missing);
  resolve(lib, "curl_slist_append", api.slist_append, missing);
  resolve(lib, "curl_slist_free_all", api.slist_free_all, missing);
  resolve(lib, "curl_share_init", api.share_init, missing);
  resolve(lib, "curl_share_setopt", api.share_setopt, missing);
  resolve(lib, "curl_share_cleanup", api.share_cleanup, missing);
  if (!missing.empty()) {
    return Error::make(fmt::format("cannot use {}: function {} not found", kLibraryName, missing));
  }
  // Reached only when all thirteen symbols resolved, so the table is complete before libcurl is
  // initialised.
  if (CURLcode rc = global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    return Error::make(fmt::format("cannot initialise {}: {}", kLibraryName, api.easy_strerror(rc)));
  }
  return static_cast<const CurlApi*>(&api);
}

}  // namespace

Result<const CurlApi*> loadCurl() {
  // The library stays loaded for the life of the process: handles may outlive any one client.
  static const Result<const CurlApi*> loaded = load();
  return loaded;
}

}  // namespace vl::client
