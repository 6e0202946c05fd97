// Every path that writes JSON agrees with the others on tricky documents, on the
// public parsing corpus, and on long lists: the check the fuzz target makes.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "support/json_paths.h"

namespace vl::testing {
namespace {

namespace fs = std::filesystem;

void expectPathsAgree(std::string_view text, std::string_view name) {
  const JsonPaths paths(text);
  EXPECT_EQ(paths.disagreement(), "") << name << ": " << text.substr(0, 200);
}

TEST(JsonPaths, AgreeOnTrickyDocuments) {
  const std::string_view cases[] = {
      // escapes kept, decoded, added for HTML and for the line separators; invalid UTF-8
      R"({"a":"\u0041\/\"\\\b\f\n\r\t","<>&":"<b>&amp;</b>","s":"\u2028 \u2029"})",
      "{\"sep\":\"\xE2\x80\xA8|\xE2\x80\xA9\",\"bad\":\"\xFF\xC3(\xED\xA0\x80\",\"ok\":\"\xE2\x82\xAC\"}",
      R"(["\ud83d\ude00","\ud83d","\ude00x","\u0000\u001f\u007f"])",
      // numbers as they stand, literals, empty containers, blanks everywhere
      " [ -0 , 1.50e+01 , 18446744073709551616 , true , false , null , { } , [ ] ] \r\n",
      // duplicate and unsorted names, names that need decoding
      R"({"b":1,"a":2,"b":3,"\u0061":4,"é":5,"":6})",
      // rows for --compact and --select
      R"([{"id":1,"name":"<x>","t":{"b":1,"a":[2]}},{"id":2,"name":"y","extra":true},null,{"id":3,"id":4}])",
      R"({"data":[{"id":"a","ID":"b","createdAt":"c","tags":[{"id":1}]}],"a":{"b":[1,{"b":2}]}})",
      R"([{"a":1},{"a":{"b":[{"c":"\u003c"}]}},{"a":"\/"}])",
      // objects at one depth that name their members otherwise each time
      R"([{"b":{"x":2,"y":1},"a":{"x":1}},{"a":{"x":3,"y":4},"b":{"x":5}},{"b":{},"a":{"\u0078":6}}])",
      // a kept member holding an unsorted object with a duplicate name: written sorted, the last kept
      R"([{"b":{"y":1,"x":2,"y":3},"a":{"x":1}},{"a":{"x":3,"y":4},"b":{"x":5}},{"a":{},"b":[]}])",
      "[{\"id\":\"\xE2\x80\xA8<&>\xFF\",\"n\\u0061me\":\"\\u00e9\\/"
      "\",\"t\":\"\xE2\x80\xA9\"},{\"id\":\"x\",\"name\":\"y\"}]",
      "null",
      "\"text\"",
      "12",
      "[[]]",
      "[{}]",
      "{\"a\":{}}",
      // not JSON: each path gives the parser's error and writes nothing
      "",
      " ",
      "[}",
      "{]",
      "[",
      "{",
      "{\"a\"",
      "{\"a\":",
      "{\"a\":1",
      "[1,]",
      "[1 2]",
      "{\"a\" 1}",
      "{1:2}",
      "[\"\\q\"]",
      "[\"\t\"]",
      "\"\\u12\"",
      "-",
      "01",
      "1.",
      "1e",
      "tru",
      "nul",
      "[null x]",
      "1 2",
      "{}}",
      "[]]",
      "[{\"id\":1},",
      "[{\"id\":1}}]",
      "{\"a\":[}",
      "[\"a\",}",
      "[{]",
      "[{\"a\":]}",
  };
  for (std::string_view text : cases) expectPathsAgree(text, "case");
}

// Nesting in arrays and objects by turns, `depth` deep, around `leaf`.
std::string nested(size_t depth, std::string_view leaf) {
  std::string text;
  for (size_t level = 0; level < depth; ++level) text += level % 2 ? R"({"a":)" : "[";
  text += leaf;
  for (size_t level = depth; level-- > 0;) text += level % 2 ? '}' : ']';
  return text;
}

// An indenting walk 64 deep makes sure of the rest of the text once, ahead of
// writing it: documents about that deep, alone or as a list's entries (each walked
// on its own), valid or not wherever they stop being JSON past that depth.
TEST(JsonPaths, AgreeOnDeepDocuments) {
  for (size_t depth : {63, 64, 65}) {
    const std::string deep = nested(depth, "1");
    for (const std::string& text :
         {deep, "[0," + deep + "," + deep + "]", deep + " x", "[" + deep + ",]", "[" + deep + "," + deep + " 1]",
          deep.substr(0, deep.size() - 1), nested(depth, "1,"), nested(depth, R"("\q")"),
          "[" + nested(depth, "[1 2]") + "]"}) {
      expectPathsAgree(text, fmt::format("depth {}", depth));
    }
  }
}

TEST(JsonPaths, AgreeOnTheParsingCorpus) {
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(VL_TESTDATA) / "json-test-suite/test_parsing")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The two documents nested past the depth limit are scanned whole from each of
    // 64 starts (seconds under a sanitizer); the depth tests hold them.
    if (text.str().size() > 64 * 1024) continue;
    expectPathsAgree(text.str(), entry.path().filename().string());
    ++files;
  }
  EXPECT_GT(files, 300u);
}

// A long list, whole, cut, or no longer JSON a few kilobytes in.
TEST(JsonPaths, AgreeOnLongLists) {
  constexpr size_t kRun = 4096;
  std::string rows = "[";
  for (int i = 0; i < 400; ++i) {
    rows += fmt::format(R"({}{{"id":{},"name":"r<{}>\u00e9","s":"a,b],[c\"","t":[1, {{"id":"x"}}],"e":{{}}}} )",
                        i ? "," : "", i, i);
  }
  std::string broken = rows + "]";
  const size_t inRunTwo = broken.find("{\"id\"", kRun + kRun / 5);
  ASSERT_NE(inRunTwo, std::string::npos);
  broken[inRunTwo] = '}';
  for (const std::string& text : {rows + "]", rows + "]" + std::string(kRun, ' '), broken, rows}) {
    expectPathsAgree(text, fmt::format("{} bytes", text.size()));
  }
}

}  // namespace
}  // namespace vl::testing
