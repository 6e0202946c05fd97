/*
 * Tests fulltext.h. It covers the rowid of a resource's full-text row, the text taken from a
 * resource's JSON for indexing, the per-string rules that decide what is worth indexing, the test
 * for id-like keys, and the turning of a user query into a MATCH expression with every word
 * quoted.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "store/fulltext.h"

namespace vl::store {
namespace {

TEST(FtsRowID, HashesTypeZeroByteAndIDWithTheTopBitCleared) {
  // The constant pins the hash, so rowids of existing rows stay the same for the same type and id.
  EXPECT_EQ(ftsRowID("chats", "abc"), 858318901215940616);
  // The two storage ids differ only after the zero byte, which the length argument of 5 keeps.
  EXPECT_NE(ftsRowID("chat_messages", std::string("m1\0c1", 5)), ftsRowID("chat_messages", std::string("m1\0c2", 5)));
  EXPECT_GE(ftsRowID("x", "y"), 0);
}

TEST(SearchableContent, KeepsOnlyWordsWorthIndexing) {
  // Dropped here: the identifier keys id and chatId, the timestamp, the URL, the three-capital
  // code, the one-byte "x", and the number and boolean. Only "Support bot" and "sales" remain, in
  // either order.
  std::string content = searchableResourceContent(R"({
    "id": "0b5e4c1a-2f3d-4e5f-8a9b-0c1d2e3f4a5b", "name": "Support bot", "chatId": "c1",
    "createdAt": "2025-01-31T09:05:00Z", "site": "https://example.test/x", "currency": "BRL",
    "tags": ["sales", "x"], "count": 3, "active": true})");
  EXPECT_TRUE(content == "Support bot sales" || content == "sales Support bot") << content;
  EXPECT_EQ(searchableResourceContent(R"({"id":"a","n":3})"), "");
  EXPECT_EQ(searchableResourceContent("not json"), "");
  // A repeated key keeps its last value. The wide case repeats this past forty keys, and a string
  // at the top level of an array is indexed trimmed.
  EXPECT_EQ(searchableResourceContent(R"({"k":"first","k":"second"})"), "second");
  // A large object too keeps a repeated key's last value only.
  std::string wide = R"({"k":"first")";
  for (int i = 0; i < 40; ++i) wide += ",\"n" + std::to_string(i) + "\":1";
  EXPECT_EQ(searchableResourceContent(wide + R"(,"k":"second"})"), "second");
  EXPECT_EQ(searchableResourceContent(R"(["  top level  "])"), "top level");
}

TEST(ShouldIndexSearchString, AppliesTheRulesInOrder) {
  struct Case {
    const char* key;
    const char* text;
    bool want;
  };
  // The rules in order: more than one byte after trimming, a key that is not id-like, not a UUID
  // in either case, not a date or datetime, not a URL scheme in any case, and not three capitals.
  // Last, the text must hold an ASCII letter or a non-ASCII letter. A first group of five digits
  // is not taken as a date.
  const Case cases[] = {
      {"name", "ok", true},
      {"name", " a ", false},        // one byte after trimming
      {"agent_id", "hello", false},  // identifier key
      {"name", "0B5E4C1A-2F3D-4E5F-8A9B-0C1D2E3F4A5B", false},
      {"name", "2025-01-31", false},
      {"name", "2025-01-31 09:05:00.123+03:00", false},
      {"name", "2025-01-31TABC", false},  // the bracket's "+" to "Z" range admits capitals
      {"name", "2025-01-31Tabc", true},
      {"name", "HTTPS://x.test", false},
      {"name", "BRL", false},
      {"name", "BRl", true},
      {"name", "!!!", false},
      {"name", "é!", true},
      {"name", "über", true},
      {"name", "日本", true},         // letters outside ASCII only
      {"name", "—…", false},          // symbols outside ASCII only
      {"name", "12345-01-31", true},  // five digits: no date
      {"name", "\u00A0ok\u3000", true},
      {"name", "HtTp://x.test", false},
  };
  for (const auto& c : cases) EXPECT_EQ(shouldIndexSearchString(c.key, c.text), c.want) << c.key << " " << c.text;
}

TEST(IsIdentifierKey, MatchesIdLikeKeys) {
  // id and uuid match in any case. An ending counts when it is _id or -id in any case, or Id or ID
  // with a capital I. So ANDROID and fooID match, while paid and valid do not.
  for (const char* key :
       {"id", "ID", "iD", "uuid", "Uuid", "UUID", "chatId", "agent_id", "Agent_ID", "x-id", "X-iD", "ANDROID", "fooID"})
    EXPECT_TRUE(isIdentifierKey(key)) << key;
  for (const char* key : {"", "valid", "paid", "identity", "idx"}) EXPECT_FALSE(isIdentifierKey(key)) << key;
}

TEST(FtsMatchQuery, QuotesEveryWordSoOperatorsLoseTheirMeaning) {
  // Anything but letters and digits splits words, Unicode letters included. Each word is quoted,
  // so OR, NOT, * and column prefixes lose their meaning. Input without any word gives "".
  EXPECT_EQ(ftsMatchQuery("hello, wörld-2"), R"("hello" "wörld" "2")");
  EXPECT_EQ(ftsMatchQuery("foo-bar"), R"("foo" "bar")");
  EXPECT_EQ(ftsMatchQuery("a OR b NOT c*"), R"("a" "OR" "b" "NOT" "c")");
  EXPECT_EQ(ftsMatchQuery("content:x \"y\""), R"("content" "x" "y")");
  EXPECT_EQ(ftsMatchQuery("!!!"), "");
  EXPECT_EQ(ftsMatchQuery(""), "");
}

}  // namespace
}  // namespace vl::store
