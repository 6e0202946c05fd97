// Every group of the program's endpoint rows packs and reads back as its rows:
// what the program builds its commands from is what the families wrote.
#include <gtest/gtest.h>

#include <span>

#include "cli/packed_rows.h"
#include "commands/agent/agent.h"
#include "commands/resources/resources.h"
#include "support/packed_rows_checks.h"

namespace vl::cli {
namespace {

TEST(ProgramRows, EveryGroupReadsBackAsItsRows) {
  for (std::span<const GroupRow* const> groups : {agentGroupRows(), resourceGroupRows()}) {
    for (const GroupRow* group : groups) {
      const PackedVectors packed = packing::pack(*group);
      const RowTables tables(packed);
      test::expectSameGroup(*group, tables, tables.top());
    }
  }
}

// The groups that `chat <chatId>` and `interaction <id>` mount, as the program packed them.
TEST(ProgramRows, MountedGroupsAreThePromotedCommandsRows) {
  const struct {
    RowTables tables;
    std::span<const GroupRow* const> rows;
  } cases[] = {{chatMountedRows(), chatGroupRows()}, {interactionMountedRows(), interactionGroupRows()}};
  for (const auto& [tables, rows] : cases) {
    const std::span<const PackedGroup> mounted = tables.list(tables.top().subGroups);
    ASSERT_EQ(mounted.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) test::expectSameGroup(*rows[i], tables, mounted[i]);
  }
}

}  // namespace
}  // namespace vl::cli
