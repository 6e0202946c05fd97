/*
 * Holds the table that joins each read path to its own resource type and to the type sync stores
 * the same objects under, and answers lookups on it. mirrorReadOf finds the sync type by exact
 * path match. For a typed table keyed by a parent column, it takes the parent id from the path
 * value whose placeholder names that column.
 */
#include "cli/mirror_read.h"

#include <algorithm>
#include <array>

#include "store/typed_tables.h"
#include "text/case.h"

namespace vl::cli {

namespace {

constexpr std::array<syncedRead, 11> kSyncedReads = {{
    {"/v2/workspaces", "workspaces", "workspaces"},
    {"/v2/agent/{agentId}", "agent", "agents"},
    {"/v2/workspace/{workspaceId}/agents", "agents", "agents"},
    {"/v2/workspace/{workspaceId}/channels", "channels", "channels"},
    {"/v2/workspace/{workspaceId}/chats", "chats", "chats"},
    {"/v2/custom-field/workspace/{workspaceId}", "custom-field", "custom_field"},
    {"/v2/workspace/{workspaceId}/interactions", "interactions", "interactions"},
    {"/v2/workspace/{workspaceId}/search", "search", "workspace_search"},
    {"/v2/agent/{agentId}/search", "search", "agent_search"},
    {"/v2/chat/{chatId}/messages", "messages", "chat_messages"},
    {"/v2/agent/{agentId}/intentions", "intentions", "intentions"},
}};

// Whether a camelCase placeholder ("workspaceId") names a snake_case column ("workspace_id").
bool namesColumn(std::string_view placeholder, std::string_view column) {
  // Hyphens of the kebab form become underscores, so "workspaceId" is compared as "workspace_id".
  std::string name = text::camelToKebab(placeholder);
  std::replace(name.begin(), name.end(), '-', '_');
  return name == column;
}

}  // namespace

std::span<const syncedRead> syncedReads() { return kSyncedReads; }

bool holdSameObjects(std::string_view a, std::string_view b) {
  return std::any_of(kSyncedReads.begin(), kSyncedReads.end(), [&](const syncedRead& r) {
    // Rows whose read and sync types are equal are excluded, so a type is never reported as
    // holding the same objects as itself; the pair matches in either order.
    return r.readType != r.syncType && ((r.readType == a && r.syncType == b) || (r.readType == b && r.syncType == a));
  });
}

mirrorRead mirrorReadOf(std::string_view resourceType, std::string_view pathTemplate,
                        const std::map<std::string, std::string>& pathValues) {
  mirrorRead m{.resourceType = std::string(resourceType)};
  for (const syncedRead& r : kSyncedReads) {
    // A path absent from the table leaves syncType empty.
    if (r.pathTemplate == pathTemplate) m.syncType = r.syncType;
  }
  const store::TypedTable* table = store::findTypedTable(resourceType);
  // A type without a typed table or parent column gets no parent.
  if (!table || table->parentColumn.empty()) return m;
  for (const auto& [placeholder, value] : pathValues) {
    // Empty values and placeholders that name other columns are skipped.
    if (value.empty() || !namesColumn(placeholder, table->parentColumn)) continue;
    m.parentColumn = table->parentColumn;
    m.parentID = value;
  }
  return m;
}

}  // namespace vl::cli
