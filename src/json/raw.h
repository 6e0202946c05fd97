// Response bodies examined one level at a time without decoding them: the
// elements of an array and the members of an object as views of the raw text,
// so items pass on byte for byte (number texts, escapes and member order kept).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace vl::json {

// Member name to raw value; of duplicate names the last one, as a decoder keeps them.
using rawObject = std::map<std::string, std::string_view>;
// Members in their order, the values as raw JSON texts.
using rawMemberList = std::vector<std::pair<std::string, std::string_view>>;

// `s` without the JSON white space around it.
std::string_view trimJSONSpace(std::string_view s);

// The scanners below take text that json::valid accepts (a whole value, white
// space around it allowed); they return views into it. Given any other text they
// still end, within it, with views that are not empty, split in some way.
bool rawIsArray(std::string_view valid);
bool rawIsObject(std::string_view valid);
bool rawIsNull(std::string_view valid);
std::vector<std::string_view> rawElements(std::string_view validArray);
rawObject rawMembers(std::string_view validObject);
// Members in the order they stand, duplicates kept.
rawMemberList rawMembersInOrder(std::string_view validObject);
// Index just past the value that starts `text`.
size_t rawValueEnd(std::string_view text);

// A member as it stands: its name's literal (quotes included) and its value.
struct rawMemberView {
  std::string_view nameLiteral;
  std::string_view value;
};
// Members in their order, duplicates kept, into `members` (whose room stays for the
// next object). `validObject` may go on past the object: the length of the object
// is returned.
size_t rawMemberViews(std::string_view validObject, std::vector<rawMemberView>& members);
// The text a member name's literal (one these scanners gave) stands for.
std::string decodeRawName(std::string_view literal);

// A body's array elements, when it is valid JSON and an array (null gives none).
std::optional<std::vector<std::string_view>> decodeRawArray(std::string_view text);

// The rows of a table or CSV, decoded one at a time as they are visited, so that
// a long list is never held decoded whole.
class TableRows {
 public:
  // The rows of a body that is valid JSON and an array of some objects and nulls.
  static std::optional<TableRows> of(std::string_view body);
  // The same of the elements decodeRawArray gave.
  static std::optional<TableRows> fromElements(std::vector<std::string_view> elements);

  size_t size() const { return rows_.size(); }
  Value first() const;
  void each(const std::function<void(const Value& row)>& visit) const;

 private:
  std::vector<std::string_view> rows_;  // views of the body
};

// A body's members, when it is valid JSON and an object.
std::optional<rawObject> decodeRawObject(std::string_view text);

// Appends `valid` (one value these scanners gave) compacted with the program's escaping.
void appendCompact(std::string& out, std::string_view valid);
// Appends what json::write gives for the decoded value of `valid` (one value these
// scanners gave); only objects and strings with escapes are decoded for it.
void appendAsWritten(std::string& out, std::string_view valid);

// The object of these members, in name order; the values are raw JSON texts.
template <class RawText>
std::string writeRawObject(const std::map<std::string, RawText>& members) {
  std::string out = "{";
  for (const auto& [name, value] : members) {
    if (out.size() > 1) out += ',';
    appendQuoted(out, name);
    out += colon(false);
    out += value;
  }
  return out + "}";
}

}  // namespace vl::json
