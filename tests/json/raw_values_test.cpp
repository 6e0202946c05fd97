#include "json/raw.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/json.h"

namespace vl::json {
namespace {

// What decoding a value and writing it again gives, without the decoding.
TEST(RawJson, AppendsValuesAsWritingTheDecodedValueWould) {
  const char* values[] = {
      "1.50",
      "-0",
      "12345678901234567890123",
      "1e-7",
      "true",
      "null",
      R"("plain ascii text")",
      R"("a { brace")",
      R"("<b> & co")",
      "\"ol\xC3\xA1 at\xC3\xA9\"",
      "\"line\xE2\x80\xA8sep\"",
      "\"bad \xFF byte\"",
      R"("\u00e9\/\"\\\n")",
      R"("\ud83d\ude00 and \ud800 alone")",
      R"([ "x" , 1.0 , [ ] , null ])",
      R"(["<", "\u0041"])",
      R"({"b":1,"a":{"d":[2,{"z":1,"y":2}],"c":3}})",
      R"({"id":1,"id":2})",
      R"({"b":1,"a":2,"b":3})",
      R"({"\u0062":"x","a":"<"})",
      R"({"z":{"y":1,"x":2},"zz":[3],"z":null})",
      R"({})",
  };
  for (const char* value : values) {
    std::string out;
    appendAsWritten(out, value);
    EXPECT_EQ(out, json::write(*json::parse(value))) << value;
  }
}

TEST(RawJson, ScansPastEscapedQuotesAndBackslashes) {
  const std::string list = R"([ "a\"b" , "c\\" , "d\\\"e\\\\" , {"k\"":"v\\"} ])";
  const std::vector<std::string_view> want = {R"("a\"b")", R"("c\\")", R"("d\\\"e\\\\")", R"({"k\"":"v\\"})"};
  EXPECT_EQ(rawElements(list), want);
  std::vector<rawMemberView> members;
  rawMemberViews(R"({"a\\":"x\"","b":"\\\\"})", members);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(decodeRawName(members[0].nameLiteral), "a\\");
  EXPECT_EQ(members[0].value, R"("x\"")");
  EXPECT_EQ(members[1].value, R"("\\\\")");
}

// Strings are scanned a block at a time: quotes and escapes at every place in and
// around a block, in strings, names and nested containers, split as parsing splits them.
TEST(RawJson, ScansStringsAcrossBlocks) {
  for (size_t before = 0; before < 40; ++before) {
    const std::string pad(before, 'x');
    const std::string list = "[\"" + pad + "\\\"\",\"" + pad + "\\\\\",{\"" + pad + "\\\"\":[\"]\",\"" + pad +
                             "}\"]}, \"" + pad + "\\u0022\" , 7]";
    SCOPED_TRACE(list);
    const json::Value parsed = *json::parse(list);
    const std::vector<std::string_view> elements = rawElements(list);
    ASSERT_EQ(elements.size(), parsed.items().size());
    for (size_t i = 0; i < elements.size(); ++i) EXPECT_EQ(*json::parse(elements[i]), parsed.items()[i]);
    std::vector<rawMemberView> members;
    rawMemberViews(elements[2], members);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(decodeRawName(members[0].nameLiteral), pad + "\"");
  }
}

// Compacting a value already compact copies it; any other goes through the raw pass.
TEST(RawJson, AppendsValuesCompactedAsTheRawPassWould) {
  for (const char* value : {R"(["a","b",1,true,null,{"k":[]}])", R"(["a b", "c"])", R"(["<"])", R"(["\n\u0041"])",
                            "[\"ol\xC3\xA1\"]", R"({"b":1,"a":2})", "[\n1\t]"}) {
    std::string out;
    appendCompact(out, value);
    EXPECT_EQ(out, *json::compactRaw(value)) << value;
  }
}

// A table's rows: a list of some objects and nulls, each decoded as it is visited.
TEST(RawJson, TableRowsAreListsOfObjectsAndNulls) {
  for (const char* other : {"[]", "null", "{}", "[{},1]", R"([{},"x"])", "[[]]", "[{}", "[{}] x", "7"}) {
    EXPECT_FALSE(TableRows::of(decodeRawArray(other))) << other;
  }
  const std::optional<TableRows> rows = TableRows::of(decodeRawArray(R"( [ {"b":1,"a":[2]} , null , {} ] )"));
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->size(), 3u);
  EXPECT_EQ(write(rows->first()), R"({"a":[2],"b":1})");
  std::vector<std::string> visited;
  rows->each([&](const Value& row) { visited.push_back(write(row)); });
  EXPECT_EQ(visited, (std::vector<std::string>{R"({"a":[2],"b":1})", "null", "{}"}));
}

// Texts that are not JSON: a small document cut at every offset, and stray
// closers, quotes and backslashes. Each is held in a block of its exact size, so
// that reading past its end is caught under the address sanitizer.
std::vector<std::string> invalidTexts() {
  std::vector<std::string> texts = {
      "[}",       "{]",        "[1}",      "{\"a\":1]", "[1,]]",      "}",     "]",    "[,,]",   "{,}",
      "{:}",      "{\"a\"}",   "{\"a\":}", "{\"a\"",    "{1:2}",      "\"",    "[\"",  "[\"a\\", "{\"\\",
      "[\"\\\"]", "\\",        "[\\",      "{\"a\":\\", "[\"]",       "{\"",   "[[[[", "]]]]",   "{{{{",
      "[1 2 3]",  "{\"a\" 1}", "[tru",     "[-",        "[\"\x01\"]", "[1] 2", "{}}",
  };
  const std::string document = R"({"id":"c_1","tags":["a\"b",{"k":[1,2.5e3,null]}],"ok":true,"s":"\\"})";
  for (size_t cut = 0; cut < document.size(); ++cut) texts.push_back(document.substr(0, cut));
  return texts;
}

bool within(std::string_view view, std::string_view text) {
  return !view.empty() && view.data() >= text.data() && view.data() + view.size() <= text.data() + text.size();
}

TEST(RawJson, ScannersEndWithinAnyText) {
  for (const std::string& invalid : invalidTexts()) {
    SCOPED_TRACE(invalid);
    const std::unique_ptr<char[]> block(new char[invalid.size()]);
    std::copy(invalid.begin(), invalid.end(), block.get());
    const std::string_view text(block.get(), invalid.size());
    for (std::string_view element : rawElements(text)) EXPECT_TRUE(within(element, text)) << element;
    std::vector<rawMemberView> members;
    rawMemberViews(text, members);
    for (const auto& [name, value] : members) EXPECT_TRUE(within(value, text)) << name;
    for (const auto& [name, value] : rawMembers(text)) EXPECT_TRUE(within(value, text)) << name;
    EXPECT_FALSE(decodeRawArray(text));
    EXPECT_FALSE(decodeRawObject(text));
  }
}

}  // namespace
}  // namespace vl::json
