// A command's annotations: kept in key order, one value a key.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cmdline/command.h"

namespace vl::cmdline {
namespace {

// One map holds each key once, with its latest value, and iterates in byte order of the keys.
TEST(Annotations, KeepKeysInOrderAndOneValuePerKey) {
  Annotations annotations;
  annotations["mcp:read-only"] = "true";
  annotations["il:path"] = std::string("/v2/agent/{agentId}");
  annotations["il:endpoint"] = "agent.get";
  annotations["zz:last"] = "1";
  annotations["il:method"] = "GET";
  // A second assignment to a key replaces its value rather than adding an entry.
  annotations["il:endpoint"] = "agent.update";
  std::vector<std::pair<std::string, std::string>> entries;
  // Iteration order is "il:" before "mcp:" before "zz:", whatever the insertion order.
  for (const auto& [key, value] : annotations) entries.emplace_back(key, value);
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{{"il:endpoint", "agent.update"},
                                                                       {"il:method", "GET"},
                                                                       {"il:path", "/v2/agent/{agentId}"},
                                                                       {"mcp:read-only", "true"},
                                                                       {"zz:last", "1"}}));
  ASSERT_NE(annotations.find("il:path"), annotations.end());
  EXPECT_EQ(annotations.find("il:path")->second, "/v2/agent/{agentId}");
  // find needs the exact key: neither a prefix nor an extension of a stored key matches.
  EXPECT_EQ(annotations.find("il:pat"), annotations.end());
  EXPECT_EQ(annotations.find("zz:lasts"), annotations.end());
}

}  // namespace
}  // namespace vl::cmdline
