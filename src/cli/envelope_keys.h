// The members of an API answer that page, count and report status around its
// items rather than carry data. The write-through and sync each know a few more
// than the other; what both know is written once, here.
#pragma once

#include "cli/name_tables.h"

namespace vl::cli {

inline constexpr NameSet<50> commonEnvelopeKeys{{
    "results",
    "data",
    "items",
    "Results",
    "Data",
    "Items",
    "next_cursor",
    "nextCursor",
    "next_page_token",
    "nextPageToken",
    "page_token",
    "pageToken",
    "end_cursor",
    "endCursor",
    "start_cursor",
    "startCursor",
    "cursor",
    "after",
    "before",
    "has_more",
    "hasMore",
    "has_next",
    "hasNext",
    "next_page",
    "previous_page",
    "page",
    "page_size",
    "per_page",
    "total",
    "count",
    "size",
    "total_count",
    "totalCount",
    "success",
    "status",
    "message",
    "error",
    "errors",
    "warnings",
    "Warnings",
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

// The envelope as the write-through knows it.
inline constexpr auto writeThroughEnvelopeKeys = commonEnvelopeKeys.with(
    {"records", "nodes", "entries", "features", "Records", "Nodes", "Entries", "Features", "Errors"});

}  // namespace vl::cli
