// The fixed tables of sync: how it reads a page's envelope, where a synced object
// keeps its identifier, and which resources fail the whole run.
#pragma once

#include <array>

#include "cli/envelope_keys.h"
#include "cli/name_tables.h"

namespace vl::commands::sync {

// The member that holds a synced object's identifier, tried before the general names.
inline constexpr std::array<cli::NamePair, 10> syncIDFieldByResource = {{
    {"agent_search", "id"},
    {"agents", "id"},
    {"channels", "id"},
    {"chat_messages", "id"},
    {"chats", "id"},
    {"custom_field", "id"},
    {"intentions", "id"},
    {"interactions", "id"},
    {"workspace_search", "id"},
    {"workspaces", "id"},
}};

// Members never taken as a page's item list.
inline constexpr cli::NameSet<4> syncArraySiblingExclusions{{"errors", "Errors", "warnings", "Warnings"}};

// Members that count as envelope metadata when deciding whether an answer is an empty page.
inline constexpr auto syncEnvelopeMetaKeys = cli::commonEnvelopeKeys.with({
    "NextCursor",  "next_token",   "nextToken",    "NextToken", "NextPageToken", "PageToken", "EndCursor",
    "StartCursor", "Cursor",       "After",        "Before",    "HasMore",       "HasNext",   "nextPage",
    "NextPage",    "previousPage", "PreviousPage", "Page",      "pageSize",      "PageSize",  "perPage",
    "PerPage",     "Total",        "Count",        "Size",      "TotalCount",    "ok",        "Ok",
});

// Resources whose failure fails the whole run: none.
inline constexpr cli::NameSet<0> criticalSyncResources{{}};

}  // namespace vl::commands::sync
