// Turning command arguments into a request and reading list endpoints: path
// placeholders, query texts of flag values, and the page loop of --all with its
// progress and truncation lines.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "client/client.h"
#include "json/raw.h"

namespace vl::cli {

// The one operation paged reads need of the API client.
using headerGetter = std::function<Result<std::string>(const vl::Context& ctx, std::string_view path,
                                                       const client::Params& params, const client::Headers& headers)>;

// The client's GetWithHeaders (response cache, authorization, retries).
headerGetter headerGetterOf(client::Client& c);

// How a list command pages.
struct paginationSpec {
  std::string Path;
  client::Headers Headers{};
  bool All = false;
  std::string CursorParam;
  std::string Kind;  // "page", "offset"; anything else is a cursor only answers supply
  std::string LimitParam;
  std::string NextCursorPath{};
  std::string HasMorePath{};
  std::ostream* Stderr = nullptr;  // hints of a local answer
};

inline constexpr int kPaginatedGetMaxPages = 100;

// Every "{name}" in `path` replaced by `value` escaped as one path segment. A value
// that would climb out of its segment, exactly "." or ".." (servers and proxies
// resolve them as directory steps), is refused as a usage error naming `name`.
Result<std::string> replacePathParam(std::string_view path, std::string_view name, std::string_view value);

// The query text of a flag value.
std::string formatCLIParamValue(std::string_view value);
std::string formatCLIParamValue(const char* value);
std::string formatCLIParamValue(bool value);
// Shortest decimal that reads back as `value`, never in exponent form.
std::string formatCLIParamValue(double value);
template <std::integral T>
requires(!std::same_as<T, bool>) std::string formatCLIParamValue(T value) { return std::to_string(value); }

// One page as received, or with spec.All every page's items merged into one
// compact JSON array. Progress and truncation lines go to `events` (the process's
// standard error), as JSON event lines or, with `humanFriendly`, as English.
Result<std::string> paginatedGet(const vl::Context& ctx, const headerGetter& getter, const paginationSpec& spec,
                                 const client::Params& params, std::ostream& events, bool humanFriendly = false);

// The raw value at `path`: a member named exactly so, else the dotted walk.
std::optional<std::string_view> rawAtPath(const json::rawObject& object, std::string_view path);

}  // namespace vl::cli
