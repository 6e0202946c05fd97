#include "cli/compact_list.h"

#include "cli/compact_keys.h"

namespace vl::cli {
namespace {

// How many of the n rows a member must appear in to be kept.
size_t compactThreshold(size_t n) {
  if (n >= 2 && n <= 4) return n - 1;
  return (4 * n + 4) / 5;
}

bool keepsName(std::string_view name, size_t rows, size_t rowCount) {
  const bool frequent = rows >= compactThreshold(rowCount) && !compactListDropKeys.contains(name);
  return frequent || compactKeepKeys.contains(name);
}

}  // namespace

const json::CompactRules& compactRules() {
  static const json::CompactRules rules{
      .inList = keepsName,
      .inObject = [](std::string_view name) { return !compactObjectDropKeys.contains(name); },
  };
  return rules;
}

std::optional<CompactList> readCompactList(std::string_view body) { return CompactList::read(body, keepsName); }

}  // namespace vl::cli
