// The table of `profile list`.
#include "commands/account/profile.h"

#include <gtest/gtest.h>

#include "commands/account/account_fixture.h"

namespace vl::commands::account {
namespace {

// printTable pads each column to its widest cell plus two spaces. "longer-name" is 11 characters,
// so the NAME column is 13 wide. The last column is not padded, and a short row simply ends early.
// In JSON mode it returns an error and writes nothing.
TEST_F(AccountTest, PrintTableAlignsColumnsAndRefusesJSON) {
  ASSERT_TRUE(
      printTable(*probe_, flags_, {"NAME", "FIELDS", "DESCRIPTION"}, {{"a", "3", "first"}, {"longer-name", "12"}})
          .ok());
  EXPECT_EQ(out_.str(),
            "NAME         FIELDS  DESCRIPTION\n"
            "a            3       first\n"
            "longer-name  12\n");
  flags_.asJSON = true;
  out_.str("");
  Error err = printTable(*probe_, flags_, {"NAME"}, {});
  EXPECT_EQ(err.message(), "use printJSON for JSON output");
  EXPECT_EQ(out_.str(), "");
}

}  // namespace
}  // namespace vl::commands::account
