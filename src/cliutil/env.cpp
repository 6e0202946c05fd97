#include "cliutil/env.h"

#include <algorithm>
#include <cstdlib>

#include "text/split.h"
#include "text/trim.h"

namespace vl::cliutil {

Env Env::process() {
  return Env([](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  });
}

std::optional<std::string> Env::get(std::string_view name) const {
  if (!reader_) return std::nullopt;
  return reader_(name);
}

std::optional<std::string> Env::nonEmpty(std::string_view name) const {
  std::optional<std::string> value = get(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

Result<std::string> userHomeDir(const Env& env) {
  std::optional<std::string> home = env.get("HOME");
  if (!home || home->empty()) return Error::make("$HOME is not defined");
  return *home;
}

namespace {

bool namesEveryHost(std::string_view list) {
  const std::vector<std::string_view> entries = text::split(list, ',');
  return std::any_of(entries.begin(), entries.end(), [](std::string_view e) { return text::trimASCIISpace(e) == "*"; });
}

}  // namespace

std::string noProxyHosts(const Env& env) {
  std::string list = env.get("NO_PROXY").value_or(env.get("no_proxy").value_or(""));
  // libcurl reads "*" as every host only when it is the whole list, so loopback is
  // not added to it.
  if (namesEveryHost(list)) return "*";
  if (!list.empty()) list += ",";
  return list + "localhost,127.0.0.1,::1";
}

}  // namespace vl::cliutil
