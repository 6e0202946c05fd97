// The fixed tables of sync: how it reads a page's envelope, where a synced object
// keeps its identifier, and which resources fail the whole run.
#pragma once

#include <array>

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
inline constexpr cli::NameSet<78> syncEnvelopeMetaKeys{{
    "data",
    "results",
    "items",
    "Data",
    "Results",
    "Items",
    "next_cursor",
    "nextCursor",
    "NextCursor",
    "next_token",
    "nextToken",
    "NextToken",
    "next_page_token",
    "nextPageToken",
    "NextPageToken",
    "page_token",
    "pageToken",
    "PageToken",
    "end_cursor",
    "endCursor",
    "EndCursor",
    "start_cursor",
    "startCursor",
    "StartCursor",
    "cursor",
    "Cursor",
    "after",
    "After",
    "before",
    "Before",
    "has_more",
    "hasMore",
    "HasMore",
    "has_next",
    "hasNext",
    "HasNext",
    "next_page",
    "nextPage",
    "NextPage",
    "previous_page",
    "previousPage",
    "PreviousPage",
    "page",
    "Page",
    "page_size",
    "pageSize",
    "PageSize",
    "per_page",
    "perPage",
    "PerPage",
    "total",
    "Total",
    "count",
    "Count",
    "size",
    "Size",
    "total_count",
    "totalCount",
    "TotalCount",
    "success",
    "status",
    "message",
    "error",
    "errors",
    "warnings",
    "Warnings",
    "ok",
    "Ok",
    "links",
    "meta",
    "pagination",
    "response_metadata",
    "paging",
    "next",
    "prev",
    "previous",
    "first",
    "last",
}};

// Resources whose failure fails the whole run: none.
inline constexpr cli::NameSet<0> criticalSyncResources{{}};

}  // namespace vl::commands::sync
