// --select over a body's raw text: of each object the members a path names (all
// of one named by a path's last segment, what the rest of the path selects in one
// named by an earlier segment), compact, in name order as the decoded object would
// be written. A list's elements are selected alike; an object that no path names
// keeps its other members as they are and its arrays selected alike; null gives an
// empty list.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::json {

using SelectPath = std::vector<std::string>;
// The forms in which a member's name may match a path's segment, the first that
// matches counting.
using NameForms = std::function<std::vector<std::string>(const std::string& name)>;

// The selection of `valid`, text that json::valid accepts and that starts with its value.
std::string selectRaw(std::string_view valid, const std::vector<SelectPath>& paths, const NameForms& forms);

}  // namespace vl::json
