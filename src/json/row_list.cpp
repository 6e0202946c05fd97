#include "json/row_list.h"

#include <unordered_map>

#include "json/raw.h"
#include "json/raw_scan.h"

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

}  // namespace vl::json
