// The offline commands run as a user runs them: the built program under a
// temporary home, a fake service on 127.0.0.1, and a mirror filled through the store.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e/agent_fixture.h"
#include "store/store.h"

namespace vl::test {

class OfflineService : public AgentService {
 public:
  // The default mirror, opened to fill it; close it before running a command.
  std::unique_ptr<store::Store> openMirror() const {
    auto opened = store::Store::OpenWithContext(Context(), mirrorPath(), cliutil::WarningWriter());
    EXPECT_TRUE(opened.ok()) << opened.error().message();
    return opened.ok() ? std::move(*opened) : nullptr;
  }
};

inline bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

}  // namespace vl::test
