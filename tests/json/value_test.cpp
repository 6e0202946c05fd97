// Reading documents into values: exact number texts, member order, duplicate keys,
// string decoding, first-value mode, nesting limit and the value accessors.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "json/json.h"

namespace vl::json {
namespace {

// Uses EXPECT rather than ASSERT so that one bad text does not end the whole test. gtest builds
// the streamed message only when the check fails, so error() is read only on a failed result. On
// failure the result is a null Value, so later checks fail on content instead of dereferencing an
// error.
Value parsed(std::string_view text) {
  auto v = parse(text);
  EXPECT_TRUE(v.ok()) << text << ": " << v.error().message();
  return v.ok() ? *v : Value();
}

// Each number keeps the text it was written with: trailing zeros in 12.50, a value one past the
// int64 range, -0 and both exponent spellings. So an unsorted write gives the input back byte for
// byte.
TEST(JsonParse, KeepsNumberTextsThroughARoundTrip) {
  const char* doc = R"({"price":12.50,"big":9223372036854775808,"exp":4.20e1,"neg":-0,"e":1E+2,"i":-17})";
  Value v = parsed(doc);
  EXPECT_EQ(v.find("price")->text(), "12.50");
  EXPECT_EQ(v.find("big")->text(), "9223372036854775808");
  EXPECT_EQ(v.find("exp")->text(), "4.20e1");
  EXPECT_EQ(v.find("neg")->text(), "-0");
  EXPECT_EQ(write(v, {.sortKeys = false}), doc);
  // The default write sorts names by bytes: big, e, exp, i, neg, price.
  EXPECT_EQ(write(v), R"({"big":9223372036854775808,"e":1E+2,"exp":4.20e1,"i":-17,"neg":-0,"price":12.50})");
}

TEST(JsonParse, KeepsMemberOrderAndLetsTheLastDuplicateWin) {
  // Parsing keeps all three members, the duplicate "b" included, in input order; find returns the
  // last "b", whose text is 3.
  Value v = parsed(R"( {"b":1,"a":2,"b":3} )");
  ASSERT_EQ(v.members().size(), 3u);
  EXPECT_EQ(v.members()[0].first, "b");
  EXPECT_EQ(v.members()[1].first, "a");
  EXPECT_EQ(v.find("b")->text(), "3");
  EXPECT_EQ(v.find("c"), nullptr);
  // find on a value that is not an object gives nullptr rather than failing.
  EXPECT_EQ(parsed("[1]").find("b"), nullptr);
  // A sorted write is what a decoder's map would give: one member per name.
  EXPECT_EQ(write(v), R"({"a":2,"b":3})");
}

TEST(JsonParse, DecodesStrings) {
  struct Case {
    const char* json;
    std::string decoded;
  };
  const Case cases[] = {
      {R"("plain")", "plain"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\u0000")", std::string(1, '\0')},
      // Surrogates that are not a pair become U+FFFD; the next escape still counts.
      {R"("\ud800")", "\xEF\xBF\xBD"},
      {R"("\ude00x")", "\xEF\xBF\xBDx"},
      {R"("\ud800\u0041")",
       "\xEF\xBF\xBD"
       "A"},
      {R"("\ud800\ud800\udc00")", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      // Invalid UTF-8 becomes U+FFFD, one per offending byte.
      {"\"a\xFFz\"", "a\xEF\xBF\xBDz"},
      {"\"\xC0\xAF\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xED\xA0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xE2\x82\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xF0\x9F\x98\x80\"", "\xF0\x9F\x98\x80"},
  };
  // Each case must parse to a string value whose decoded bytes match exactly, embedded NUL and
  // U+FFFD replacements included.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    Value v = parsed(c.json);
    ASSERT_TRUE(v.isString());
    EXPECT_EQ(v.asString(), c.decoded);
  }
}

// The messages are compared whole, so any change to their wording breaks these cases. Truncated
// input, even whitespace only, reports end of input rather than a bad character.
TEST(JsonParse, ReportsSyntaxErrors) {
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {"", "unexpected end of JSON input"},
      {"  ", "unexpected end of JSON input"},
      {R"({"a":1)", "unexpected end of JSON input"},
      {R"({"a" 1})", "invalid character '1' after object key"},
      {R"({"a":1 "b":2})", "invalid character '\"' after object key:value pair"},
      {"[1 2]", "invalid character '2' after array element"},
      {"{1:2}", "invalid character '1' looking for beginning of object key string"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"01", "invalid character '1' after top-level value"},
      {"-x", "invalid character 'x' in numeric literal"},
      {"1.e3", "invalid character 'e' in numeric literal"},
      {"tru", "unexpected end of JSON input"},
      {"nul!", "invalid character '!' in literal null (expecting 'l')"},
      {"\"a\tb\"", "invalid character '\\x09' in string literal"},
      {R"("\x")", "invalid character 'x' in string escape code"},
      {R"("\u12g4")", R"(invalid character 'g' in \u hexadecimal character escape)"},
      {"{} {}", "invalid character '{' after top-level value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto v = parse(c.json);
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(v.error().message(), c.message);
  }
}

// parseFirst stops once one complete value is read, so "123abc" yields 123 and "truex" yields
// true. It still fails when no complete value comes first: empty text, whitespace, an unfinished
// object or a lone closer.
TEST(JsonParse, FirstValueModeIgnoresWhatFollows) {
  struct Case {
    const char* text;
    const char* written;  // empty: an error
  };
  const Case cases[] = {
      {R"({"a":1} trailing garbage)", R"({"a":1})"},
      {R"({"a":1}{"b":2})", R"({"a":1})"},
      {"  [1,2]]", "[1,2]"},
      {"123abc", "123"},
      {"truex", "true"},
      {"null", "null"},
      {"", ""},
      {"   ", ""},
      {"{\"a\":", ""},
      {"]", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = parseFirst(c.text);
    // An empty expected text marks a case that must fail.
    if (*c.written == '\0') {
      EXPECT_FALSE(v.ok());
    } else {
      ASSERT_TRUE(v.ok()) << v.error().message();
      EXPECT_EQ(write(*v), c.written);
    }
  }
  // Unlike parseFirst, parse refuses anything but whitespace after the value.
  EXPECT_FALSE(parse(R"({"a":1} x)").ok());
}

// For example, nested(2, '[', ']') gives "[[]]".
std::string nested(size_t depth, char open, char close) { return std::string(depth, open) + std::string(depth, close); }

TEST(JsonParse, LimitsNestingDepth) {
  // The object goes in at offset 9998, between the opening and closing brackets, and the extra
  // outer pair adds one level. That makes 9999 arrays around one object: 10000 levels, the deepest
  // accepted.
  std::string deepest = "[" + nested(9998, '[', ']').insert(9998, "{\"k\":1}") + "]";
  auto v = parse(deepest);
  ASSERT_TRUE(v.ok()) << v.error().message();
  EXPECT_TRUE(valid(deepest));
  EXPECT_TRUE(parseFirst(deepest).ok());
  // compactRaw hands back input that is already compact unchanged.
  EXPECT_EQ(*compactRaw(deepest), deepest);
  EXPECT_TRUE(indentRaw(deepest, "  ").ok());
  EXPECT_EQ(write(*v), deepest);

  std::string deepObjects;
  for (int i = 0; i < 10001; ++i) deepObjects += R"({"a":)";
  // Each text is one level too deep: 10001 closed arrays, 100000 unclosed brackets, and 10001
  // unclosed objects. The last two must report depth, not end of input, so the limit is hit before
  // the text runs out.
  for (const std::string& tooDeep : {nested(10001, '[', ']'), std::string(100000, '['), deepObjects}) {
    // Every path refuses it alike, so no output mode shows what another refuses.
    EXPECT_FALSE(valid(tooDeep));
    // parse, parseFirst, compactRaw and indentRaw, with and without an indent, must all give the
    // same message.
    for (const Error& refused : {parse(tooDeep).error(), parseFirst(tooDeep).error(), compactRaw(tooDeep).error(),
                                 indentRaw(tooDeep).error(), indentRaw(tooDeep, "  ").error()}) {
      EXPECT_EQ(refused.message(), "exceeded max depth");
    }
  }
}

// Copying, comparing and freeing a tree as deep as parsing allows must not
// exhaust the stack (nor under a sanitizer, whose frames are much larger).
TEST(JsonValue, DeepestTreeCopiesComparesAndFrees) {
  std::string deepest;
  // Each "[{" pair adds two levels, so 5000 pairs reach 10000, within the limit.
  for (int i = 0; i < 5000; ++i) deepest += R"([{"a":)";
  deepest += "\"leaf\"";
  for (int i = 0; i < 5000; ++i) deepest += "}]";
  auto parsed = parse(deepest);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message();

  Value copy = *parsed;
  EXPECT_TRUE(copy == *parsed);
  Value assigned = Value::array({Value::string("replaced")});
  assigned = copy;
  Value* leaf = &assigned;
  // Each step goes through one array (item 0) and one object (member "a"), so 5000 steps reach the
  // leaf string.
  for (int i = 0; i < 5000; ++i) leaf = leaf->mutableItems()[0].find("a");
  EXPECT_EQ(leaf->asString(), "leaf");
  // Changing only the deepest leaf of the assigned tree must make it differ from copy while copy
  // still writes the original text. That shows the assignment copied every level.
  leaf->push(Value::number(1));
  EXPECT_FALSE(assigned == copy);
  EXPECT_EQ(write(copy), deepest);
}

// asInt64 gives a value only for integer texts inside the int64 range. 9223372036854775808 is
// INT64_MAX + 1 and gives nullopt, and 12.50 and 1e3 give nullopt too, though 1e3 is whole.
// asDouble gives ±HUGE_VAL when the value overflows and 0 when it underflows.
TEST(JsonValue, ConvertsNumbers) {
  struct Case {
    const char* text;
    std::optional<int64_t> asInt;
    double asDouble;
  };
  const Case cases[] = {
      {"42", 42, 42},
      {"-0", 0, -0.0},
      {"9223372036854775807", INT64_MAX, 9223372036854775807.0},
      {"-9223372036854775808", INT64_MIN, -9223372036854775808.0},
      {"9223372036854775808", std::nullopt, 9223372036854775808.0},
      {"12.50", std::nullopt, 12.5},
      {"1e3", std::nullopt, 1000},
      {"1e400", std::nullopt, HUGE_VAL},
      {"-1e400", std::nullopt, -HUGE_VAL},
      {"1e-400", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Value v = parsed(c.text);
    EXPECT_EQ(v.asInt64(), c.asInt);
    EXPECT_EQ(v.asDouble(), c.asDouble);
  }
  // A string holding digits does not convert: NaN as a double, nullopt as an integer.
  EXPECT_TRUE(std::isnan(Value::string("1").asDouble()));
  EXPECT_EQ(Value::string("1").asInt64(), std::nullopt);
}

// A boolean is no number: the call does not compile.
template <class T>
constexpr bool buildsANumber = requires(T t) {
  Value::number(t);
};
// Checked at compile time: int and double build numbers, while a bool argument does not compile at
// all.
static_assert(buildsANumber<int> && buildsANumber<double> && !buildsANumber<bool>);

TEST(JsonValue, BuildsNumbers) {
  EXPECT_EQ(Value::number(int64_t{-5}).text(), "-5");
  // UINT64_MAX is written in full, with no detour through a double.
  EXPECT_EQ(Value::number(UINT64_MAX).text(), "18446744073709551615");
  EXPECT_EQ(Value::number(7).text(), "7");
  EXPECT_EQ(Value::number(7u).text(), "7");
  EXPECT_EQ(Value::number(30.0).text(), "30");
  EXPECT_EQ(Value::number(0.1).text(), "0.1");
  // NaN and infinity cannot be written as JSON numbers, so number() makes them a null value.
  EXPECT_TRUE(Value::number(std::nan("")).isNull());
  EXPECT_TRUE(Value::number(HUGE_VAL).isNull());
  EXPECT_EQ(Value::numberText("2.50").text(), "2.50");
  // numberText accepts only JSON number syntax. A sign-only text, a leading zero, a bare dot on
  // either side, an exponent with no digits, a leading plus, hex, NaN or trailing space all give
  // null.
  for (const char* bad : {"", "-", "01", "1.", ".5", "1e", "+1", "0x10", "NaN", "1 "}) {
    EXPECT_TRUE(Value::numberText(bad).isNull()) << bad;
  }
}

TEST(JsonValue, EditsObjects) {
  Value v = parsed(R"({"a":1,"b":2,"a":3})");
  // set on a name that appears twice keeps one member at the first one's position and drops the
  // later duplicate.
  v.set("a", Value::string("x"));
  EXPECT_EQ(write(v, {.sortKeys = false}), R"({"a":"x","b":2})");
  v.set("c", Value::boolean(true));
  EXPECT_EQ(write(v, {.sortKeys = false}), R"({"a":"x","b":2,"c":true})");
  EXPECT_TRUE(v.erase("a"));
  // erase reports whether something was removed, so a second erase of the same name gives false.
  EXPECT_FALSE(v.erase("a"));
  EXPECT_EQ(write(v, {.sortKeys = false}), R"({"b":2,"c":true})");

  Value fresh;
  // set on a null value turns it into an object; find then returns a pointer to the member inside
  // it, and push appends to it in place.
  fresh.set("k", Value::array());
  fresh.find("k")->push(Value::number(1));
  EXPECT_EQ(write(fresh), R"({"k":[1]})");
}

TEST(JsonValue, CopiesAndMovesIncludingFromItsOwnChild) {
  Value original = parsed(R"({"list":[{"deep":"text that is longer than fifteen bytes"}],"n":1})");
  Value copy = original;
  // The copy is deep: replacing a nested member of the copy leaves the original's long string
  // untouched.
  copy.find("list")->mutableItems()[0].set("deep", Value::number(2));
  EXPECT_EQ(write(original), R"({"list":[{"deep":"text that is longer than fifteen bytes"}],"n":1})");
  EXPECT_EQ(write(copy), R"({"list":[{"deep":2}],"n":1})");

  Value v = original;
  // The source lives inside the tree being replaced, so assignment must take the member out before
  // it frees the old contents.
  v = std::move(v.members()[0].second);  // the value replaced by one of its own members
  EXPECT_EQ(write(v), R"([{"deep":"text that is longer than fifteen bytes"}])");
  v = v.items()[0];
  EXPECT_EQ(write(v), R"({"deep":"text that is longer than fifteen bytes"})");
  Value& self = v;
  // Moving a value onto itself must leave its contents as they were.
  v = std::move(self);
  EXPECT_TRUE(v == parsed(R"({"deep":"text that is longer than fifteen bytes"})"));
}

TEST(JsonValue, ComparesAndNamesTypes) {
  // Equality ignores whitespace but compares number texts (1.0 differs from 1), member order and
  // kind, unlike the sorted write.
  EXPECT_TRUE(parsed(R"({"a":[1,"x",null,true]})") == parsed(R"( { "a" : [ 1 , "x" , null , true ] } )"));
  EXPECT_FALSE(parsed("1.0") == parsed("1"));
  EXPECT_FALSE(parsed(R"({"a":1,"b":2})") == parsed(R"({"b":2,"a":1})"));
  EXPECT_FALSE(parsed("true") == parsed("false"));
  EXPECT_FALSE(parsed("\"1\"") == parsed("1"));

  const std::pair<const char*, const char*> kinds[] = {{"null", "null"},   {"false", "bool"}, {"-1", "number"},
                                                       {"\"\"", "string"}, {"[]", "array"},   {"{}", "object"}};
  for (const auto& [json, name] : kinds) EXPECT_EQ(typeName(parsed(json).type()), name) << json;
}

// A value emptied by assignment must move and copy as a clean null (the
// sanitizer build catches a read of the union's stale bytes).
TEST(JsonValue, NullLeftByAssignmentMovesAsNull) {
  Value v = Value::string("a string long enough to leave bytes behind");
  // Assigning null over a heap-held string must leave a state that later moves and copies treat as
  // plain null.
  v = Value();
  Value moved(std::move(v));
  EXPECT_TRUE(moved.isNull());
  // asBool on null gives false.
  EXPECT_FALSE(moved.asBool());
  Value copied(moved);
  EXPECT_EQ(write(copied), "null");
}

}  // namespace
}  // namespace vl::json
