// --compact on a list of objects: every row keeps the members that most rows have
// and the key names, sorted by name, as the decoded row would be written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"
#include "json/row_list.h"

namespace vl::cli {

using CompactList = json::RowList;

// The list --compact shapes in a body that is valid JSON and an array of objects
// and nulls (JSON null is a list without rows); none otherwise.
std::optional<CompactList> readCompactList(std::string_view body);

// The list, compact.
inline std::string compactListFields(const CompactList& list) { return list.compact(); }

// The list indented as json::indentRawTo indents its compact text, with `prefix`
// after every line end, handed to `sink` in large pieces.
inline void writeCompactListIndented(const CompactList& list, std::string_view prefix, const json::TextSink& sink) {
  list.writeIndented(prefix, sink);
}

}  // namespace vl::cli
