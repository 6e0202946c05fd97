#include "cli/compact_list.h"

#include "cli/sync_support.h"

namespace vl::cli {
namespace {

constexpr NameSet<35> compactKeepKeys{{
    "id",   "name",     "title",      "identifier", "code",      "slug",      "key",    "status",  "state",
    "type", "kind",     "priority",   "url",        "email",     "price",     "amount", "cost",    "fare",
    "rate", "currency", "rating",     "score",      "count",     "language",  "locale", "country", "region",
    "city", "domain",   "created_at", "updated_at", "createdAt", "updatedAt", "date",   "version",
}};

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

std::optional<CompactList> readCompactList(std::string_view body) { return CompactList::read(body, keepsName); }

}  // namespace vl::cli
