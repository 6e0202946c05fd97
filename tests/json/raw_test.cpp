// Raw passes: bodies compacted or re-indented without being decoded.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "json/json.h"

namespace vl::json {
namespace {

const char* kBody =
    " {\"zeta\": 12.50, \"alpha\" : [ 4.20e1 , -0, 18446744073709551616 ],\r\n"
    "\t\"esc\": \"a\\u003cb\\n\\\"\\ud83d\\ude00\", \"html\": \"<b>&</b>\",\n"
    "\"sep\": \"\xE2\x80\xA8|\xE2\x80\xA9|\xE2\x82\xAC\", \"e\": {  }, \"a\": [\n],"
    " \"n\": {\"t\": true, \"f\": false, \"x\": null}} \n";

TEST(JsonRaw, CompactsKeepingOrderNumbersAndEscapes) {
  auto out = compactRaw(kBody);
  ASSERT_TRUE(out.ok()) << out.error().message();
  EXPECT_EQ(*out,
            "{\"zeta\":12.50,\"alpha\":[4.20e1,-0,18446744073709551616],"
            "\"esc\":\"a\\u003cb\\n\\\"\\ud83d\\ude00\",\"html\":\"\\u003cb\\u003e\\u0026\\u003c/b\\u003e\","
            "\"sep\":\"\\u2028|\\u2029|\xE2\x82\xAC\",\"e\":{},\"a\":[],"
            "\"n\":{\"t\":true,\"f\":false,\"x\":null}}");
}

TEST(JsonRaw, IndentsByTwoBlanksWithoutFinalNewline) {
  auto out = indentRaw(kBody);
  ASSERT_TRUE(out.ok()) << out.error().message();
  EXPECT_EQ(*out,
            "{\n"
            "  \"zeta\": 12.50,\n"
            "  \"alpha\": [\n"
            "    4.20e1,\n"
            "    -0,\n"
            "    18446744073709551616\n"
            "  ],\n"
            "  \"esc\": \"a\\u003cb\\n\\\"\\ud83d\\ude00\",\n"
            "  \"html\": \"\\u003cb\\u003e\\u0026\\u003c/b\\u003e\",\n"
            "  \"sep\": \"\\u2028|\\u2029|\xE2\x82\xAC\",\n"
            "  \"e\": {},\n"
            "  \"a\": [],\n"
            "  \"n\": {\n"
            "    \"t\": true,\n"
            "    \"f\": false,\n"
            "    \"x\": null\n"
            "  }\n"
            "}");
  EXPECT_EQ(*indentRaw(*out), *out);
  EXPECT_EQ(*compactRaw(*out), *compactRaw(kBody));
}

TEST(JsonRaw, IndentsWithAPrefixAfterTheFirstLine) {
  EXPECT_EQ(*indentRaw(R"({"a":[1,{}],"b":"<"})", "  "),
            "{\n"
            "    \"a\": [\n"
            "      1,\n"
            "      {}\n"
            "    ],\n"
            "    \"b\": \"\\u003c\"\n"
            "  }");
  EXPECT_EQ(*indentRaw("[]", "  "), "[]");
}

TEST(JsonRaw, PassesScalarsAndKeepsDuplicatesAndOtherBytes) {
  struct Case {
    const char* raw;
    const char* out;  // the same for both passes
  };
  const Case cases[] = {
      {" 42 ", "42"},
      {"\"a&b\"", "\"a\\u0026b\""},
      {"null", "null"},
      {"[]", "[]"},
      {" { } ", "{}"},
      // Well-formed UTF-8 passes as it stands; every byte of an ill-formed
      // sequence is U+FFFD (as parsing makes it), so what is written is valid.
      {"\"\xC3\xA9\xF0\x9F\x98\x80\"", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      {"\"\xFF\xE2\x80\"", "\"\uFFFD\uFFFD\uFFFD\""},
      {"[\"a\xC3\",\"\xED\xA0\x80\",\"\xC0\xAF\"]", "[\"a\uFFFD\",\"\uFFFD\uFFFD\uFFFD\",\"\uFFFD\uFFFD\"]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(*compactRaw(c.raw), c.out);
    EXPECT_EQ(*compactRaw(c.raw), write(*parse(c.raw), {.sortKeys = false}));
    if (c.raw[0] != '[') {
      EXPECT_EQ(*indentRaw(c.raw), c.out);
    }
  }
  EXPECT_EQ(*compactRaw(R"({"a":1, "a":2})"), R"({"a":1,"a":2})");
}

TEST(JsonRaw, RejectsInvalidInput) {
  for (const char* bad : {"", " ", "{", "[1,]", "{\"a\":1,}", "{} x", "\"\t\"", "01", "'a'", "[1 2]"}) {
    SCOPED_TRACE(bad);
    auto compact = compactRaw(bad);
    auto indented = indentRaw(bad);
    ASSERT_FALSE(compact.ok());
    ASSERT_FALSE(indented.ok());
    EXPECT_EQ(compact.error().message(), parse(bad).error().message());
    EXPECT_FALSE(valid(bad));
  }
}

// The text handed over in pieces, and how many pieces there were.
std::pair<std::string, int> indentedInPieces(std::string_view raw, std::string_view prefix, Error& err) {
  std::pair<std::string, int> got;
  err = indentRawTo(raw, prefix, [&](std::string_view piece) {
    got.first.append(piece);
    ++got.second;
  });
  return got;
}

TEST(JsonRaw, IndentsInPiecesAsAWhole) {
  std::string list = "[";
  for (int i = 0; i < 20000; ++i) list += R"({"id":"a<b","n":1.50},)";
  const std::string longString = "\"" + std::string(200000, 'x') + "&\"";
  list += longString + "]";
  for (const std::string& raw : {std::string(kBody), list, longString}) {
    for (std::string_view prefix : {"", "  "}) {
      Error err;
      auto [text, pieces] = indentedInPieces(raw, prefix, err);
      ASSERT_FALSE(err) << err.message();
      EXPECT_EQ(text, *indentRaw(raw, prefix));
      // The writer of decoded values checks the text across the pieces on its own
      // (for the bodies without escapes, which it would write decoded).
      if (prefix.empty() && raw != kBody) {
        EXPECT_EQ(text, write(*parse(raw), {.indent = true, .sortKeys = false}));
      }
      if (raw.size() > 100000) {
        EXPECT_GE(pieces, 2);
      }
    }
  }
  EXPECT_EQ(*compactRaw(*indentRaw(list)), write(*parse(list), {.indent = false, .sortKeys = false}));
  for (const char* bad : {"", "[1,]", "{} x",
                          "[\""
                          "\t\"]"}) {
    Error err;
    EXPECT_EQ(indentedInPieces(bad, "", err).second, 0) << bad;
    EXPECT_EQ(err.message(), parse(bad).error().message()) << bad;
  }
  Error err;
  EXPECT_EQ(indentedInPieces(list + ",", "", err).second, 0);  // invalid only at its end
  EXPECT_TRUE(err);
}

// Indented onto a sink, a document gives what indenting it whole gives: the same
// text, or the parser's error and nothing at all, wherever the fault is.
// Where two long texts part (gtest's own diff of texts of megabytes takes minutes).
size_t firstDifference(std::string_view a, std::string_view b) {
  return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

void expectIndentedToAsWhole(const std::vector<std::string>& bodies) {
  for (const std::string& raw : bodies) {
    SCOPED_TRACE(raw.substr(0, 40) + "..." + raw.substr(raw.size() > 40 ? raw.size() - 40 : 0));
    const Result<std::string> whole = indentRaw(raw, "  ");
    EXPECT_EQ(whole.ok(), valid(raw));
    Error err;
    const auto [text, pieces] = indentedInPieces(raw, "  ", err);
    EXPECT_EQ(err.message(), whole ? "" : whole.error().message());
    const std::string expected = whole ? *whole : "";
    EXPECT_TRUE(text == expected) << "sizes " << text.size() << " and " << expected.size() << ", apart from byte "
                                  << firstDifference(text, expected);
    if (!whole) {
      EXPECT_EQ(pieces, 0);
    }
  }
}

TEST(JsonRaw, IndentsOntoASinkAsWhole) {
  std::string list = "[";
  for (int i = 0; i < 4000; ++i) list += R"({"id":"a<b\u00e9","n":1.50,"t":["\u2028x",{}]},)";
  list.pop_back();
  auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  std::string deepObjects;
  for (size_t i = 0; i <= kMaxDepth; ++i) deepObjects += R"({"a":)";
  const std::vector<std::string> bodies = {
      kBody,
      list + "]",
      "\"" + std::string(300000, 'x') + "\\n\"",
      "",
      "x" + list + "]",
      list,          // cut before its end
      list + "] x",  // something after the document
      list + ",]",
      list + ",\"\\q\"]",  // a bad escape at the very end
      list + ",\"\t\"]",   // a control character at the very end
      // nested too deep: a list, an entry of one, a legal entry before one, not a list
      nested(kMaxDepth + 1),
      "[0," + nested(kMaxDepth) + "]",
      "[" + nested(kMaxDepth - 1) + "," + nested(kMaxDepth) + "]",
      deepObjects,
  };
  expectIndentedToAsWhole(bodies);
}

// Long lists, whatever the entries hold (commas and brackets in strings, nested
// lists, blanks around the commas, one large entry), and wherever the text stops
// being JSON.
TEST(JsonRaw, IndentsLongListsOntoASinkAsWhole) {
  constexpr size_t kRun = 4096;
  auto rowsOf = [](int count) {
    std::string rows = "[";
    for (int i = 0; i < count; ++i) {
      rows += fmt::format(R"({}{{"id":"r{}","s":"a,b],[c\"","n":[1, 2,{{"x":[3,{{}}]}}],"e":[]}} )", i ? "," : "", i);
      if (i % 7 == 0) rows += "\n\t";
    }
    return rows;
  };
  const std::string rows = rowsOf(1000);
  std::string scalars = "[0";
  for (int i = 0; i < 2000; ++i) scalars += ", 1.50,-2e3,true,null,\"x\"";
  const std::string large = "\"" + std::string(3 * kRun / 2, 'y') + "<\"";
  std::string brokenInRunTwo = rows + "]";
  brokenInRunTwo[brokenInRunTwo.find("{\"id\"", 3 * kRun / 2)] = '}';
  expectIndentedToAsWhole({
      rows + "]",
      scalars + "]",
      rows + "," + large + "," + rows.substr(1) + "]",
      "[ " + large + " ]",
      brokenInRunTwo,
      rows,  // cut before its end
      rows + ",]",
      rows + "] ,",  // something after the document
      rows + ",\"\\q\"]",
  });
  expectIndentedToAsWhole({rowsOf(20000) + "]"});
  // Text past the megabytes held until the document is known valid: the rest is
  // made sure of before any of it goes on, whether it is valid or fails at its end.
  const std::string manyRows = rowsOf(60000);
  expectIndentedToAsWhole({manyRows + "]", manyRows + ",\"\\q\"]", manyRows, manyRows + "] x"});
}

}  // namespace
}  // namespace vl::json
