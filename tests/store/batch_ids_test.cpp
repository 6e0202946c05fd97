/*
 * Tests the helpers that name a stored resource. ExtractResourceID walks a chain of fallback keys,
 * resourceIDBaseNames and depluralizeResourceStem derive the type-based key stems, and
 * resourceStorageID joins a dependent item's API id to its parent value. extractObjectID lets the
 * first present key decide. Each test is a table of cases whose failure message prints the input,
 * and every JSON input goes through DecodeJSONObject first.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/fields.h"
#include "store/resource_id.h"

namespace vl::store {
namespace {

// A decode failure is recorded as a test failure, but an empty Value is still returned so the
// remaining cases run. The "null" inputs decode to a null Value rather than failing.
json::Value object(std::string_view raw) {
  auto decoded = DecodeJSONObject(raw);
  EXPECT_TRUE(decoded.ok()) << raw;
  return decoded.ok() ? *decoded : json::Value();
}

TEST(ExtractResourceIDTest, FollowsEveryFallbackInOrder) {
  struct Case {
    std::string_view type;
    std::string_view json;
    std::string_view id;
  };
  // Read top to bottom, these cases fix the order of lookups. First comes id under its other
  // spellings, then generic keys (name before slug, Code found as the PascalCase of code), then
  // keys built from the type's base names plus a suffix such as _id, _code or _key. A value that
  // is null, "<nil>", blank after trimming, or an object is passed over. Numbers and booleans keep
  // their source text.
  const Case cases[] = {
      {"agents", R"({"id":"a1","ID":"x"})", "a1"},
      {"agents", R"({"Id":"a2"})", "a2"},               // id also finds Id
      {"agents", R"({"id":"<nil>","ID":"a3"})", "a3"},  // <nil> never counts
      {"agents", R"({"id":null,"name":"N"})", "N"},     // null never counts
      {"agents", R"({"id":"  ","slug":"s1"})", "s1"},   // a blank id trims to nothing
      {"agents", R"({"id":42})", "42"},
      {"agents", R"({"id":4.20e1})", "4.20e1"},  // exact number text
      {"agents", R"({"Code":"c1"})", "c1"},      // PascalCase of a generic key
      {"x", R"({"slug":"s","name":"n"})", "n"},  // name comes before slug
      {"agents", R"({"agent_id":"g1"})", "g1"},  // base-name fallback
      {"agents", R"({"agentId":"g1"})", ""},     // fallback keys are exact
      {"workspaces", R"({"workspace_code":7})", "7"},
      {"workspaces", R"({"workspaces_key":true})", "true"},
      {"list-agents", R"({"agent_slug":"ag"})", "ag"},                                   // stripped verb
      {"chat_messages", R"({"chat_message_id":{"a":1},"chat_message_code":"m"})", "m"},  // objects passed over
      {"chats", R"({"chat_id":null,"chat_key":"k"})", "k"},
      {"chats", R"({"chat_id":"<nil>"})", ""},
      {"chats", "null", ""},
      {"", R"({"_id":"x"})", ""},  // an empty type has no base names
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractResourceID(c.type, object(c.json)), c.id) << c.type << " " << c.json;
  }
}

TEST(ResourceIDBaseNamesTest, StripsOneVerbAndAddsSingulars) {
  struct Case {
    std::string_view type;
    std::vector<std::string> names;
  };
  // The type is trimmed and lowercased and kept whole, followed by its singular when that differs.
  // When a verb and separator lead the name, the remainder and its singular follow. Only one such
  // prefix is stripped: "get-all_items" keeps "all_items" and does not strip again. A prefix with
  // nothing after it yields the name alone, and an all-blank type yields no names.
  const Case cases[] = {
      {"chat_messages", {"chat_messages", "chat_message"}},
      {"workspaces", {"workspaces", "workspace"}},
      {"list_behavior_history", {"list_behavior_history", "behavior_history"}},
      {"list-agents", {"list-agents", "list-agent", "agents", "agent"}},
      {" Chats ", {"chats", "chat"}},
      {"get-", {"get-"}},
      {"get-all_items", {"get-all_items", "get-all_item", "all_items", "all_item"}},
      {"   ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(resourceIDBaseNames(c.type), c.names) << c.type;
}

// The rules are tried in order. "ies" becomes "y" only with letters before it, so "ies" alone
// falls through to dropping the final s and gives "ie". "es" is dropped after ss, x, z, ch or sh.
// A lone trailing s is dropped unless it is part of "ss" or is the whole word. Anything else,
// including "", is returned unchanged.
TEST(DepluralizeResourceStemTest, AppliesTheFirstMatchingRule) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"categories", "category"}, {"ies", "ie"},
      {"addresses", "address"},   {"boxes", "box"},
      {"quizzes", "quizz"},       {"churches", "church"},
      {"dishes", "dish"},         {"users", "user"},
      {"class", "class"},         {"s", "s"},
      {"data", "data"},           {"", ""},
  };
  for (auto [plural, singular] : cases) EXPECT_EQ(depluralizeResourceStem(plural), singular) << plural;
}

TEST(ResourceStorageIDTest, JoinsTheParentValueWithAZeroByte) {
  using namespace std::string_literals;
  struct Case {
    std::string_view type;
    std::string_view json;
    std::string storageID;
  };
  // Only the exact type names chat_messages, custom-field and active are given a parent key here.
  // The parent value is trimmed and follows the id after a zero byte. The parent is found under
  // its exact key or its camel/Pascal spellings, but a null or "<nil>" under the exact key leaves
  // the id bare even when a camel spelling holds a value.
  const Case cases[] = {
      {"chat_messages", R"({"id":"m1","chat_id":"c1"})", "m1\0c1"s},
      {"chat_messages", R"({"id":"m1","chatId":" c2 "})", "m1\0c2"s},
      {"custom-field", R"({"id":"f1","ParentId":"w1"})", "f1\0w1"s},
      {"custom_field", R"({"id":"f1","parent_id":"w1"})", "f1"},  // generic only
      {"active", R"({"id":"a1"})", "a1"},
      {"active", R"({"id":"a1","agent_id":null,"agentId":"g1"})", "a1"},  // the exact key decides
      {"active", R"({"id":"a1","agent_id":"<nil>"})", "a1"},
      {"mcp", R"({"id":"m1","agent_id":"g1"})", "m1"},  // standalone type
      {"send-message", R"({"id":"s1","chat_id":"c1"})", "s1"},
  };
  for (const Case& c : cases) {
    auto obj = object(c.json);
    EXPECT_EQ(resourceStorageID(c.type, ExtractResourceID(c.type, obj), obj), c.storageID) << c.type << c.json;
  }
  // The s suffix makes a std::string that keeps the zero byte; a plain literal would end at it.
  // APIIDFromStorageID cuts at that byte and returns an id without one unchanged.
  EXPECT_EQ(APIIDFromStorageID("m1\0c1"s), "m1");
  EXPECT_EQ(APIIDFromStorageID("m1"), "m1");
}

// Unlike ExtractResourceID, the first key present decides even when its value is null. The order
// shown is id, ID and Id before uuid, and slug before name. Name is not one of the keys, the value
// is trimmed, and number text is kept as written.
TEST(ExtractObjectIDTest, FirstPresentKeyDecidesEvenWhenEmpty) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"id":null,"name":"N"})", ""}, {R"({"id":null,"uuid":"u1"})", ""},     {R"({"ID":12})", "12"},
      {R"({"id":4.50})", "4.50"},        {R"({"slug":"s1","name":"n1"})", "s1"}, {R"({"Name":"n1"})", ""},
      {R"({"Id":" a "})", "a"},          {R"({"uuid":"u","id":"i"})", "i"},      {"null", ""},
  };
  for (auto [json, id] : cases) EXPECT_EQ(extractObjectID(object(json)), id) << json;
}

}  // namespace
}  // namespace vl::store
