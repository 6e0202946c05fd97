// How values and member names are held: texts in place up to a limit and on the
// heap beyond it, lists as vectors, and every kind copied, moved and changed
// without losing or sharing what it holds.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "json/json.h"

namespace vl::json {
namespace {

// Lengths on both sides of the in-place limit.
const size_t kLengths[] = {0, 1, 14, 15, 16, 17, 64, 1000};

std::string textOf(size_t length) {
  std::string s;
  for (size_t i = 0; i < length; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

TEST(JsonStorage, TextsAndNamesOfEveryLengthSurviveParsingCopiesAndMoves) {
  for (size_t length : kLengths) {
    const std::string text = textOf(length);
    // Read as it stands, decoded (an escape at the end) and with UTF-8 inside.
    const std::string forms[][2] = {{text, text}, {text + "\\n", text + "\n"}, {"\xC3\xA9" + text, "\xC3\xA9" + text}};
    for (const auto& [raw, decoded] : forms) {
      SCOPED_TRACE(raw);
      const std::string doc = "{\"" + raw + "\":\"" + raw + "\",\"n\":" + std::string(length + 1, '7') + "}";
      auto parsed = parse(doc);
      ASSERT_TRUE(parsed.ok()) << parsed.error().message();
      const Value& v = *parsed;
      ASSERT_EQ(v.members().size(), 2u);
      EXPECT_EQ(v.members()[0].first, decoded);
      EXPECT_EQ(v.members()[0].second.asString(), decoded);
      EXPECT_EQ(v.find("n")->text(), std::string(length + 1, '7'));
      EXPECT_EQ(write(v, {.sortKeys = false}),
                write(Value::object({{decoded, Value::string(decoded)}, {"n", Value::numberText(v.find("n")->text())}}),
                      {.sortKeys = false}));

      Value copy = v;
      Value moved = std::move(copy);
      EXPECT_TRUE(copy.isNull());
      EXPECT_TRUE(moved == v);
      Key name = moved.members()[0].first;
      Key taken = std::move(moved.members()[0].first);
      EXPECT_EQ(name, decoded);
      EXPECT_EQ(taken, decoded);
      EXPECT_EQ(std::string(taken), decoded);
    }
  }
}

// One of each kind a value can be, texts in place and on the heap.
std::vector<Value> everyKind() {
  return {Value(),
          Value::boolean(true),
          Value::number(7),
          Value::numberText("12345678901234567890.5"),
          Value::string("short"),
          Value::string("a string longer than the in-place limit"),
          Value::array(),
          Value::array({Value::string("x"), Value::string(textOf(40)), Value::array({Value::number(1)})}),
          Value::object(),
          Value::object({{textOf(20), Value::string("v")}, {"k", Value::object({{"deep", Value::boolean(false)}})}})};
}

TEST(JsonStorage, EveryKindCopiesAndMovesOntoEveryOther) {
  const std::vector<Value> kinds = everyKind();
  for (const Value& from : kinds) {
    for (const Value& onto : kinds) {
      SCOPED_TRACE(write(from) + " onto " + write(onto));
      Value copied = onto;
      copied = from;
      EXPECT_TRUE(copied == from);
      EXPECT_EQ(write(copied), write(from));

      Value source = from;
      Value moved = onto;
      moved = std::move(source);
      EXPECT_TRUE(moved == from);
      EXPECT_TRUE(source.isNull());

      Value constructed(std::move(moved));
      EXPECT_TRUE(constructed == from);
      EXPECT_TRUE(moved.isNull());
    }
  }
}

TEST(JsonStorage, ListsGrowAndChangeThroughTheirVectorCalls) {
  Value v = Value::array();
  Array& items = v.mutableItems();
  for (int i = 0; i < 100; ++i) items.push_back(Value::string(textOf(static_cast<size_t>(i))));
  // An element of the list itself, pushed while the list has to grow.
  while (items.size() < items.capacity()) items.push_back(Value::number(0));
  items.push_back(items[20]);
  EXPECT_EQ(items.back().asString(), textOf(20));
  items.erase(items.begin() + 1, items.end() - 1);
  items.insert(items.begin() + 1, Value::string("inserted"));
  items.emplace_back(Value::boolean(true));
  EXPECT_EQ(write(v), "[\"\",\"inserted\",\"" + textOf(20) + "\",true]");

  Value text = Value::string("not an object");
  text.mutableMembers().emplace_back("kept", Value());  // becomes one, as set makes it
  EXPECT_EQ(write(text), R"({"kept":null})");

  Value o = parse(R"({"b":1,"a":2,"b":3,"c":4})").value();
  std::sort(o.mutableMembers().begin(), o.mutableMembers().end(),
            [](const Member& x, const Member& y) { return x.first < y.first; });
  EXPECT_EQ(write(o, {.sortKeys = false}), R"({"a":2,"b":1,"b":3,"c":4})");
  EXPECT_EQ(erase_if(o.mutableMembers(), [](const Member& m) { return m.first == "b"; }), 2u);
  o.mutableMembers().insert(o.mutableMembers().begin(), Member{textOf(30), Value::number(5)});
  EXPECT_EQ(write(o, {.sortKeys = false}), "{\"" + textOf(30) + R"(":5,"a":2,"c":4})");
  o.mutableMembers().clear();
  EXPECT_EQ(write(o), "{}");
}

TEST(JsonStorage, DecodedTextsDoNotShareTheirBuffer) {
  // Long and short decoded texts in turn: each keeps its own contents.
  const std::string longText = textOf(50);
  auto parsed = parse("[\"" + longText + "\\t\",\"a\\tb\",\"\\u00e9" + longText + "\",\"\\\"\"]");
  ASSERT_TRUE(parsed.ok());
  const Array& items = parsed->items();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].asString(), longText + "\t");
  EXPECT_EQ(items[1].asString(), "a\tb");
  EXPECT_EQ(items[2].asString(), "\xC3\xA9" + longText);
  EXPECT_EQ(items[3].asString(), "\"");

  // A large text with many escapes, decoded whole.
  std::string raw, decoded;
  for (int i = 0; i < 20000; ++i) {
    raw += "line \\\"" + std::to_string(i) + "\\\"\\n";
    decoded += "line \"" + std::to_string(i) + "\"\n";
  }
  auto large = parse("\"" + raw + "\"");
  ASSERT_TRUE(large.ok());
  EXPECT_EQ(large->asString(), decoded);
}

// Every kind of piece a string literal is read in, each followed by a plain
// string (read as a view of the input), as values and as member names: no text
// takes another's contents.
TEST(JsonStorage, StringsAfterDecodedOnesReadTheirOwnText) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"a\\tb", "a\tb"},
      {"\\u00e9x", "\xC3\xA9x"},
      {"x\xE2\x80\xA8y", "x\xE2\x80\xA8y"},                  // U+2028 as it stands
      {"\xE2\x80\xA9\\n", "\xE2\x80\xA9\n"},                 // U+2029, then an escape
      {"a\xFF" + textOf(20), "a\xEF\xBF\xBD" + textOf(20)},  // an invalid byte
      {"\\ud800x", "\xEF\xBF\xBDx"},                         // half a surrogate pair
  };
  std::string array = "[", object = "{";
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string sep = i == 0 ? "" : ",";
    array += sep + "\"" + cases[i].first + "\",\"after\"";
    object += sep + "\"" + cases[i].first + "\":" + std::to_string(i) + ",\"after" + std::to_string(i) + "\":0";
  }
  auto items = parse(array + "]");
  auto members = parse(object + "}");
  ASSERT_TRUE(items.ok() && members.ok());
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].first);
    EXPECT_EQ(items->items()[2 * i].asString(), cases[i].second);
    EXPECT_EQ(items->items()[2 * i + 1].asString(), "after");
    EXPECT_EQ(members->members()[2 * i].first, cases[i].second);
    EXPECT_EQ(members->members()[2 * i + 1].first, "after" + std::to_string(i));
  }
}

TEST(JsonStorage, NamesCompareAndConvertLikeStrings) {
  const Key shortName("id"), longName(textOf(30));
  EXPECT_TRUE(shortName == "id");
  EXPECT_TRUE(std::string("id") == shortName);
  EXPECT_TRUE(shortName != longName);
  EXPECT_TRUE(longName < shortName);
  EXPECT_EQ(std::string_view(longName), textOf(30));
  EXPECT_EQ(fmt::format("{}", shortName), "id");
  Key assigned = longName;
  assigned = shortName;
  EXPECT_EQ(assigned, "id");
  assigned = Key(textOf(16));
  EXPECT_EQ(assigned.size(), 16u);
}

}  // namespace
}  // namespace vl::json
