// One successful list answer of the service turned into what the sync page loops
// need: the items, the next cursor and whether more pages follow.
//
// The service answers in many shapes (a bare array, items under one of many keys,
// inside a data or result wrapper or an _embedded object; cursors in links, in
// cursor fields, in metadata objects or in a next-page URL). Every function here is
// pure and never fails: a body that matches no rule has no items and no next page.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/raw.h"

namespace vl::commands::sync {

struct pageItems {
  std::vector<std::string_view> items;  // raw JSON, views into the body
  std::string nextCursor;
  bool hasMore = false;
};

// `cursorParam` is the query parameter a next-page URL carries the cursor in.
pageItems extractPageItems(std::string_view body, std::string_view cursorParam);

// The next cursor and has-more of one decoded object.
std::pair<std::string, bool> extractPaginationFromEnvelope(const json::rawObject& object, std::string_view cursorParam);

// (has-more, found): a has-more member of the body or of its data/result wrapper.
std::pair<bool, bool> pageExplicitHasMore(std::string_view body);

// The client's answer to a request it did not send.
bool isDryRunResponse(std::string_view body);

// Whether an answer without items says that there are no rows (rather than being
// one object to store).
bool isEmptyPageResponse(std::string_view body);

// The cursor a next-page URL carries: the first non-empty of `cursorParam`,
// page[cursor], cursor and after in its query; empty when none or unparsable.
std::string cursorFromNextURL(std::string_view url, std::string_view cursorParam);

}  // namespace vl::commands::sync
