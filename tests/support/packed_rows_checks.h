// Checks that packed endpoint rows hold the rows they were packed from, and that
// a leaf reads back as its row: every field of every group, leaf, flag and
// argument, walked through the row types' fields().
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "cli/packed_rows.h"

namespace vl::test {

// One row in its written form against the same row packed (or read back),
// field by field; `where` names the field in a failure.
class RowComparer {
 public:
  explicit RowComparer(const cli::RowTables& tables) : tables_(tables) {}

  void same(std::string_view written, cli::PackedText packed) { EXPECT_EQ(tables_.text(packed), written); }
  void same(std::string_view written, std::string_view read) { EXPECT_EQ(read, written); }

  template <typename T>
    requires std::is_scalar_v<T>
  void same(T written, T other) {
    EXPECT_EQ(other, written);
  }

  template <typename Written, typename Packed>
  void same(std::span<Written> written, cli::PackedList<Packed> packed) {
    sameEntries(written, tables_.list(packed));
  }
  template <typename Written, typename Read>
  void same(std::span<Written> written, std::span<Read> read) {
    sameEntries(written, read);
  }

  template <typename Written, typename Other>
    requires requires(const Written& w) { Written::fields(w); }
  void same(const Written& written, const Other& other) {
    int field = 0;
    cli::packing::eachFieldPair(written, other, [&](const auto& w, const auto& o) {
      SCOPED_TRACE("field " + std::to_string(field++) + nameOf(written));
      same(w, o);
    });
  }

 private:
  template <typename Written, typename Other>
  void sameEntries(std::span<Written> written, std::span<Other> other) {
    ASSERT_EQ(other.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
      SCOPED_TRACE("entry " + std::to_string(i));
      same(cli::packing::entryOf(written[i]), cli::packing::entryOf(other[i]));
    }
  }

  template <typename Row>
  static std::string nameOf(const Row& row) {
    if constexpr (requires { row.name; }) {
      return std::string(" of ") + std::string(row.name);
    } else {
      return "";
    }
  }

  const cli::RowTables& tables_;
};

// Each leaf below `group` read back against its row.
inline void expectLeavesReadBack(const cli::GroupRow& source, const cli::RowTables& tables,
                                 const cli::PackedGroup& group) {
  SCOPED_TRACE("group " + std::string(source.name));
  const std::span<const cli::PackedLeaf> leaves = tables.list(group.leaves);
  ASSERT_EQ(leaves.size(), source.leaves.size());
  for (size_t i = 0; i < leaves.size(); ++i) {
    const cli::UnpackedLeaf read(tables, leaves[i]);
    RowComparer(tables).same(*source.leaves[i], read.row());
  }
  const std::span<const cli::PackedGroup> subGroups = tables.list(group.subGroups);
  ASSERT_EQ(subGroups.size(), source.subGroups.size());
  for (size_t i = 0; i < subGroups.size(); ++i) expectLeavesReadBack(*source.subGroups[i], tables, subGroups[i]);
}

// `group` of `tables` against `source` with everything below it, packed and read back.
inline void expectSameGroup(const cli::GroupRow& source, const cli::RowTables& tables, const cli::PackedGroup& group) {
  RowComparer(tables).same(source, group);
  expectLeavesReadBack(source, tables, group);
}

}  // namespace vl::test
