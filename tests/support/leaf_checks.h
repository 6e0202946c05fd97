// What every generated leaf shows of its row, whichever tree it belongs to: use
// line, example, texts, annotations, and its flags with their order, types and texts.
// The method expected is the one its name's verb says, apart from how the builder
// derives it.
#pragma once

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/endpoint.h"
#include "cmdline/command.h"
#include "support/annotations.h"
#include "support/row_naming.h"

namespace vl::test {

// The method that a leaf's name says: its verb, the first word.
inline std::string_view methodOfVerb(std::string_view name) {
  if (name.starts_with("get")) return "GET";
  if (name.starts_with("create")) return "POST";
  if (name.starts_with("update")) return "PUT";
  if (name.starts_with("delete")) return "DELETE";
  return "";
}

inline void expectLeafBuiltFromRow(const cmdline::Command& leaf, const cli::LeafRow& row) {
  using cli::FlagKind;
  using cli::FlagTarget;
  using cli::Recipe;
  const std::string_view method = methodOfVerb(row.name);
  // A leaf that sends a body is named create... or update..., so that its method follows.
  EXPECT_FALSE(cli::methodOf(row).empty()) << row.name;
  // The use line names the query argument, then each placeholder of the path
  // that no flag fills.
  std::vector<std::string> args = placeholdersOf(row.path);
  for (const cli::FlagRow& flag : row.flags) {
    if (flag.target == FlagTarget::path) std::erase(args, std::string(flag.key));
  }
  if (!row.queryArg.empty()) args.insert(args.begin(), std::string(row.queryArg));
  std::string use(row.name), ids;
  for (const std::string& arg : args) {
    use += fmt::format(" <{}>", arg);
    ids += " 550e8400-e29b-41d4-a716-446655440000";
  }
  EXPECT_EQ(leaf.use, use);
  // The example runs the leaf where it stands, with flags it has.
  const std::string exampleFlags = row.exampleFlags.empty() ? "" : " " + std::string(row.exampleFlags);
  EXPECT_EQ(leaf.example, "  " + leaf.commandPath() + ids + exampleFlags);
  std::istringstream words(exampleFlags);
  for (std::string word; words >> word;) {
    if (!word.starts_with("--")) continue;
    EXPECT_NE(leaf.localFlags().lookup(word.substr(2)), nullptr) << leaf.example;
  }
  EXPECT_EQ(leaf.shortText, row.shortText);
  EXPECT_TRUE(leaf.longText.empty());
  EXPECT_FALSE(leaf.hidden);

  std::map<std::string, std::string> annotations = {
      {"il:endpoint", fmt::format("{}.{}", leaf.parent()->name(), row.name)},
      {"il:method", std::string(method)},
      {"il:path", std::string(row.path)}};
  if (method == "GET" && !row.changesState) annotations["mcp:read-only"] = "true";
  if (row.noErrorPathProbe) annotations["il:no-error-path-probe"] = "true";
  EXPECT_EQ(annotationMap(leaf), annotations);

  // The row's flags in order, then the recipe's own.
  std::vector<std::string> expected;
  for (const cli::FlagRow& flag : row.flags) expected.emplace_back(flagNameOf(flag, row));
  if (row.recipe == Recipe::bodyJSON) expected.emplace_back("body-json");
  if (method == "POST" || method == "PUT") expected.emplace_back("stdin");
  if (row.recipe == Recipe::paginatedGet) expected.emplace_back("all");
  std::vector<std::string> defined;
  for (const auto& flag : leaf.localFlags().all()) defined.emplace_back(flag->name());
  EXPECT_EQ(defined, expected);
  EXPECT_TRUE(leaf.persistentFlags().empty());

  const std::string help = leaf.helpText();
  EXPECT_NE(help.find(fmt::format("Examples:\n{}\n", leaf.example)), std::string::npos) << help;
  for (const cli::FlagRow& flag : row.flags) {
    const std::string name = flagNameOf(flag, row);
    const cmdline::Flag* built = leaf.localFlags().lookup(name);
    ASSERT_NE(built, nullptr) << name;
    EXPECT_EQ(built->usage(), cli::flagUsage(flag));
    EXPECT_NE(help.find(cli::flagUsage(flag)), std::string::npos) << name;
    const std::string_view type = flag.kind == FlagKind::integer   ? "int"
                                  : flag.kind == FlagKind::boolean ? "bool"
                                                                   : "string";
    EXPECT_EQ(built->typeName(), type) << name;
    EXPECT_FALSE(built->required()) << name;  // checked by the run, not the framework
  }
}

}  // namespace vl::test
