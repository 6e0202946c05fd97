/*
 * Checks readCompactList and the CompactList it returns against the general JSON parser and
 * writer. compactText turns a body into its compact text, or a fixed marker when no list is read,
 * so accepted and refused bodies fit one table. Value writing is compared with json::write of the
 * parsed row. writeIndented is compared with json::indentRaw applied to compactFields output, for
 * an empty prefix and a two-space prefix.
 */
#include "cli/compact_list.h"

#include <gtest/gtest.h>

#include "cli/output.h"
#include "json/json.h"

namespace vl::cli {
namespace {

std::string compactText(std::string_view body) {
  std::optional<CompactList> list = readCompactList(body);
  return list ? list->compact() : "(no list)";
}

// A row keeps all its members, so each value comes out as writing its decoded value
// would write it; the texts put what needs escaping on either side of a 16-byte block.
TEST(CompactList, WritesEachValueAsItsDecodedValueIsWritten) {
  std::vector<std::string> values = {
      "1.50",
      "-0",
      "12345678901234567890123",
      "1e-7",
      "true",
      "false",
      "null",
      R"("")",
      R"("plain ascii text")",
      R"("<b> & co")",
      "\"ol\xC3\xA1 at\xC3\xA9\"",
      "\"line\xE2\x80\xA8sep\xE2\x80\xA9par\"",
      "\"\xE2\x82\xAC euro\"",
      "\"bad \xFF byte\"",
      "\"cut \xC3\"",
      "\"del \x7F kept\"",
      R"("\u00e9\/\"\\\n")",
      R"("\ud83d\ude00 and \ud800 alone")",
      R"("\u003c")",
      R"([ "x" , 1.0 , [ ] , { } , null ])",
      R"(["<", "\u0041", {"b":1,"a":2}])",
      R"({"b":1,"a":{"d":[2,{"z":1,"y":2}],"c":3},"b":4})",
  };
  for (const char* special : {"<", "&", "\\\"", "\xC3\xA9", "\xE2\x80\xA8", "\xFF", "\\u0041"}) {
    // Each escaped piece follows 0, 1, 14 to 17, 31, 32 or 40 plain letters, so across the counts
    // it lands on either side of the 16- and 32-letter marks.
    for (size_t at : {0, 1, 14, 15, 16, 17, 31, 32, 40}) {
      values.push_back("\"" + std::string(at, 'a') + special + std::string(20, 'b') + "\"");
    }
  }
  for (const std::string& value : values) {
    const std::string row = "{\"v\":" + value + "}";
    // The reference is the single row parsed and rewritten by json::write, so the list's text must
    // equal it with only the surrounding brackets added.
    EXPECT_EQ(compactText("[" + row + "]"), "[" + json::write(*json::parse(row)) + "]") << value;
  }
}

TEST(CompactList, ReadsOnlyListsOfObjectsAndNulls) {
  struct Case {
    const char* body;
    const char* want;
  };
  // Accepted: null (read as an empty list) or an array of objects and nulls, with any whitespace;
  // members come out sorted by key. Refused: numbers, arrays or text as elements, and any other
  // top-level value.
  const Case cases[] = {
      {"null", "[]"},
      {" null ", "[]"},
      {"[]", "[]"},
      {" [ ] ", "[]"},
      {"[null, {} ,null]", "[null,{},null]"},
      {R"( [ { "b" : 1 , "a" : [ 1 , 2 ] } ] )", R"([{"a":[1,2],"b":1}])"},
      {"[1]", "(no list)"},
      {"[{},[]]", "(no list)"},
      {R"([{"a":1},"x"])", "(no list)"},
      {R"({"a":[{}]})", "(no list)"},
      {"\"text\"", "(no list)"},
      {"7", "(no list)"},
  };
  for (const Case& c : cases) EXPECT_EQ(compactText(c.body), c.want) << c.body;
}

// Indenting as the rows are shaped gives what indenting the compact list gives.
TEST(CompactList, IndentsAsTheCompactTextIndented) {
  // Two 700000-byte texts make the body longer than a megabyte, so the output has to come in more
  // than one piece.
  const std::string longText(700000, 'x');
  const std::string bodies[] = {
      "[]",
      "null",
      "[null]",
      "[{}]",
      "[{},{},{}]",
      R"([{"a":{}},{"a":[]},{"a":[{}]},{"a":[[],{}]}])",
      R"([{"id":1,"n":{"z":[1,{"b":[[2]],"a":{"y":{}}}],"a":null}}])",
      R"([{"s":"<&> \u2028 \" \\ \/ \ud83d\ude00","\u0069d":"e","id":"last"}])",
      "[{\"t\":\"ol\xC3\xA1 \xE2\x80\xA9 \xFF\",\"l\":[\"\xFF\",\"<\"],\"o\":{\"k\":\"\xE2\x80\xA8\"}}]",
      R"([{"b":1,"a":1,"b":2},{"a":2,"b":3},{"c":1,"a":3}])",
      R"([{"description":"only"},{"x":1,"description":"d"},{"y":1}])",
      R"([{"a":"{[,:]}","b":{"k":"[\"]"}},null,{"a":"]"}])",
      R"([ { "a" : [ 1 , { "c" : 2 , "b" : 3 } ] } , { "a" : 1 } ])",
      // Pieces of a megabyte and more: a long text and many rows.
      "[{\"id\":1,\"t\":\"" + longText + "\"},{\"id\":2,\"t\":\"" + longText + "\"}]",
      [] {
        std::string many = "[";
        for (int i = 0; i < 30000; ++i) {
          many += (i ? R"(,{"id":)" : R"({"id":)") + std::to_string(i) + R"(,"tags":["a",{"k":[]}],"t":"text <&>"})";
        }
        return many + "]";
      }(),
  };
  for (const std::string& body : bodies) {
    for (std::string_view prefix : {"", "  "}) {
      std::optional<CompactList> list = readCompactList(body);
      ASSERT_TRUE(list) << body.substr(0, 80);
      std::vector<std::string> pieces;
      list->writeIndented(prefix, [&](std::string_view piece) { pieces.emplace_back(piece); });
      std::string written;
      for (const std::string& piece : pieces) written += piece;
      // Pieces of a megabyte of the body, and the close of the list.
      EXPECT_LE(pieces.size(), written.size() / (size_t{1} << 20) + 2) << body.substr(0, 80);
      // Streaming must give the same bytes as compacting the whole body first and then indenting
      // that text.
      Result<std::string> twoSteps = json::indentRaw(compactFields(body), prefix);
      ASSERT_TRUE(twoSteps);
      EXPECT_EQ(written, *twoSteps) << body.substr(0, 80) << " prefix '" << prefix << "'";
    }
  }
}

}  // namespace
}  // namespace vl::cli
