/*
 * Checks the sync command's helpers: the text matchers that sort API error bodies into access
 * refusals and missing arguments, the classifier that turns an API error into an optional warning,
 * the JSON event lines for errors and warnings, the parsing of --param, --resource-param and
 * --global-param entries, and lookups in shared name tables. Each test is table-driven. A Case
 * array pairs inputs with expected outputs, and a loop compares them while streaming the case name
 * or text, so a failing row names itself.
 */
#include "cli/sync_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "client/client.h"
#include "support/api_error.h"

namespace vl::cli {
namespace {

// Builds an API error of the kind the sync code receives. Method and path default to the chats
// listing, so most cases vary only the status and body. The method and path also appear in the
// error's text, as the event-line test shows with a query string.
Error chatsError(int status, std::string body, std::string method = "GET", std::string path = "/v2/chats") {
  return testsupport::apiError(status, std::move(body), std::move(method), std::move(path));
}

// ---- Text patterns ----

TEST(SyncPatterns, AccessDenialAndArgumentMissing) {
  // Each row gives both expected answers, so a text that must match one pattern is also checked
  // not to match the other.
  struct Case {
    const char* text;
    bool denial;
    bool missing;
  };
  // The near misses pin word boundaries and sentence breaks. "forbiddenness" and "requirement not
  // met" must not count as refusals, and "required id. missing" must not count as missing because
  // a full stop falls between the words. Case, underscores, hyphens and doubled spaces are
  // tolerated, and the empty string matches neither pattern.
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
  for (const Case& c : cases) {
    EXPECT_EQ(looksLikeAccessDenial(c.text), c.denial) << c.text;
    EXPECT_EQ(looksLikeArgumentMissing(c.text), c.missing) << c.text;
  }
}

// Calls the matcher from eight threads, 50 times each. Each thread writes only its own slot in
// hits, so the counters never share writes, and a count below 50 means the matcher itself gave a
// wrong answer under concurrent use.
TEST(SyncPatterns, SafeFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> hits(8, 0);
  for (size_t t = 0; t < hits.size(); ++t) {
    // t is captured by value so each thread keeps its own index. hits is captured by reference and
    // is read only after every thread has been joined.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) hits[t] += looksLikeAccessDenial("Access Denied") ? 1 : 0;
    });
  }
  for (auto& th : threads) th.join();
  for (int h : hits) EXPECT_EQ(h, 50);
}

// Pins the status rules. A 403 is a warning whatever its body, also when wrapped in context. A 401
// or 500 is not, even with a refusal word in the body. A 400 is a warning only when its body
// matches a pattern, and when both patterns match, access wins over argument_missing. The body
// becomes Message unchanged.
TEST(IsSyncAccessWarning, ClassifiesRefusals) {
  struct Case {
    const char* name;
    Error err;
    // nullopt means the error must not be turned into a warning.
    std::optional<accessWarning> want;
  };
  // This body matches both patterns, so it shows which reason takes precedence.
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
    // ASSERT rather than EXPECT, so a mismatch ends the test before got or want is dereferenced
    // while empty.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (!got) continue;
    EXPECT_EQ(got->Status, c.want->Status) << c.name;
    EXPECT_EQ(got->Reason, c.want->Reason) << c.name;
    EXPECT_EQ(got->Message, c.want->Message) << c.name;
  }
}

// ---- Event lines ----

TEST(SyncEventLines, MembersInOrderWithEmptyOnesLeftOut) {
  EXPECT_EQ(syncErrorJSON("chats", "", chatsError(500, "<oops>", "GET", "/v2/chats?x=1&y=2")),
            R"({"event":"sync_error","resource":"chats","status":500,"method":"GET","path":"/v2/chats?x=1\u0026y=2",)"
            R"("body":"\u003coops\u003e","error":"GET /v2/chats?x=1\u0026y=2 returned HTTP 500: \u003coops\u003e"})");
  EXPECT_EQ(syncErrorJSON("messages", "chats", Error::make("dial tcp: i/o timeout")),
            R"({"event":"sync_error","resource":"messages","parent":"chats","error":"dial tcp: i/o timeout"})");
  // Warning lines keep status even when it is 0 and message even when it is empty, but an empty
  // parent is still dropped. Quotes are escaped with a backslash.
  EXPECT_EQ(syncWarningJSON("agents", "", 0, "forbidden", "a \"b\""),
            R"({"event":"sync_warning","resource":"agents","status":0,"reason":"forbidden","message":"a \"b\""})");
  EXPECT_EQ(
      syncWarningJSON("trainings", "agents", 403, "forbidden", ""),
      R"({"event":"sync_warning","resource":"trainings","parent":"agents","status":403,"reason":"forbidden","message":""})");
}

// ---- User parameters ----

TEST(ParseSyncUserParams, KeyValueEntries) {
  // Each entry is split at its first '=', so a value may contain '=' or ':' or be empty, and a
  // later entry replaces an earlier one with the same key: k= then k=a=b leaves a=b, and g=1 then
  // g=2 leaves 2. Resource entries split first at their first ':' to get the resource name.
  // --param fills flatGlobal and --global-param fills trueGlobal.
  auto parsed =
      parseSyncUserParams({"k=", "a=1", "k=a=b"}, {"chats:filter=a:b", "chats:x=", "agents:q=1=2"}, {"g=1", "g=2"});
  ASSERT_TRUE(parsed.ok()) << parsed.error().message();
  EXPECT_EQ(parsed->flatGlobal, (paramMap{{"a", "1"}, {"k", "a=b"}}));
  EXPECT_EQ(parsed->trueGlobal, (paramMap{{"g", "2"}}));
  EXPECT_EQ(parsed->perResource.at("chats"), (paramMap{{"filter", "a:b"}, {"x", ""}}));
  EXPECT_EQ(parsed->perResource.at("agents"), (paramMap{{"q", "1=2"}}));
}

// Each message quotes the entry, with control characters escaped as in "tab\t:k", and names its
// flag. Keys and resource names must not be empty. The bad/bad2 row shows that --param is reported
// first. The last row shows that valid --param and --resource-param entries do not hide a bad
// --global-param.
TEST(ParseSyncUserParams, MalformedEntriesFail) {
  struct Case {
    std::vector<std::string> params, resourceParams, globalParams;
    std::string message;
  };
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
    // ASSERT_FALSE so that error() is read only from a failed result.
    ASSERT_FALSE(parsed.ok()) << c.message;
    EXPECT_EQ(parsed.error().message(), c.message);
  }
}

// Unknown names are listed alphabetically, so zeta and alpha become "alpha, zeta", followed by the
// known list in the order it was given. Known names used in entries are not reported. An empty
// Error tests false, so EXPECT_FALSE means no error, including for empty params checked against an
// empty known list.
TEST(ValidateResourceNames, ListsUnknownSortedThenKnownInOrder) {
  auto parsed = parseSyncUserParams({}, {"zeta:a=1", "workspaces:b=2", "alpha:c=3"}, {});
  ASSERT_TRUE(parsed.ok());
  Error err = parsed->validateResourceNames({"workspaces", "chats", "agents"});
  EXPECT_EQ(err.message(),
            "--resource-param references unknown resource(s): alpha, zeta (known: workspaces, chats, agents)");

  auto known = parseSyncUserParams({"x=1"}, {"chats:a=1"}, {});
  ASSERT_TRUE(known.ok());
  EXPECT_FALSE(known->validateResourceNames({"workspaces", "chats"}));
  EXPECT_FALSE(syncUserParams{}.validateResourceNames({}));
}

// ---- Package tables ----

TEST(PackageTables, Lookups) {
  EXPECT_TRUE(syncEnvelopeMetaKeys.contains("NextCursor"));
  EXPECT_FALSE(syncEnvelopeMetaKeys.contains("Errors"));
  EXPECT_TRUE(syncArraySiblingExclusions.contains("Warnings"));
  EXPECT_FALSE(criticalSyncResources.contains("agents"));
  // The discriminator registry holds no entries.
  EXPECT_TRUE(discriminatorRegistry().empty());
  // lookupName returns the mapped name, or nullopt when the resource has no entry.
  EXPECT_EQ(lookupName(syncIDFieldByResource, "chat_messages"), "id");
  EXPECT_EQ(lookupName(syncIDFieldByResource, "contacts"), std::nullopt);
  std::vector<std::string_view> names(syncEnvelopeMetaKeys.begin(), syncEnvelopeMetaKeys.end());
  // adjacent_find finds only equal neighbours, so this catches duplicates only when the table
  // keeps equal names next to each other.
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "duplicate name";
}

}  // namespace
}  // namespace vl::cli
