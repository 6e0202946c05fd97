// Where a single synced object lands: the typed upsert of its type, else a generic
// row under the store's identifier or the type's own name.
#include <gtest/gtest.h>

#include "commands/sync/sync_fixture.h"
#include "commands/sync/sync_items.h"

namespace vl::commands::sync {
namespace {

struct SingleObjectCase {
  std::string resource;
  std::string body;
  std::string genericRow;  // resource_type/id of the one generic row; empty: none
  std::string typedTable;  // the typed table that got a row; empty: none
  std::string error;       // empty: success
};

void PrintTo(const SingleObjectCase& c, std::ostream* os) { *os << c.resource << " " << c.body; }

class UpsertSingleObject : public testing::SyncFixture, public ::testing::WithParamInterface<SingleObjectCase> {};

TEST_P(UpsertSingleObject, LandsInTheRightRows) {
  const SingleObjectCase& c = GetParam();
  Error err = upsertSingleObject(*store_, c.resource, c.body);
  EXPECT_EQ(err.message(), c.error);
  std::vector<std::string> generic = column("SELECT resource_type || '/' || id FROM resources");
  EXPECT_EQ(generic, c.genericRow.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.genericRow});
  if (!c.typedTable.empty()) {
    EXPECT_EQ(column("SELECT id FROM \"" + c.typedTable + "\"").size(), 1u);
  }
  EXPECT_EQ(column("SELECT data FROM custom_field").size(), c.typedTable == "custom_field" ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Dispatch, UpsertSingleObject,
    ::testing::Values(
        SingleObjectCase{"workspaces", R"({"id":"w1","name":"W"})", "workspaces/w1", "workspaces", ""},
        SingleObjectCase{"workspaces", R"({"name":"only-name"})", "workspaces/only-name", "workspaces", ""},
        SingleObjectCase{"workspaces", R"({"x":1})", "", "", "missing id for workspaces"},
        SingleObjectCase{"workspaces", "", "workspaces/workspaces", "", ""},
        SingleObjectCase{"custom-field", R"({"id":"cf","name":"N"})", "custom-field/cf", "custom_field", ""},
        // Sync's own name for custom fields has no typed upsert.
        SingleObjectCase{"custom_field", R"({"id":"f1"})", "custom_field/f1", "", ""},
        SingleObjectCase{"contact", R"({"contact_id":"c9"})", "contact/c9", "", ""},
        SingleObjectCase{"contact", R"({"contactId":"c9"})", "contact/contact", "", ""},
        SingleObjectCase{"contact", R"("just text")", "contact/contact", "", ""}));

TEST(DiscriminatorRegistry, RoutesNoResource) { EXPECT_TRUE(discriminatorRegistry().empty()); }

}  // namespace
}  // namespace vl::commands::sync
