// Which refusals sync reports as warnings: the text patterns of a 400's body, and
// the classification of a whole error chain.
#include "commands/sync/sync_access_warning.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/api_error.h"

namespace vl::commands::sync {
namespace {

// Builds the error a GET of /v2/chats returns for the given status and body, so each case below
// differs only in those two.
Error chatsError(int status, std::string body) {
  return testsupport::apiError(status, std::move(body), "GET", "/v2/chats");
}

// Each case says whether the text reads as an access denial and whether as a missing argument.
// Matching ignores case and accepts an underscore, a hyphen or several spaces between words
// ("not_authorized", "Permission-Denied", "require  business plan"). Word boundaries keep
// "forbiddenness" and "requirement" out. "required id. missing" matches neither, because the full
// stop splits "required" from "missing".
TEST(SyncPatterns, AccessDenialAndArgumentMissing) {
  struct Case {
    const char* text;
    bool denial;
    bool missing;
  };
  const Case cases[] = {
      {"Forbidden", true, false},
      {"request UNAUTHORIZED for this workspace", true, false},
      {"You are not_authorized", true, false},
      {"not authorized", true, false},
      {"Permission-Denied", true, false},
      {"access denied", true, false},
      {"Insufficient permissions for this token", true, false},
      {"insufficient_scope", true, false},
      {"invalid scope requested", true, false},
      {"missing scope: chats.read", true, false},
      {"this endpoint requires admin", true, false},
      {"Requires enterprise tier", true, false},
      {"require  business plan", true, false},
      {"requirement not met", false, false},
      {"forbiddenness", false, false},
      {"argument missing", false, true},
      {"Argument is missing: agentId", false, true},
      {"missing required parameter agentId", false, true},
      {"missing the field", false, true},
      {"required parameter agentId is missing", false, true},
      {"required id was not provided", false, true},
      {"required id. missing", false, false},
      {"filter is required", false, true},
      {"parameter required", false, true},
      {"no identifier was provided", false, true},
      {"invalid date format", false, false},
      {"", false, false},
  };
  // The text is streamed into each failure so the failing case is named.
  for (const Case& c : cases) {
    EXPECT_EQ(looksLikeAccessDenial(c.text), c.denial) << c.text;
    EXPECT_EQ(looksLikeArgumentMissing(c.text), c.missing) << c.text;
  }
}

// Eight threads each call looksLikeAccessDenial 50 times on the same text, and every call must
// match. Each thread adds only to its own slot of hits, so the test itself shares no counter and
// each slot ends at 50.
TEST(SyncPatterns, SafeFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> hits(8, 0);
  for (size_t t = 0; t < hits.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) hits[t] += looksLikeAccessDenial("Access Denied") ? 1 : 0;
    });
  }
  for (auto& th : threads) th.join();
  for (int h : hits) EXPECT_EQ(h, 50);
}

// A 403 is a warning whatever its body, even under added context, and its body becomes the
// message. A 401 never is, even with "forbidden" in the body. A 400 is one only when its body
// matches, and access wins when both patterns match. A 500 is none.
TEST(IsSyncAccessWarning, ClassifiesRefusals) {
  struct Case {
    const char* name;
    Error err;
    std::optional<accessWarning> want;
  };
  const std::string bothBody = R"({"error":"Missing required parameter; permission denied"})";
  const Case cases[] = {
      {"no error", Error(), std::nullopt},
      {"not an API error", Error::make("dial tcp: connection refused"), std::nullopt},
      {"403 whatever the body", chatsError(403, "{}"), accessWarning{403, "forbidden", "{}"}},
      {"403 wrapped", Error::context("fetching chats", chatsError(403, "nope")),
       accessWarning{403, "forbidden", "nope"}},
      {"401 never", chatsError(401, "forbidden"), std::nullopt},
      {"400 access", chatsError(400, "INSUFFICIENT PERMISSION"),
       accessWarning{400, "insufficient_access", "INSUFFICIENT PERMISSION"}},
      {"400 argument", chatsError(400, "Required parameter agentId is missing"),
       accessWarning{400, "argument_missing", "Required parameter agentId is missing"}},
      {"400 both is access", chatsError(400, bothBody), accessWarning{400, "insufficient_access", bothBody}},
      {"400 other", chatsError(400, "invalid date"), std::nullopt},
      {"500", chatsError(500, "forbidden"), std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = isSyncAccessWarning(c.err);
    // ASSERT returns from the test on a mismatch, so c.want is never dereferenced while it is
    // empty.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    // Both are empty here, so there is nothing more to compare.
    if (!got) continue;
    EXPECT_EQ(got->Status, c.want->Status) << c.name;
    EXPECT_EQ(got->Reason, c.want->Reason) << c.name;
    EXPECT_EQ(got->Message, c.want->Message) << c.name;
  }
}

}  // namespace
}  // namespace vl::commands::sync
