#include "json/row_list.h"

#include <unordered_map>

#include "json/raw.h"
#include "json/raw_scan.h"
#include "json/tokens.h"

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
    if (!onlyRows) return body.size();       // not a row: the list ends here
    size_t length = skipJSONValue(rest, 0);  // of a null row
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

// Writes a list's rows compact, reusing its lists row after row.
class RowList::Writer {
 public:
  Writer(const RowList& list, bool indent, std::string_view prefix)
      : list_(list),
        lines_(indent, prefix),
        valuePrefix_(std::string(prefix) + "    "),
        kept_([&list](std::string_view name) { return list.kept_.count(std::string(name)) > 0; }, true) {}

  // Row `r` of the list after its comma and line end.
  void writeRow(std::string& out, size_t r) {
    if (r > 0) out += ',';
    lines_.appendTo(out, 1);
    const std::string_view row = list_.rows_[r];
    if (row[0] == 'n') {
      out += "null";
      return;
    }
    kept_.read(row);
    kept_.write(out, lines_, 1,
                [this](std::string& to, const auto&, std::string_view value) { writeValue(to, value); });
  }

  // The close of the list.
  void writeEnd(std::string& out) {
    if (!list_.rows_.empty()) lines_.appendTo(out, 0);
    out += ']';
  }

 private:
  // A member's value stands two levels into the list: its lines start there.
  void writeValue(std::string& out, std::string_view value) {
    const bool container = value[0] == '{' || value[0] == '[';
    if (!container || !lines_.indents()) return appendAsWritten(out, value);
    scratch_.clear();
    appendAsWritten(scratch_, value);
    const Result<std::string> indented = indentRaw(scratch_, valuePrefix_);
    out += indented ? std::string_view(*indented) : std::string_view(scratch_);
  }

  const RowList& list_;
  LineStart lines_;
  std::string valuePrefix_;
  std::string scratch_;
  MemberPicker<bool> kept_;
};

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
  Writer writer(*this, indent, prefix);
  std::string out = "[";
  for (size_t r = 0; r < rows_.size(); ++r) {
    writer.writeRow(out, r);
    if (out.size() < kPiece) continue;
    sink(out);
    out.clear();
  }
  writer.writeEnd(out);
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
