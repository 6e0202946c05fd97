#include "commands/sync/sync_event_json.h"

#include <gtest/gtest.h>

#include "support/api_error.h"

namespace vl::commands::sync {
namespace {

TEST(SyncEventLines, MembersInOrderWithEmptyOnesLeftOut) {
  EXPECT_EQ(syncErrorJSON("chats", "", testsupport::apiError(500, "<oops>", "GET", "/v2/chats?x=1&y=2")),
            R"({"event":"sync_error","resource":"chats","status":500,"method":"GET","path":"/v2/chats?x=1\u0026y=2",)"
            R"("body":"\u003coops\u003e","error":"GET /v2/chats?x=1\u0026y=2 returned HTTP 500: \u003coops\u003e"})");
  EXPECT_EQ(syncErrorJSON("messages", "chats", Error::make("dial tcp: i/o timeout")),
            R"({"event":"sync_error","resource":"messages","parent":"chats","error":"dial tcp: i/o timeout"})");
  EXPECT_EQ(syncWarningJSON("agents", "", 0, "forbidden", "a \"b\""),
            R"({"event":"sync_warning","resource":"agents","status":0,"reason":"forbidden","message":"a \"b\""})");
  EXPECT_EQ(
      syncWarningJSON("trainings", "agents", 403, "forbidden", ""),
      R"({"event":"sync_warning","resource":"trainings","parent":"agents","status":403,"reason":"forbidden","message":""})");
}

}  // namespace
}  // namespace vl::commands::sync
