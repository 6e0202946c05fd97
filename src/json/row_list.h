// A list of rows (objects and nulls) written with some of their members: of each
// row the members the list keeps (all of a row that keeps none), sorted by name,
// as the decoded row would be written. Which names the list keeps is chosen once
// every row is read, from how many rows have each. The rows are views of the
// body, read twice (the names, then the output), so a long list is never held
// decoded, nor its result held whole when it is indented.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "json/json.h"

namespace vl::json {

class RowList {
 public:
  // Whether the rows keep the member `name`, which `rows` of the list's `rowCount` rows have.
  using KeepName = std::function<bool(std::string_view name, size_t rows, size_t rowCount)>;

  // The list of a body that is valid JSON and an array of objects and nulls (JSON
  // null is a list without rows); none otherwise.
  static std::optional<RowList> read(std::string_view body, const KeepName& keep);

  // The list, compact.
  std::string compact() const;
  // The list indented as indentRawTo indents its compact text, with `prefix` after
  // every line end, handed to `sink` in large pieces.
  void writeIndented(std::string_view prefix, const TextSink& sink) const;

 private:
  // The list compact or indented, handed to `sink` in large pieces.
  void write(bool indent, std::string_view prefix, const TextSink& sink) const;

  std::vector<std::string_view> rows_;  // views of the body
  std::unordered_set<std::string> kept_;
};

// What --compact keeps: of a list's rows what `inList` keeps, of a single object
// the members `inObject` keeps.
struct CompactRules {
  RowList::KeepName inList;
  std::function<bool(std::string_view name)> inObject;
};

// --compact of a body: a list of rows as RowList writes it, an object with the
// members the rules keep as write() gives it, any other body as it came.
std::string compactFields(std::string_view body, const CompactRules& rules);

}  // namespace vl::json
