// A command's annotations as a plain map, to compare with the expected ones.
#pragma once

#include <map>
#include <string>

#include "cmdline/command.h"

namespace vl::test {

inline std::map<std::string, std::string> annotationMap(const cmdline::Command& cmd) {
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : cmd.annotations) out.emplace(key, value);
  return out;
}

}  // namespace vl::test
