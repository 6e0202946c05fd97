/*
 * Looks variables up through the Env's reader and resolves the user's home from HOME.
 */
#include "cliutil/env.h"

#include <cstdlib>

namespace vl::cliutil {

Env Env::process() {
  // getenv runs on every lookup, so a variable changed later in the process is seen by later
  // calls.
  return Env([](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  });
}

std::optional<std::string> Env::get(std::string_view name) const {
  // A default-constructed Env has no reader and sees every variable as unset.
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

}  // namespace vl::cliutil
