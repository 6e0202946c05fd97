/*
 * Tests the JSON helpers in fields.h. DecodeJSONObject and decodeFirstValue read only the first
 * JSON value of their input, keep number text as written and keep the last copy of a repeated key.
 * LookupFieldValue finds a snake_case field under its exact, camelCase or PascalCase spelling and
 * returns an SqlValue. ResourceIDString renders such a value as id text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "store/fields.h"

namespace vl::store {
namespace {

// Records a decode failure with its message, and still returns an empty Value so the test
// continues.
json::Value decode(std::string_view raw) {
  auto v = DecodeJSONObject(raw);
  EXPECT_TRUE(v.ok()) << raw << ": " << v.error().message();
  return v.ok() ? *v : json::Value();
}

TEST(DecodeJSONObject, KeepsExactNumbersLastDuplicateAndReadsOnlyTheFirstValue) {
  // Number text stays "4.20e1" rather than being re-rendered, the second k wins, and the text
  // after the closing brace is never parsed.
  json::Value v = decode(R"({"n": 4.20e1, "k": 1, "k": 2} trailing {junk)");
  ASSERT_TRUE(v.isObject());
  EXPECT_EQ(v.find("n")->text(), "4.20e1");
  EXPECT_EQ(v.find("k")->text(), "2");
  EXPECT_TRUE(decode(" null ").isNull());
}

// Whatever follows the first value is left unread, after a number or literal too.
TEST(DecodeFirstValue, ReadsOnlyTheFirstValueWhateverFollowsIt) {
  struct Case {
    const char* raw;
    const char* want;
  };
  // A number or literal ends where its grammar ends, even with a letter right after it, as in
  // "truex". Brackets inside a string do not count toward nesting. Each value is re-written by
  // json::write for comparison.
  const Case cases[] = {
      {"42x", "42"},      {"-1.5e3]", "-1.5e3"}, {"truex", "true"},
      {" null{", "null"}, {"\"a\"b", "\"a\""},   {"[1,{\"a\":\"]\"}]]", "[1,{\"a\":\"]\"}]"},
      {"{}{}", "{}"},
  };
  for (const Case& c : cases) {
    Result<json::Value> value = decodeFirstValue(c.raw);
    ASSERT_TRUE(value.ok()) << c.raw;
    EXPECT_EQ(json::write(*value), c.want) << c.raw;
  }
  // Rejected: no value at all, a mismatched or unclosed bracket, a trailing comma, a missing
  // colon, a truncated literal, and a sign without digits.
  for (std::string_view raw : {"", " ", "[}", "[1,]x", "{\"a\" 1}", "tru", "-x"}) {
    EXPECT_FALSE(decodeFirstValue(raw).ok()) << raw;
  }
}

TEST(DecodeJSONObject, RejectsEverythingButObjectsAndNull) {
  // Arrays, strings, numbers and booleans are valid JSON yet rejected. Only an object or null
  // passes.
  for (std::string_view raw : {"", "   ", "[1]", "\"s\"", "42", "true", "{", "{\"a\":}", "nul"}) {
    EXPECT_FALSE(DecodeJSONObject(raw).ok()) << raw;
  }
}

TEST(LookupFieldValue, TriesExactThenCamelThenPascal) {
  struct Case {
    const char* json;
    const char* field;
    SqlValue want;
  };
  // Empty parts between underscores add nothing, so a__b is looked up as aB. Numbers come back as
  // their text, arrays as compact JSON, and objects re-written with sorted keys and <, & and >
  // escaped. Booleans stay bool, and an absent key gives monostate.
  const Case cases[] = {
      {R"({"agentId":"a1"})", "agent_id", std::string("a1")},
      {R"({"AgentId":"a2"})", "agent_id", std::string("a2")},
      {R"({"agent_id":null,"agentId":"a1"})", "agent_id", std::monostate{}},  // the exact key decides
      {R"({"aB":"x"})", "a__b", std::string("x")},
      {R"({"Id":"p"})", "id", std::string("p")},
      {R"({"X":"camel"})", "_x", std::string("camel")},  // an empty first part stays empty
      {R"({"price":12.50})", "price", std::string("12.50")},
      {R"({"t":["b","a"]})", "t", std::string(R"(["b","a"])")},
      {R"({"o":{"b":1,"a":"<&>"}})", "o", std::string(R"({"a":"\u003c\u0026\u003e","b":1})")},
      {R"({"on":true})", "on", true},
      {R"({"other":1})", "missing", std::monostate{}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LookupFieldValue(decode(c.json), c.field), c.want) << c.json << " " << c.field;
  }
  // A null Value instead of an object yields no value.
  EXPECT_TRUE(isNoValue(LookupFieldValue(json::Value(), "id")));
}

TEST(ResourceIDString, RendersEachKindOfValue) {
  struct Case {
    SqlValue value;
    const char* want;
  };
  // Strings are trimmed, including Unicode spaces. Whole doubles print without fraction or
  // exponent, even at 1e21. NaN and infinity give "", booleans give true/false, and integers print
  // in decimal.
  const Case cases[] = {
      {std::monostate{}, ""},
      {std::string(" 42 "), "42"},
      {42.0, "42"},
      {1.5, "1.5"},
      {1e21, "1000000000000000000000"},
      {std::numeric_limits<double>::quiet_NaN(), ""},
      {std::numeric_limits<double>::infinity(), ""},
      {true, "true"},
      {false, "false"},
      {int64_t{-7}, "-7"},
      {std::string("\xc2\xa0x\t"), "x"},  // Unicode spaces are trimmed too
  };
  for (const auto& c : cases) EXPECT_EQ(ResourceIDString(c.value), c.want);
  // A JSON number looked up by field arrives as its source text, not as a double, so 1e3 stays
  // "1e3" instead of "1000".
  EXPECT_EQ(ResourceIDString(LookupFieldValue(decode(R"({"id":1e3})"), "id")), "1e3");
}

}  // namespace
}  // namespace vl::store
