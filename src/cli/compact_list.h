// --compact on a list of objects: every row keeps the members that most rows have
// and the key names, sorted by name, as the decoded row would be written. The rows
// are views of the body, read twice (the names to keep, then the output), so a
// long list is never held decoded, nor its result held whole when it is indented.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace vl::cli {

// A list that --compact shapes: its rows and the names of their members, counted.
class CompactList {
 public:
  // The list of text that json::valid accepts, when it is an array of objects and
  // nulls (JSON null is a list without rows); none otherwise. Other text gives a
  // list of some rows or none, read within it.
  static std::optional<CompactList> read(std::string_view valid);

  CompactList(CompactList&&) noexcept;
  ~CompactList();

  struct Names;

 private:
  CompactList();
  friend std::string compactListFields(CompactList& list);
  friend void writeCompactListIndented(CompactList& list, std::string_view prefix, const json::TextSink& sink);

  std::vector<std::string_view> rows_;  // views of the body
  std::unique_ptr<Names> names_;
};

// The list, compact.
std::string compactListFields(CompactList& list);

// The list indented as json::indentRawTo indents its compact text, with `prefix`
// after every line end, handed to `sink` in large pieces.
void writeCompactListIndented(CompactList& list, std::string_view prefix, const json::TextSink& sink);

}  // namespace vl::cli
