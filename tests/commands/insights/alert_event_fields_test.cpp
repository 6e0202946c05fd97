/*
 * Checks the table from event names to webhook field names: a listed name gives its field, and a
 * different letter case gives none.
 */
#include "commands/insights/alert_event_fields.h"

#include <gtest/gtest.h>

namespace vl::commands::insights {
namespace {

TEST(AlertEventFields, Lookups) {
  EXPECT_EQ(cli::lookupName(alertEventFields, "lack_knowledge"), "onLackKnowLedge");
  EXPECT_EQ(cli::lookupName(alertEventFields, "Transfer"), std::nullopt);
}

}  // namespace
}  // namespace vl::commands::insights
