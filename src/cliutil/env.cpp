#include "cliutil/env.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace vl::cliutil {
namespace {

std::mutex& warningMutex() {
  static std::mutex mu;
  return mu;
}

WarningSink& warningSink() {
  static WarningSink sink;
  return sink;
}

}  // namespace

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

std::string noProxyHosts(const Env& env) {
  std::string list = env.get("NO_PROXY").value_or(env.get("no_proxy").value_or(""));
  if (!list.empty()) list += ",";
  return list + "localhost,127.0.0.1,::1";
}

void warn(std::string_view text) {
  std::lock_guard lock(warningMutex());
  if (const WarningSink& sink = warningSink()) {
    sink(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
}

WarningSink setWarningSink(WarningSink sink) {
  std::lock_guard lock(warningMutex());
  WarningSink previous = std::move(warningSink());
  warningSink() = std::move(sink);
  return previous;
}

}  // namespace vl::cliutil
