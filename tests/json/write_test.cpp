// Writing values: escaping, computed numbers, sorted and ordered members, indentation.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "json/json.h"

namespace vl::json {
namespace {

TEST(JsonWrite, EscapesStrings) {
  struct Case {
    std::string in;
    const char* quoted;
  };
  const Case cases[] = {
      {"plain / text", R"("plain / text")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"<a href=\"x\">&amp;</a>", R"("\u003ca href=\"x\"\u003e\u0026amp;\u003c/a\u003e")"},
      {"line\xE2\x80\xA8para\xE2\x80\xA9", R"("line\u2028para\u2029")"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"a\xFFz", R"("a\ufffdz")"},
      {"\xE2\x80", R"("\ufffd\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(quote(c.in), c.quoted);
    EXPECT_EQ(write(Value::string(c.in)), c.quoted);
    // Whatever the input bytes, the quoted result must itself be valid JSON.
    EXPECT_TRUE(valid(quote(c.in)));
  }
  // Escaped member names too.
  Value v = Value::object({{"<k>", Value::string("&")}});
  // Member names go through the same escaping as string values.
  EXPECT_EQ(write(v), R"({"\u003ck\u003e":"\u0026"})");
}

// formatNumber writes the fewest digits that still read back as the same double. Plain decimals
// run from 1e-6 up to below 1e21; outside that range it uses an exponent with no leading zeros and
// a + for positive powers.
TEST(JsonWrite, FormatsComputedNumbersShortest) {
  struct Case {
    double d;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {30, "30"},
      {-3, "-3"},
      {1.5, "1.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456789.125, "123456789.125"},
      {1e6, "1000000"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},
      {1e100, "1e+100"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {-2.5e-8, "-2.5e-8"},
      {1e-10, "1e-10"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {9007199254740992.0, "9007199254740992"},
      {18446744073709551616.0, "18446744073709552000"},  // the fewest digits, not the exact binary value
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatNumber(c.d), c.text) << c.text;
    // Reading each text back with strtod must give exactly the original double.
    EXPECT_EQ(std::strtod(formatNumber(c.d).c_str(), nullptr), c.d) << c.text;
  }
  // NaN and infinity have no JSON form, so they are written as null.
  EXPECT_EQ(formatNumber(std::nan("")), "null");
  EXPECT_EQ(formatNumber(-HUGE_VAL), "null");
}

Value sample() {
  return Value::object({
      {"z", Value()},
      {"a", Value::object({{"m", Value::object()}, {"b", Value::array({Value::number(1), Value::string("x")})}})},
      {"e", Value::array()},
      {"\xC3\xA9", Value::boolean(false)},
      {"B", Value::numberText("2.50")},
  });
}

TEST(JsonWrite, SortsMembersByBytesUnlessAskedNotTo) {
  // Sorting is by raw bytes: "B" (0x42) comes before every lowercase name, and "é" (leading byte
  // 0xC3) after every ASCII one. Nested objects are sorted too.
  EXPECT_EQ(write(sample()), "{\"B\":2.50,\"a\":{\"b\":[1,\"x\"],\"m\":{}},\"e\":[],\"z\":null,\"\xC3\xA9\":false}");
  EXPECT_EQ(write(sample(), {.sortKeys = false}),
            "{\"z\":null,\"a\":{\"m\":{},\"b\":[1,\"x\"]},\"e\":[],\"\xC3\xA9\":false,\"B\":2.50}");
  // Without sorting, duplicates are written as they stand.
  Value dup = Value::object({{"k", Value::number(1)}, {"j", Value()}, {"k", Value::number(2)}});
  EXPECT_EQ(write(dup, {.sortKeys = false}), R"({"k":1,"j":null,"k":2})");
  // A sorted write keeps one member per name, the last, so "k" is written as 2.
  EXPECT_EQ(write(dup), R"({"j":null,"k":2})");
}

TEST(JsonWrite, IndentsByTwoBlanksWithoutFinalNewline) {
  // Two spaces per level and ": " after each name. Empty containers stay "{}" and "[]" on one
  // line, and there is no final newline.
  EXPECT_EQ(write(sample(), {.indent = true}),
            "{\n"
            "  \"B\": 2.50,\n"
            "  \"a\": {\n"
            "    \"b\": [\n"
            "      1,\n"
            "      \"x\"\n"
            "    ],\n"
            "    \"m\": {}\n"
            "  },\n"
            "  \"e\": [],\n"
            "  \"z\": null,\n"
            "  \"\xC3\xA9\": false\n"
            "}");
  EXPECT_EQ(write(Value::string("s"), {.indent = true}), "\"s\"");
  EXPECT_EQ(write(Value::array(), {.indent = true}), "[]");
}

}  // namespace
}  // namespace vl::json
