/*
 * Tests Text and Annotations. Text either borrows static text, keeping the same pointer in every
 * copy, or owns text built at run time, which every copy must hold for itself. Annotations is a
 * map kept in key order with one value per key.
 */
#include "cmdline/text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cmdline/command.h"

namespace vl::cmdline {
namespace {

constexpr char kLiteral[] = "a literal that every copy points at";

TEST(Text, StaticTextsAreBorrowedByEveryCopy) {
  const std::string_view row = kLiteral;
  for (const Text& text : {Text(kLiteral), Text::borrow(row)}) {
    Text copied = text;
    Text assigned;
    assigned = text;
    Text moved = std::move(copied);
    for (const Text* t : {&text, static_cast<const Text*>(&assigned), static_cast<const Text*>(&moved)}) {
      // This compares pointers, not contents: copies, assignments and moves all point at the
      // literal itself.
      EXPECT_EQ(t->data(), kLiteral);
    }
  }
}

// A built text lives in the Text itself: every copy or move must hold its own,
// also when the text is short enough to sit inside the string object.
TEST(Text, BuiltTextsSurviveCopiesAndMovesOfTheirOwner) {
  // The short string and the 64-character one cover text stored inside the string object and text
  // stored apart from it.
  for (const std::string& built : {std::string("short"), std::string(64, 'x')}) {
    SCOPED_TRACE(built);
    auto original = std::make_unique<Text>(built);
    Text copied = *original;
    Text assigned("to be replaced");
    assigned = *original;
    Text movedFrom = *original;
    Text moved = std::move(movedFrom);
    Text moveAssigned;
    moveAssigned = std::move(moved);
    std::vector<Text> grown;  // reallocation moves every element
    for (int i = 0; i < 20; ++i) grown.push_back(*original);
    // Destroying the original before the checks makes any copy still pointing into it fail.
    original.reset();
    for (const Text* t : {&copied, &assigned, &moveAssigned, &grown.front(), &grown.back()}) EXPECT_EQ(*t, built);
  }
}

TEST(Annotations, KeepKeysInOrderAndOneValuePerKey) {
  Annotations annotations;
  annotations["mcp:read-only"] = "true";
  annotations["il:path"] = std::string("/v2/agent/{agentId}");
  annotations["il:endpoint"] = "agent.get";
  annotations["zz:last"] = "1";
  annotations["il:method"] = "GET";
  // Assigning to an existing key replaces its value instead of adding a second entry.
  annotations["il:endpoint"] = "agent.update";
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& [key, value] : annotations) entries.emplace_back(key, value);
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{{"il:endpoint", "agent.update"},
                                                                       {"il:method", "GET"},
                                                                       {"il:path", "/v2/agent/{agentId}"},
                                                                       {"mcp:read-only", "true"},
                                                                       {"zz:last", "1"}}));
  ASSERT_NE(annotations.find("il:path"), annotations.end());
  EXPECT_EQ(annotations.find("il:path")->second, "/v2/agent/{agentId}");
  // Lookup needs the exact key; a shorter or longer key is not found.
  EXPECT_EQ(annotations.find("il:pat"), annotations.end());
  EXPECT_EQ(annotations.find("zz:lasts"), annotations.end());
}

}  // namespace
}  // namespace vl::cmdline
