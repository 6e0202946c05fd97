// Response bodies examined one level at a time without decoding them: the
// elements of an array and the members of an object as views of the raw text,
// so items pass on byte for byte (number texts, escapes and member order kept).
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "json/json.h"
#include "json/raw_scan.h"

namespace vl::json {

// Member name to raw value; of duplicate names the last one, as a decoder keeps them.
using rawObject = std::map<std::string, std::string_view>;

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

// The members of the object at s[i] (white space before it allowed) into
// `members`, as rawMemberViews lists them, each value ending where
// `valueEnd(start)` says. Gives the index just past the object.
template <class ValueEnd>
size_t listMembers(std::string_view s, size_t i, std::vector<rawMemberView>& members, ValueEnd&& valueEnd) {
  members.clear();
  return forEachEntry(s, i, [&](std::string_view nameLiteral, size_t value) {
    const size_t end = valueEnd(value);
    members.push_back({nameLiteral, s.substr(value, end - value)});
    return end;
  });
}

// Objects read for a shaping that writes some of their members as the decoded
// object is written: in name order, and of equal names only the last. A rule
// marks each name, and a member whose mark tests false is left out; with
// `allWhenNoneKept`, an object that keeps none of its members keeps them all,
// marked Mark{}. The rule is asked again only when an object names other
// members than the one read before it: the rows of a list mostly name theirs
// alike, so a row mostly costs a comparison of literals, no decoding and no
// lookup (decoding every row's names measured 111 ms against 77 on a list of
// 50,000 rows).
template <class Mark>
class MemberPicker {
 public:
  using Rule = std::function<Mark(std::string_view name)>;
  // A member to write: where it stands among the object's members, and its name
  // decoded and (once written) as written.
  struct Pick {
    size_t place;
    std::string name, quoted;
    Mark mark;
  };

  explicit MemberPicker(Rule rule, bool allWhenNoneKept = false)
      : rule_(std::move(rule)), allWhenNoneKept_(allWhenNoneKept) {}

  // Reads the object at s[i], each value ending where `valueEnd(start)` says;
  // gives the index just past the object.
  template <class ValueEnd>
  size_t read(std::string_view s, size_t i, ValueEnd&& valueEnd) {
    return picked(listMembers(s, i, members_, valueEnd));
  }
  // Reads the object that starts `object`; gives its length. Through rawMemberViews,
  // whose scanner is compiled once with the string skipping inlined: instantiated
  // for each rule, the compiler called it instead, and a 50,000-row list read a
  // fifth slower.
  size_t read(std::string_view object) { return picked(rawMemberViews(object, members_)); }

  const std::vector<rawMemberView>& members() const { return members_; }
  const std::vector<Pick>& picks() const { return picks_; }
  std::string_view value(const Pick& pick) const { return members_[pick.place].value; }
  // Whether the rule kept none of the object's members.
  bool keptNone() const { return keptNone_; }

  // Writes the object of the picked members, each value by `writeValue(out,
  // pick, value)`, its lines (if `lines` indents) starting one level deeper than
  // `depth`.
  template <class WriteValue>
  void write(std::string& out, LineStart& lines, size_t depth, WriteValue&& writeValue) {
    out += '{';
    for (size_t i = 0; i < picks_.size(); ++i) {
      if (i > 0) out += ',';
      lines.appendTo(out, depth + 1);
      if (picks_[i].quoted.empty()) picks_[i].quoted = quote(picks_[i].name);
      out += picks_[i].quoted;
      out += lines.colon();
      writeValue(out, picks_[i], value(picks_[i]));
    }
    if (!picks_.empty()) lines.appendTo(out, depth);
    out += '}';
  }

 private:
  // Picks the members just read, unless the object before named the same; gives `end`.
  size_t picked(size_t end) {
    auto sameName = [](const rawMemberView& m, std::string_view literal) { return m.nameLiteral == literal; };
    if (!std::equal(members_.begin(), members_.end(), literals_.begin(), literals_.end(), sameName)) pickAgain();
    return end;
  }

  void pickAgain() {
    literals_.clear();
    picks_.clear();
    for (size_t place = 0; place < members_.size(); ++place) {
      literals_.push_back(members_[place].nameLiteral);
      std::string name = decodeRawName(members_[place].nameLiteral);
      if (Mark mark = rule_(name)) picks_.push_back({place, std::move(name), {}, std::move(mark)});
    }
    keptNone_ = picks_.empty();
    for (size_t place = 0; keptNone_ && allWhenNoneKept_ && place < members_.size(); ++place) {
      picks_.push_back({place, decodeRawName(members_[place].nameLiteral), {}, Mark{}});
    }
    auto name = [](const Pick& p) { return std::string_view(p.name); };
    picks_.erase(picks_.begin(), sortKeepingLast(picks_.begin(), picks_.end(), name));
  }

  Rule rule_;
  bool allWhenNoneKept_;
  std::vector<rawMemberView> members_;
  std::vector<std::string_view> literals_;  // of the object the picks are for
  std::vector<Pick> picks_;
  bool keptNone_ = true;
};

// A body's array elements, when it is valid JSON and an array (null gives none).
std::optional<std::vector<std::string_view>> decodeRawArray(std::string_view text);

// The rows of a table or CSV, decoded one at a time as they are visited, so that
// a long list is never held decoded whole.
class TableRows {
 public:
  // The rows of a body's elements as decodeRawArray gives them, when they are
  // some objects and nulls.
  static std::optional<TableRows> of(std::optional<std::vector<std::string_view>> elements);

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

// A list of rows (objects and nulls) written with some of their members: of each
// row the members the list keeps (all of a row that keeps none), sorted by name,
// as the decoded row would be written. Which names the list keeps is chosen once
// every row is read, from how many rows have each. The rows are views of the
// body, read twice (the names, then the output), so a long list is never held
// decoded, nor its result held whole when it is indented.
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

// --select over a body's raw text, by `selection`: comma-separated, dotted paths
// whose segments match a member's name without regard to case, or its hyphenated
// form (a camelCase name). Of each object the members a path names (all of one
// named by a path's last segment, what the rest of the path selects in one named
// by an earlier segment), compact, in name order as the decoded object would be
// written. A list's elements are selected alike; an object that no path names
// keeps its other members as they are and its arrays selected alike; null gives
// an empty list. A body that is not JSON, a scalar, or no path at all gives the
// body as it came.
std::string selectFields(std::string_view body, std::string_view selection);

}  // namespace vl::json
