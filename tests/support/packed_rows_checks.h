// Checks that packed endpoint rows read back as the rows they were packed from:
// every text, number, switch and list of every group and leaf.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "cli/packed_rows.h"

namespace vl::test {

inline void expectSameFlag(const cli::FlagRow& source, const cli::FlagRow& read, const std::string& where) {
  SCOPED_TRACE(where + " --" + std::string(source.name));
  EXPECT_EQ(read.name, source.name);
  EXPECT_EQ(read.kind, source.kind);
  EXPECT_EQ(read.target, source.target);
  EXPECT_EQ(read.key, source.key);
  EXPECT_EQ(read.usage, source.usage);
  EXPECT_EQ(read.send, source.send);
  EXPECT_EQ(read.required, source.required);
  ASSERT_EQ(read.allowed.size(), source.allowed.size());
  for (size_t i = 0; i < source.allowed.size(); ++i) EXPECT_EQ(read.allowed[i], source.allowed[i]);
  EXPECT_EQ(read.defaultText, source.defaultText);
  EXPECT_EQ(read.defaultNumber, source.defaultNumber);
  EXPECT_EQ(read.zeroIsCurrentYear, source.zeroIsCurrentYear);
}

inline void expectSameLeaf(const cli::LeafRow& source, const cli::LeafRow& read) {
  const std::string where = std::string(source.group) + " " + std::string(source.name);
  SCOPED_TRACE(where);
  EXPECT_EQ(read.group, source.group);
  EXPECT_EQ(read.name, source.name);
  EXPECT_EQ(read.recipe, source.recipe);
  EXPECT_EQ(read.method, source.method);
  EXPECT_EQ(read.path, source.path);
  EXPECT_EQ(read.shortText, source.shortText);
  EXPECT_EQ(read.example, source.example);
  EXPECT_EQ(read.noErrorPathProbe, source.noErrorPathProbe);
  EXPECT_EQ(read.responsePath, source.responsePath);
  EXPECT_EQ(read.changesState, source.changesState);
  ASSERT_EQ(read.args.size(), source.args.size());
  for (size_t i = 0; i < source.args.size(); ++i) {
    EXPECT_EQ(read.args[i].name, source.args[i].name);
    EXPECT_EQ(read.args[i].fillsQuery, source.args[i].fillsQuery);
  }
  ASSERT_EQ(read.flags.size(), source.flags.size());
  for (size_t i = 0; i < source.flags.size(); ++i) expectSameFlag(source.flags[i], read.flags[i], where);
}

// `group` of `tables` against `source`, down through every sub-group.
inline void expectSameGroup(const cli::GroupRow& source, const cli::RowTables& tables, const cli::PackedGroup& group) {
  SCOPED_TRACE("group " + std::string(source.name));
  EXPECT_EQ(tables.text(group.name), source.name);
  EXPECT_EQ(tables.text(group.shortText), source.shortText);
  EXPECT_EQ(group.hidden, source.hidden);
  ASSERT_EQ(tables.leaves(group).size(), source.leaves.size());
  for (size_t i = 0; i < source.leaves.size(); ++i) {
    const cli::UnpackedLeaf read(tables, tables.leaves(group)[i]);
    expectSameLeaf(*source.leaves[i], read.row());
  }
  ASSERT_EQ(tables.subGroups(group).size(), source.subGroups.size());
  for (size_t i = 0; i < source.subGroups.size(); ++i) {
    expectSameGroup(*source.subGroups[i], tables, tables.subGroups(group)[i]);
  }
}

}  // namespace vl::test
