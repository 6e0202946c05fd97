// --compact on a list of objects: every row keeps the members that most rows have
// and the key names, sorted by name, as the decoded row would be written; on a
// single object: all but its long texts.
#pragma once

#include <optional>
#include <string_view>

#include "json/raw.h"

namespace vl::cli {

using CompactList = json::RowList;

// What --compact keeps.
const json::CompactRules& compactRules();

// The list --compact shapes in a body that is valid JSON and an array of objects
// and nulls (JSON null is a list without rows); none otherwise.
std::optional<CompactList> readCompactList(std::string_view body);

}  // namespace vl::cli
