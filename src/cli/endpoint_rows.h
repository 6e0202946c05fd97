// The rows of the generated endpoint commands: one row of data per API operation.
//
// A row says everything that is particular to its command (texts, recipe, path,
// positional arguments, flags with their keys, checks and send rules, paging,
// response path) and nothing the builder (cli/endpoint.h) can derive from it or
// from the row's place in its tree. A new kind of departure is a new row field,
// never a special case in the builder. Files of rows include only this header, so
// that they compile as the constant data they are.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vl::cli {

// How a leaf runs.
enum class Recipe {
  singleGet,     // one GET, printed as a read
  paginatedGet,  // a list GET through the paging layer, with --all
  fieldFlags,    // POST or PUT whose body is built from one flag per field, or --stdin
  bodyJSON,      // POST or PUT whose body is --body-json whole, or --stdin
  remove,        // DELETE without a body
};

enum class FlagKind {
  string,     // a JSON string in a body; the text itself in a query
  integer,    // 64-bit; a JSON number in a body; its decimal text in a query
  boolean,    // JSON true or false
  json,       // the text parsed as any JSON value
  boolText,   // the text parsed as a boolean word, then JSON true or false
  commaList,  // a JSON array of the text's trimmed, non-empty comma-separated parts
};

// Where a flag's value goes: a body member, a query parameter, or the path
// placeholder named by its key (filled after the positional arguments).
enum class FlagTarget { body, query, path };

// When a flag's value goes into the request.
enum class SendRule {
  byKind,  // string and JSON when non-empty, integer when non-zero, boolean when given
  always,  // into the parameter map whatever its value (the paging layer drops empty ones)
};

// A flag's name is its key in kebab case ("finishOn.seconds" gives
// --finish-on-seconds); a body flag whose name would be that of a placeholder of
// the path takes "-2" (--agent-id-2 beside {agentId}).
struct FlagRow {
  FlagKind kind;
  FlagTarget target;
  std::string_view key;    // as the service spells it; "outer.inner" for a nested body field
  std::string_view usage;  // without the " (one of: ...)" list, which the builder adds
  SendRule send = SendRule::byKind;
  bool required = false;
  std::span<const std::string_view> allowed = {};  // an enumeration, compared exactly when given
  std::string_view defaultText = {};               // the starting value of a text flag; never checked against `allowed`
  std::int64_t defaultNumber = 0;                  // the starting value of an integer flag
  // An integer query flag whose 0 (unset or given as 0) stands for the current UTC year.
  bool zeroIsCurrentYear = false;
};

// A leaf's group is the group that holds it, its method follows from its recipe
// and name (methodOf), its positional arguments from its path (one per
// placeholder that no flag fills, in order, after `queryArg`), and its example
// from its place, arguments and exampleFlags.
struct LeafRow {
  std::string_view name;  // "get", "create", "update", "delete", or a name that starts with one of them
  Recipe recipe;
  std::string_view path;  // the template with {placeholders}
  // A query key that the first positional argument fills, sent as given without a check.
  std::string_view queryArg = {};
  std::string_view shortText;
  std::string_view exampleFlags = {};  // what the example shows after the arguments: "--type TEXT"
  std::span<const FlagRow> flags = {};
  bool noErrorPathProbe = false;
  std::string_view responsePath = {};  // where a create or update answer holds its entities
  // A GET on which the service acts (switches something on or off): always sent
  // live past the response cache, never written to the mirror, not read-only.
  bool changesState = false;
};

// A group's text names the verbs of its leaves, then its words and, on a
// sub-group, " for " and its parent's words: "Get and update config for
// channel"; a group of sub-groups only reads "Manage assistant command groups".
// A top-level group is hidden, a sub-group is not.
struct GroupRow {
  std::string_view name;                        // the command's name, and the resource name of its leaves
  std::string_view words = {};                  // how texts spell the name, where not with blanks for hyphens: "MCP"
  std::string_view shortText = {};              // only where the service's text reads otherwise
  std::span<const LeafRow* const> leaves = {};  // in registration order
  std::span<const GroupRow* const> subGroups = {};  // registered after the leaves, in order
};

// The method a leaf's recipe sends: GET for the reads, DELETE for remove, and for
// a body POST when the name starts with "create", PUT when with "update"; empty
// for a body leaf named otherwise.
constexpr std::string_view methodOf(const LeafRow& leaf) {
  switch (leaf.recipe) {
    case Recipe::singleGet:
    case Recipe::paginatedGet: return "GET";
    case Recipe::remove: return "DELETE";
    case Recipe::fieldFlags:
    case Recipe::bodyJSON:
      if (leaf.name.starts_with("create")) return "POST";
      if (leaf.name.starts_with("update")) return "PUT";
      return {};
  }
  return {};
}

// The paging flags that most lists share.
inline constexpr FlagRow kPageFlag{.kind = FlagKind::string,
                                   .target = FlagTarget::query,
                                   .key = "page",
                                   .usage = "Número da página",
                                   .send = SendRule::always};
inline constexpr FlagRow kPageSizeFlag{.kind = FlagKind::integer,
                                       .target = FlagTarget::query,
                                       .key = "pageSize",
                                       .usage = "Tamanho da página",
                                       .send = SendRule::always};

// A text filter of a list, sent under `key` whatever its value.
constexpr FlagRow listQueryFlag(std::string_view key, std::string_view usage) {
  return {.kind = FlagKind::string, .target = FlagTarget::query, .key = key, .usage = usage, .send = SendRule::always};
}

}  // namespace vl::cli
