#include "json/raw.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>

#include "json/raw_scan.h"
#include "text/case.h"
#include "text/split.h"
#include "text/trim.h"

namespace vl::json {

std::optional<RowList> RowList::read(std::string_view body, const KeepName& keep) {
  // Told by its first byte before it is validated: most bodies that are not a list cost nothing.
  if (!(rawIsNull(body) || rawIsArray(body)) || !json::valid(body)) return std::nullopt;
  RowList list;
  if (rawIsNull(body)) return list;
  std::unordered_map<std::string, size_t> counts;  // by decoded name, how many rows have it
  // Each name of a row once, as the decoded row has it.
  MemberPicker<size_t*> names([&counts](std::string_view name) { return &counts[std::string(name)]; });
  bool onlyRows = true;
  forEachEntry(body, 0, [&](std::string_view, size_t at) {
    const std::string_view rest = body.substr(at);
    onlyRows = rest[0] == '{' || rest[0] == 'n';
    if (!onlyRows) return body.size();  // not a row: the list ends here
    size_t length = 4;                  // of a null row
    if (rest[0] == '{') {
      length = names.read(rest);
      for (const auto& name : names.picks()) ++*name.mark;
    }
    list.rows_.push_back(rest.substr(0, length));
    return at + length;
  });
  if (!onlyRows) return std::nullopt;
  for (const auto& [name, rows] : counts) {
    if (keep(name, rows, list.rows_.size())) list.kept_.insert(name);
  }
  return list;
}

std::string RowList::compact() const {
  std::string out;
  // Room for the whole list and the escapes writing adds, reserved once: growing
  // would copy it again and again. Pages never written cost nothing.
  if (!rows_.empty()) {
    const auto listSize = static_cast<size_t>(rows_.back().end() - rows_.front().begin());
    out.reserve(listSize + listSize / 4 + 2);
  }
  write(false, {}, [&out](std::string_view piece) { out += piece; });
  return out;
}

void RowList::writeIndented(std::string_view prefix, const TextSink& sink) const { write(true, prefix, sink); }

void RowList::write(bool indent, std::string_view prefix, const TextSink& sink) const {
  // Large pieces: each costs the sink a write.
  constexpr size_t kPiece = size_t{1} << 20;
  LineStart lines(indent, prefix);
  auto kept = [this](std::string_view name) { return kept_.count(std::string(name)) > 0; };
  MemberPicker<bool> members(kept, /*allWhenNoneKept=*/true);
  // A member's value stands two levels into the list: its lines start there.
  const std::string valuePrefix = std::string(prefix) + "    ";
  std::string scratch;
  auto writeValue = [&](std::string& out, const auto&, std::string_view value) {
    const bool container = value[0] == '{' || value[0] == '[';
    if (!container || !indent) return appendAsWritten(out, value);
    scratch.clear();
    appendAsWritten(scratch, value);
    const Result<std::string> indented = indentRaw(scratch, valuePrefix);
    out += indented ? std::string_view(*indented) : std::string_view(scratch);
  };
  std::string out = "[";
  for (size_t r = 0; r < rows_.size(); ++r) {
    if (r > 0) out += ',';
    lines.appendTo(out, 1);
    if (rows_[r][0] == 'n') {
      out += "null";
    } else {
      members.read(rows_[r]);
      members.write(out, lines, 1, writeValue);
    }
    if (out.size() < kPiece) continue;
    sink(out);
    out.clear();
  }
  if (!rows_.empty()) lines.appendTo(out, 0);
  out += ']';
  sink(out);
}

std::string compactFields(std::string_view body, const CompactRules& rules) {
  if (std::optional<RowList> list = RowList::read(body, rules.inList)) return list->compact();
  if (!rawIsObject(body) || !valid(body)) return std::string(body);
  MemberPicker<bool> kept(rules.inObject);
  kept.read(body);
  std::string out;
  LineStart compact(false);
  kept.write(out, compact, 0, [](std::string& to, const auto&, std::string_view value) { appendAsWritten(to, value); });
  return out;
}

namespace {

using SelectPath = std::vector<std::string>;

std::vector<SelectPath> parseSelection(std::string_view selection) {
  std::vector<SelectPath> paths;
  for (std::string_view entry : text::split(selection, ',')) {
    entry = text::trimASCIISpace(entry);
    if (entry.empty()) continue;
    SelectPath path;
    for (std::string_view segment : text::split(entry, '.')) path.push_back(text::toLowerUnicode(segment));
    paths.push_back(std::move(path));
  }
  return paths;
}

// What --select does with a member: nothing (none), keep its value whole
// (nullptr), or keep what the paths pointed to select in it.
using Deeper = std::optional<const std::vector<SelectPath>*>;
using Picker = MemberPicker<Deeper>;

// On the heap: a deep body nests them once per level, and a stack is small.
std::unique_ptr<Picker> pickerFor(const std::vector<SelectPath>& paths) {
  // First segment -> the rest of each path that starts with it (none of a one-segment path).
  std::map<std::string, std::vector<SelectPath>> rests;
  for (const SelectPath& p : paths) rests[p[0]].emplace_back(p.begin() + 1, p.end());
  // A name matches a path's segment lower-cased, else hyphenated; the first form
  // that a path names counts.
  auto match = [rests = std::move(rests)](std::string_view name) -> Deeper {
    for (const std::string& form : {text::toLowerUnicode(name), text::camelToKebab(name)}) {
      auto found = rests.find(form);
      if (found == rests.end()) continue;
      // A path that ends here keeps the whole value, whatever longer ones select in it.
      const std::vector<SelectPath>& rest = found->second;
      return std::any_of(rest.begin(), rest.end(), [](const SelectPath& p) { return p.empty(); }) ? nullptr : &rest;
    }
    return std::nullopt;
  };
  return std::make_unique<Picker>(std::move(match), /*allWhenNoneKept=*/true);
}

// Shapes a valid body for --select. An array is read once, element after element
// where they stand in the body, so that arrays within arrays are not read again
// at every level.
class Selector {
 public:
  // Appends the compact selection of the value that starts `text`; gives the index just past that value.
  size_t filter(std::string& out, std::string_view text, const std::vector<SelectPath>& paths) {
    if (text[0] == '[') return filterArray(out, text, paths);
    if (text[0] == '{') return filterObject(out, text, paths, *pickerFor(paths));
    const size_t end = skipJSONValue(text, 0);
    const std::string_view scalar = text.substr(0, end);
    if (scalar == "null") {
      out += "[]";
    } else {
      appendCompact(out, scalar);
    }
    return end;
  }

 private:
  // Steps over the elements itself rather than through forEachEntry's callback:
  // arrays within arrays come back here once per level, and a body as deep as a
  // valid one goes must not run out of stack on the frames in between.
  size_t filterArray(std::string& out, std::string_view text, const std::vector<SelectPath>& paths) {
    // One picker serves every element.
    const std::unique_ptr<Picker> picker = pickerFor(paths);
    out += '[';
    size_t at = skipJSONSpace(text, 1);
    for (bool first = true; at < text.size() && text[at] != ']'; first = false) {
      if (!first) out += ',';
      const std::string_view element = text.substr(at);
      at = nextEntry(
          text, at + (element[0] == '{' ? filterObject(out, element, paths, *picker) : filter(out, element, paths)));
    }
    out += ']';
    return std::min(at + 1, text.size());
  }

  // The members the paths select, as the decoded object would be written. Of an
  // object that no path names, what they select inside its array members.
  size_t filterObject(std::string& out, std::string_view text, const std::vector<SelectPath>& paths, Picker& picker) {
    const size_t end = picker.read(text);
    const bool inArrays = picker.keptNone();
    const std::vector<rawMemberView>& members = picker.members();
    if (inArrays && std::none_of(members.begin(), members.end(), [](const auto& m) { return m.value[0] == '['; })) {
      out += "{}";
      return end;
    }
    picker.write(out, compact_, 0, [&](std::string& to, const Picker::Pick& pick, std::string_view value) {
      const std::vector<SelectPath>* deeper = inArrays ? (value[0] == '[' ? &paths : nullptr) : *pick.mark;
      if (deeper) {
        filter(to, value, *deeper);
      } else {
        appendCompact(to, value);
      }
    });
    return end;
  }

  LineStart compact_{false};
};

}  // namespace

std::string selectFields(std::string_view body, std::string_view selection) {
  const std::vector<SelectPath> paths = parseSelection(selection);
  const std::string_view value = trimJSONSpace(body);
  const bool selects = !value.empty() && (value[0] == '[' || value[0] == '{' || value == "null");
  if (paths.empty() || !selects || !valid(value)) return std::string(body);
  std::string selected;
  Selector().filter(selected, value, paths);
  return selected;
}

}  // namespace vl::json
