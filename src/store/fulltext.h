// The full-text index of the generic rows: row identities, the strings worth
// indexing, and the reduction of a user's search text to a safe FTS5 query.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/json.h"

namespace vl::store {

// FNV-1a 64 over type, a zero byte and the storage id, top bit cleared.
int64_t ftsRowID(std::string_view resourceType, std::string_view storageID);

// The object's indexable strings joined by blanks; empty when `raw` does not decode.
std::string searchableResourceContent(std::string_view raw);
// The same for a value already decoded.
std::string searchableResourceContent(const json::Value& value);

bool shouldIndexSearchString(std::string_view key, std::string_view text);
bool isIdentifierKey(std::string_view key);
bool IsUUID(std::string_view text);

// Every word of `text` as a quoted phrase, joined by blanks; empty when it holds no word.
std::string ftsMatchQuery(std::string_view text);

}  // namespace vl::store
