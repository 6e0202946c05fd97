#include "json/row_list.h"

#include <cstdint>
#include <deque>
#include <unordered_map>

#include "json/raw.h"
#include "json/raw_scan.h"
#include "json/tokens.h"

namespace vl::json {
namespace {

// Finds the names of a row's members. The rows of a list mostly name their
// members in the same order, so the name that stood at the same place in the row
// before is tried first, by its literal: no decoding, no hashing. Each writer
// has a finder of its own.
class NameFinder {
 public:
  // `lookup` gives the id of a decoded name.
  template <class Lookup>
  uint32_t idOf(std::string_view literal, size_t place, Lookup&& lookup) {
    if (place < lastRow_.size() && lastRow_[place].literal == literal) return lastRow_[place].id;
    const uint32_t id = lookup(decodeRawName(literal));
    if (place >= lastRow_.size()) lastRow_.resize(place + 1);
    lastRow_[place] = {literal, id};
    return id;
  }

 private:
  struct Seen {
    std::string_view literal;
    uint32_t id;
  };
  std::vector<Seen> lastRow_;  // by place in the row
};

}  // namespace

// The distinct member names of a list's rows; read only once they are settled.
struct RowList::Names {
  struct Name {
    std::string text;      // decoded
    std::string quoted{};  // as written
    size_t rows = 0;       // how many rows have it
    size_t lastRow = SIZE_MAX;
    bool kept = false;
  };

  const Name& operator[](uint32_t id) const { return names_[id]; }

  // A name that the rows were read with.
  uint32_t idOf(const std::string& text) const { return index_.at(text); }

  // Counts the names of one row's members.
  void count(const std::vector<rawMemberView>& members, size_t row) {
    for (size_t place = 0; place < members.size(); ++place) {
      Name& name = names_[finder_.idOf(members[place].nameLiteral, place, [&](std::string text) {
        auto found = index_.find(text);
        return found != index_.end() ? found->second : add(std::move(text));
      })];
      if (name.lastRow != row) ++name.rows, name.lastRow = row;
    }
  }

  // Once every row is counted: which names the rows keep.
  void settle(size_t rowCount, const RowList::KeepName& keep) {
    for (Name& name : names_) {
      name.kept = keep(name.text, name.rows, rowCount);
      name.quoted = quote(name.text);
    }
  }

 private:
  uint32_t add(std::string text) {
    const auto id = static_cast<uint32_t>(names_.size());
    names_.push_back({.text = std::move(text)});
    index_.emplace(names_.back().text, id);
    return id;
  }

  std::deque<Name> names_;  // never moved: index_ holds views of their texts
  std::unordered_map<std::string_view, uint32_t> index_;
  NameFinder finder_;
};

namespace {

// Writes a list's rows compact, reusing its lists row after row.
class RowWriter {
 public:
  explicit RowWriter(const RowList::Names& names) : names_(names) {}

  void writeRow(std::string& out, std::string_view row) {
    if (row[0] == 'n') {
      out += "null";
      return;
    }
    rawMemberViews(row, members_);
    ids_.clear();
    for (size_t place = 0; place < members_.size(); ++place) {
      ids_.push_back(
          finder_.idOf(members_[place].nameLiteral, place, [&](const std::string& text) { return names_.idOf(text); }));
    }
    // Rows of one shape write the same members in the same order.
    if (ids_ != shape_) {
      shape_ = ids_;
      choosePlaces();
    }
    out += '{';
    for (size_t i = 0; i < places_.size(); ++i) {
      if (i > 0) out += ',';
      out += names_[ids_[places_[i]]].quoted;
      out += colon(false);
      appendAsWritten(out, members_[places_[i]].value);
    }
    out += '}';
  }

 private:
  // The places of the members to write, in name order: the kept ones (all of a row
  // that keeps none), and of equal names the last, as a decoder keeps it.
  void choosePlaces() {
    places_.clear();
    for (uint32_t place = 0; place < ids_.size(); ++place) {
      if (names_[ids_[place]].kept) places_.push_back(place);
    }
    if (places_.empty()) {
      for (uint32_t place = 0; place < ids_.size(); ++place) places_.push_back(place);
    }
    auto name = [&](uint32_t place) { return std::string_view(names_[ids_[place]].text); };
    places_.erase(places_.begin(), sortKeepingLast(places_.begin(), places_.end(), name));
  }

  const RowList::Names& names_;
  NameFinder finder_;
  std::vector<rawMemberView> members_;
  std::vector<uint32_t> ids_;     // the name of each member
  std::vector<uint32_t> shape_;   // the names of the row whose places_ were chosen
  std::vector<uint32_t> places_;  // the members to write
};

}  // namespace

RowList::RowList() : names_(std::make_unique<Names>()) {}
RowList::RowList(RowList&&) noexcept = default;
RowList::~RowList() = default;

std::optional<RowList> RowList::read(std::string_view body, const KeepName& keep) {
  if (!json::valid(body)) return std::nullopt;
  RowList list;
  if (rawIsNull(body)) return list;
  if (!rawIsArray(body)) return std::nullopt;
  std::vector<rawMemberView> members;
  bool onlyRows = true;
  forEachEntry(body, 0, [&](std::string_view, size_t at) {
    const std::string_view rest = body.substr(at);
    size_t length = rawMemberViews(rest, members);  // none of a null row
    if (rest[0] == 'n') length = skipJSONValue(rest, 0);
    onlyRows = length != 0;
    if (!onlyRows) return body.size();  // not a row: the list ends here
    list.rows_.push_back(rest.substr(0, length));
    list.names_->count(members, list.rows_.size() - 1);
    return at + length;
  });
  if (!onlyRows) return std::nullopt;
  list.names_->settle(list.rows_.size(), keep);
  return list;
}

std::string RowList::compact() const {
  std::string out = "[";
  // Room for the whole list and the escapes writing adds, reserved once: growing
  // would copy it again and again. Pages never written cost nothing.
  if (!rows_.empty()) {
    const auto listSize = static_cast<size_t>(rows_.back().end() - rows_.front().begin());
    out.reserve(listSize + listSize / 4 + 2);
  }
  RowWriter writer(*names_);
  for (std::string_view row : rows_) {
    if (out.size() > 1) out += ',';
    writer.writeRow(out, row);
  }
  return out + ']';
}

void RowList::writeIndented(std::string_view prefix, const TextSink& sink) const {
  // Large pieces: each costs the sink a write.
  constexpr size_t kPiece = size_t{1} << 20;
  RowWriter writer(*names_);
  LineStart lines(true, prefix);
  // A row stands one level into the list: its lines start there.
  const std::string rowPrefix = std::string(prefix) + "  ";
  std::string out = "[", row;
  for (size_t r = 0; r < rows_.size(); ++r) {
    if (r > 0) out += ',';
    lines.appendTo(out, 1);
    row.clear();
    writer.writeRow(row, rows_[r]);
    const Result<std::string> indented = indentRaw(row, rowPrefix);
    out += indented ? std::string_view(*indented) : std::string_view(row);
    if (out.size() < kPiece) continue;
    sink(out);
    out.clear();
  }
  if (!rows_.empty()) lines.appendTo(out, 0);
  out += ']';
  sink(out);
}

}  // namespace vl::json
