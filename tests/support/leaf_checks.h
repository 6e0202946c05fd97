// What every generated leaf shows of its row, whichever tree it belongs to: use
// line, example, texts, annotations, and its flags with their order, types and texts.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "cli/endpoint.h"
#include "cmdline/command.h"
#include "support/annotations.h"
#include "support/row_naming.h"

namespace vl::test {

inline void expectLeafBuiltFromRow(const cmdline::Command& leaf, const cli::LeafRow& row) {
  using cli::FlagKind;
  using cli::FlagTarget;
  using cli::Recipe;
  // The use line names every argument; the path's placeholders are those filled
  // neither by a query argument nor by a flag.
  std::string use(row.name), ids;
  std::vector<std::string> pathArgs;
  for (const cli::ArgRow& arg : row.args) {
    use += fmt::format(" <{}>", arg.name);
    ids += " 550e8400-e29b-41d4-a716-446655440000";
    if (!arg.fillsQuery) pathArgs.emplace_back(arg.name);
  }
  std::vector<std::string> unfilled = placeholdersOf(row.path);
  for (const cli::FlagRow& flag : row.flags) {
    if (flag.target == FlagTarget::path) std::erase(unfilled, std::string(flag.key));
  }
  EXPECT_EQ(leaf.use, use);
  EXPECT_EQ(pathArgs, unfilled);
  const std::string examplePrefix = "  " + leaf.commandPath() + ids;
  EXPECT_TRUE(leaf.example.starts_with(examplePrefix)) << leaf.example;
  const std::string_view exampleRest = leaf.example.substr(std::min(examplePrefix.size(), leaf.example.size()));
  EXPECT_TRUE(exampleRest.empty() || exampleRest.starts_with(" --")) << leaf.example;
  EXPECT_EQ(leaf.shortText, row.shortText);
  EXPECT_TRUE(leaf.longText.empty());
  EXPECT_FALSE(leaf.hidden);

  std::map<std::string, std::string> annotations = {{"il:endpoint", fmt::format("{}.{}", row.group, row.name)},
                                                    {"il:method", std::string(row.method)},
                                                    {"il:path", std::string(row.path)}};
  if (row.method == "GET" && !row.changesState) annotations["mcp:read-only"] = "true";
  if (row.noErrorPathProbe) annotations["il:no-error-path-probe"] = "true";
  EXPECT_EQ(annotationMap(leaf), annotations);

  // The row's flags in order, then the recipe's own.
  std::vector<std::string> expected;
  for (const cli::FlagRow& flag : row.flags) expected.emplace_back(flag.name);
  if (row.recipe == Recipe::bodyJSON) expected.emplace_back("body-json");
  if (row.method == "POST" || row.method == "PUT") expected.emplace_back("stdin");
  if (row.recipe == Recipe::paginatedGet) expected.emplace_back("all");
  std::vector<std::string> defined;
  for (const auto& flag : leaf.localFlags().all()) defined.emplace_back(flag->name());
  EXPECT_EQ(defined, expected);
  EXPECT_TRUE(leaf.persistentFlags().empty());

  const std::string help = leaf.helpText();
  EXPECT_NE(help.find(row.example), std::string::npos);
  for (const cli::FlagRow& flag : row.flags) {
    const cmdline::Flag* built = leaf.localFlags().lookup(flag.name);
    ASSERT_NE(built, nullptr) << flag.name;
    EXPECT_EQ(built->usage(), cli::flagUsage(flag));
    EXPECT_NE(help.find(cli::flagUsage(flag)), std::string::npos) << flag.name;
    const std::string_view type = flag.kind == FlagKind::integer   ? "int"
                                  : flag.kind == FlagKind::boolean ? "bool"
                                                                   : "string";
    EXPECT_EQ(built->typeName(), type) << flag.name;
    EXPECT_FALSE(built->required()) << flag.name;  // checked by the run, not the framework
  }
}

}  // namespace vl::test
