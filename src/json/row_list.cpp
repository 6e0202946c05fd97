#include "json/row_list.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "json/raw.h"
#include "json/raw_scan.h"
#include "json/tokens.h"

namespace vl::json {
namespace {

// What a row's member names resolve to, resolved again only when a row names
// other members than the row before it. The rows of a list mostly name theirs
// alike, so a row mostly costs a comparison of literals: no decoding, no lookup.
template <class Resolved>
class Shape {
 public:
  template <class Resolve>
  const Resolved& of(const std::vector<rawMemberView>& members, Resolve&& resolve) {
    auto sameName = [](const rawMemberView& m, std::string_view literal) { return m.nameLiteral == literal; };
    if (std::equal(members.begin(), members.end(), literals_.begin(), literals_.end(), sameName)) return resolved_;
    literals_.clear();
    for (const rawMemberView& m : members) literals_.push_back(m.nameLiteral);
    resolved_ = resolve(members);
    return resolved_;
  }

 private:
  std::vector<std::string_view> literals_;
  Resolved resolved_{};
};

struct Count {
  size_t rows = 0;  // how many rows have the name
  size_t lastRow = SIZE_MAX;
};

// A member to write: where it stands in its row, and its name as written.
struct Place {
  size_t place;
  std::string quoted;
};

}  // namespace

std::optional<RowList> RowList::read(std::string_view body, const KeepName& keep) {
  if (!json::valid(body)) return std::nullopt;
  RowList list;
  if (rawIsNull(body)) return list;
  if (!rawIsArray(body)) return std::nullopt;
  std::unordered_map<std::string, Count> counts;  // by decoded name
  auto countsOf = [&](const std::vector<rawMemberView>& members) {
    std::vector<Count*> found;
    for (const rawMemberView& m : members) found.push_back(&counts[decodeRawName(m.nameLiteral)]);
    return found;
  };
  Shape<std::vector<Count*>> shape;
  std::vector<rawMemberView> members;
  bool onlyRows = true;
  forEachEntry(body, 0, [&](std::string_view, size_t at) {
    const std::string_view rest = body.substr(at);
    size_t length = rawMemberViews(rest, members);  // none of a null row
    if (rest[0] == 'n') length = skipJSONValue(rest, 0);
    onlyRows = length != 0;
    if (!onlyRows) return body.size();  // not a row: the list ends here
    const size_t row = list.rows_.size();
    for (Count* count : shape.of(members, countsOf)) {
      if (count->lastRow != row) ++count->rows, count->lastRow = row;
    }
    list.rows_.push_back(rest.substr(0, length));
    return at + length;
  });
  if (!onlyRows) return std::nullopt;
  for (const auto& [name, count] : counts) {
    if (keep(name, count.rows, list.rows_.size())) list.kept_.insert(name);
  }
  return list;
}

// Writes a list's rows compact, reusing its lists row after row.
class RowList::Writer {
 public:
  Writer(const RowList& list, bool indent, std::string_view prefix = {})
      : list_(list), lines_(indent, prefix), valuePrefix_(std::string(prefix) + "    ") {}

  // Row `r` of the list after its comma and line end.
  void writeRow(std::string& out, size_t r) {
    if (r > 0) out += ',';
    lines_.appendTo(out, 1);
    const std::string_view row = list_.rows_[r];
    if (row[0] == 'n') {
      out += "null";
      return;
    }
    rawMemberViews(row, members_);
    const std::vector<Place>& places = shape_.of(members_, [&](const auto& members) { return placesOf(members); });
    out += '{';
    for (size_t i = 0; i < places.size(); ++i) {
      if (i > 0) out += ',';
      lines_.appendTo(out, 2);
      out += places[i].quoted;
      out += lines_.colon();
      writeValue(out, members_[places[i].place].value);
    }
    if (!places.empty()) lines_.appendTo(out, 1);
    out += '}';
  }

  // The close of the list.
  void writeEnd(std::string& out) {
    if (!list_.rows_.empty()) lines_.appendTo(out, 0);
    out += ']';
  }

 private:
  // The members to write, in name order: the kept ones (all of a row that keeps
  // none), and of equal names the last, as a decoder keeps it.
  std::vector<Place> placesOf(const std::vector<rawMemberView>& members) const {
    std::vector<std::pair<std::string, size_t>> named;
    for (size_t place = 0; place < members.size(); ++place) {
      named.emplace_back(decodeRawName(members[place].nameLiteral), place);
    }
    auto dropped = [&](const auto& n) { return !list_.kept_.count(n.first); };
    if (!std::all_of(named.begin(), named.end(), dropped)) {
      named.erase(std::remove_if(named.begin(), named.end(), dropped), named.end());
    }
    auto name = [](const auto& n) { return std::string_view(n.first); };
    std::vector<Place> places;
    for (auto n = sortKeepingLast(named.begin(), named.end(), name); n != named.end(); ++n) {
      places.push_back({n->second, quote(n->first)});
    }
    return places;
  }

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
  std::vector<rawMemberView> members_;
  Shape<std::vector<Place>> shape_;
};

std::string RowList::compact() const {
  std::string out = "[";
  // Room for the whole list and the escapes writing adds, reserved once: growing
  // would copy it again and again. Pages never written cost nothing.
  if (!rows_.empty()) {
    const auto listSize = static_cast<size_t>(rows_.back().end() - rows_.front().begin());
    out.reserve(listSize + listSize / 4 + 2);
  }
  Writer writer(*this, false);
  for (size_t r = 0; r < rows_.size(); ++r) writer.writeRow(out, r);
  writer.writeEnd(out);
  return out;
}

void RowList::writeIndented(std::string_view prefix, const TextSink& sink) const {
  // Large pieces: each costs the sink a write.
  constexpr size_t kPiece = size_t{1} << 20;
  Writer writer(*this, true, prefix);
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

}  // namespace vl::json
