/*
 * parseSyncUserParams takes the --param, --resource-param and --global-param lists and returns
 * flat globals, true globals and per-resource maps, or an error quoting one malformed entry.
 * validateResourceNames then compares the per-resource names with the resources the caller knows.
 */
#include "commands/sync/sync_user_params.h"

#include <gtest/gtest.h>

namespace vl::commands::sync {
namespace {

TEST(ParseSyncUserParams, KeyValueEntries) {
  // Entries split at the first '=', so "k=a=b" has value "a=b". Resource entries split at the
  // first ':', so "chats:filter=a:b" keeps "a:b" as its value. Later repeats win (k, g), and empty
  // values are allowed.
  auto parsed =
      parseSyncUserParams({"k=", "a=1", "k=a=b"}, {"chats:filter=a:b", "chats:x=", "agents:q=1=2"}, {"g=1", "g=2"});
  ASSERT_TRUE(parsed.ok()) << parsed.error().message();
  EXPECT_EQ(parsed->flatGlobal, (paramMap{{"a", "1"}, {"k", "a=b"}}));
  EXPECT_EQ(parsed->trueGlobal, (paramMap{{"g", "2"}}));
  EXPECT_EQ(parsed->perResource.at("chats"), (paramMap{{"filter", "a:b"}, {"x", ""}}));
  EXPECT_EQ(parsed->perResource.at("agents"), (paramMap{{"q", "1=2"}}));
}

TEST(ParseSyncUserParams, MalformedEntriesFail) {
  struct Case {
    std::vector<std::string> params, resourceParams, globalParams;
    std::string message;
  };
  // Keys may not be empty; --param is reported before --global-param, and a valid resource entry
  // does not stop a bad global one being reported. The tab case shows control characters quoted
  // with an escape.
  const Case cases[] = {
      {{"=x"}, {}, {}, R"(invalid --param "=x": expected key=value)"},
      {{"k"}, {}, {}, R"(invalid --param "k": expected key=value)"},
      {{}, {}, {"noequals"}, R"(invalid --global-param "noequals": expected key=value)"},
      {{"bad"}, {}, {"bad2"}, R"(invalid --param "bad": expected key=value)"},
      {{}, {"chats=1"}, {}, R"(invalid --resource-param "chats=1": expected resource:key=value)"},
      {{}, {":k=v"}, {}, R"(invalid --resource-param ":k=v": expected resource:key=value)"},
      {{}, {"chats:=v"}, {}, R"(invalid --resource-param "chats:=v": expected resource:key=value)"},
      {{}, {"chats:k"}, {}, R"(invalid --resource-param "chats:k": expected resource:key=value)"},
      {{}, {"tab\t:k"}, {}, R"(invalid --resource-param "tab\t:k": expected resource:key=value)"},
      {{"ok=1"}, {"x:y=z"}, {"=g"}, R"(invalid --global-param "=g": expected key=value)"},
  };
  for (const Case& c : cases) {
    auto parsed = parseSyncUserParams(c.params, c.resourceParams, c.globalParams);
    ASSERT_FALSE(parsed.ok()) << c.message;
    EXPECT_EQ(parsed.error().message(), c.message);
  }
}

// Unknown names are listed sorted (alpha, zeta), known ones in the order given.
TEST(ValidateResourceNames, ListsUnknownSortedThenKnownInOrder) {
  auto parsed = parseSyncUserParams({}, {"zeta:a=1", "workspaces:b=2", "alpha:c=3"}, {});
  ASSERT_TRUE(parsed.ok());
  Error err = parsed->validateResourceNames({"workspaces", "chats", "agents"});
  EXPECT_EQ(err.message(),
            "--resource-param references unknown resource(s): alpha, zeta (known: workspaces, chats, agents)");

  auto known = parseSyncUserParams({"x=1"}, {"chats:a=1"}, {});
  ASSERT_TRUE(known.ok());
  EXPECT_FALSE(known->validateResourceNames({"workspaces", "chats"}));
  // Empty params pass against an empty known list; a false Error means success.
  EXPECT_FALSE(syncUserParams{}.validateResourceNames({}));
}

}  // namespace
}  // namespace vl::commands::sync
