/*
 * Spot-checks the sync lookup tables: names the envelope-meta, array-sibling-exclusion and
 * critical-resource sets hold or lack, the per-resource ID field with nullopt for unlisted
 * resources, and no adjacent repeats in syncEnvelopeMetaKeys.
 */
#include "commands/sync/sync_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vl::commands::sync {
namespace {

TEST(SyncTables, Lookups) {
  EXPECT_TRUE(syncEnvelopeMetaKeys.contains("NextCursor"));
  EXPECT_FALSE(syncEnvelopeMetaKeys.contains("Errors"));
  EXPECT_TRUE(syncArraySiblingExclusions.contains("Warnings"));
  EXPECT_FALSE(criticalSyncResources.contains("agents"));
  EXPECT_EQ(cli::lookupName(syncIDFieldByResource, "chat_messages"), "id");
  EXPECT_EQ(cli::lookupName(syncIDFieldByResource, "contacts"), std::nullopt);
  std::vector<std::string_view> names(syncEnvelopeMetaKeys.begin(), syncEnvelopeMetaKeys.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "duplicate name";
}

}  // namespace
}  // namespace vl::commands::sync
