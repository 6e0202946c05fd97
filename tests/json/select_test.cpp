#include "json/select.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace vl::json {
namespace {

// Names match the paths in the forms the caller gives (here: ASCII lower case).
TEST(JsonSelect, KeepsWhatThePathsName) {
  const std::vector<SelectPath> paths = {{"a"}, {"b", "c"}};
  const NameForms lower = [](const std::string& name) {
    std::string form = name;
    for (char& c : form) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::vector<std::string>{form};
  };
  struct Case {
    const char* body;
    const char* want;
  };
  const Case cases[] = {
      {R"({"z":0,"A":1,"a":2})", R"({"A":1,"a":2})"},  // a name written as it stands, in name order
      {R"({"a":1,"a":2})", R"({"a":2})"},              // of duplicates the last
      {R"([{"b":{"c":"<","d":2}},null,7])", R"([{"b":{"c":"\u003c"}},[],7])"},
      {R"({"x":[{"a":1,"q":0}],"y":{"a":3}})", R"({"x":[{"a":1}],"y":{"a":3}})"},  // no name here: arrays searched
      {R"({"y":2})", "{}"},
      {"null", "[]"},
  };
  for (const Case& c : cases) EXPECT_EQ(selectRaw(c.body, paths, lower), c.want) << c.body;
}

}  // namespace
}  // namespace vl::json
