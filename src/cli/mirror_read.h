// Where the objects of a read command stand in the mirror. A live read writes
// them under the command's own resource type; `sync` keeps the same objects under
// the names of its own tables. The table here joins the two, so that a local read
// finds what either of them stored.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

namespace vl::cli {

// The type under which the read at `pathTemplate` writes its objects through, and
// the one under which `sync` keeps them.
struct syncedRead {
  std::string_view pathTemplate;
  std::string_view readType;
  std::string_view syncType;
};

// Every read command whose objects `sync` also fetches.
std::span<const syncedRead> syncedReads();

// Whether rows of the two different types are copies of the same objects: a
// read's own type and the one sync keeps its objects under.
bool holdSameObjects(std::string_view a, std::string_view b);

struct mirrorRead {
  std::string resourceType;   // the command's own: written through, looked up first
  std::string syncType = {};  // where sync keeps the same objects; empty when it fetches none
  // The parent the path names, for a type whose rows the mirror keys by that
  // parent (as sync stamps its dependents): the column and the parent's id.
  std::string parentColumn = {};
  std::string parentID = {};
};

// The mirror of the read at `pathTemplate` (objects of `resourceType`), its
// placeholders filled with `pathValues` (placeholder name to value as given).
mirrorRead mirrorReadOf(std::string_view resourceType, std::string_view pathTemplate,
                        const std::map<std::string, std::string>& pathValues);

}  // namespace vl::cli
