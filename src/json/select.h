// --select over a body's raw text: of each object the members a path names (all
// of one named by a path's last segment, what the rest of the path selects in one
// named by an earlier segment), compact, in name order as the decoded object would
// be written. A list's elements are selected alike; an object that no path names
// keeps its other members as they are and its arrays selected alike; null gives an
// empty list.
#pragma once

#include <string>
#include <string_view>

namespace vl::json {

// The selection of `body` by `selection`: comma-separated, dotted paths whose
// segments match a member's name without regard to case, or its hyphenated form
// (a camelCase name). A body that is not JSON, a scalar, or no path at all gives
// the body as it came.
std::string selectFields(std::string_view body, std::string_view selection);

}  // namespace vl::json
