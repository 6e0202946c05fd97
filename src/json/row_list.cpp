#include "json/row_list.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <numeric>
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
    uint32_t rank = 0;  // its place among all the names in byte order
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

  // Once every row is counted: which names the rows keep, and in what order.
  void settle(size_t rowCount, const RowList::KeepName& keep) {
    std::vector<uint32_t> byText(names_.size());
    std::iota(byText.begin(), byText.end(), 0);
    std::sort(byText.begin(), byText.end(), [&](uint32_t a, uint32_t b) { return names_[a].text < names_[b].text; });
    for (size_t rank = 0; rank < byText.size(); ++rank) names_[byText[rank]].rank = static_cast<uint32_t>(rank);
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

// Writes a list's rows, reusing its lists row after row.
class RowWriter {
 public:
  RowWriter(const std::vector<std::string_view>& rows, const RowList::Names& names, bool indent,
            std::string_view prefix)
      : rows_(rows), names_(names), lines_(indent, prefix), valuePrefix_(std::string(prefix) + "    ") {
    chooseJoints();  // those of the shape without members, which shape_ starts as
  }

  // Rows [begin, end) of the list, each after its comma and line end.
  void writeRows(std::string& out, size_t begin, size_t end) {
    for (size_t r = begin; r < end; ++r) {
      if (r > 0) out += ',';
      lines_.appendTo(out, 1);
      writeRow(out, rows_[r]);
    }
  }

  // The close of the list.
  void writeEnd(std::string& out) {
    if (!rows_.empty()) lines_.appendTo(out, 0);
    out += ']';
  }

 private:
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
    size_t joint = 0;
    for (size_t i = 0; i < places_.size(); ++i) {
      out.append(joints_, joint, jointEnds_[i] - joint);
      joint = jointEnds_[i];
      writeValue(out, members_[places_[i]].value);
    }
    out.append(joints_, joint);
  }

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
    auto rank = [&](uint32_t place) { return names_[ids_[place]].rank; };
    places_.erase(places_.begin(), sortKeepingLast(places_.begin(), places_.end(), rank));
    chooseJoints();
  }

  // The text before each value ("{" or ",", the line end, the name and the colon)
  // and after the last one.
  void chooseJoints() {
    joints_.clear();
    jointEnds_.clear();
    if (places_.empty()) {
      joints_ = "{}";
      return;
    }
    for (size_t i = 0; i < places_.size(); ++i) {
      joints_ += i == 0 ? '{' : ',';
      lines_.appendTo(joints_, 2);
      joints_ += names_[ids_[places_[i]]].quoted;
      joints_ += lines_.colon();
      jointEnds_.push_back(joints_.size());
    }
    lines_.appendTo(joints_, 1);
    joints_ += '}';
  }

  void writeValue(std::string& out, std::string_view value) {
    // Numbers and literals are written as they stand.
    if (value[0] != '"' && value[0] != '{' && value[0] != '[') {
      out += value;
      return;
    }
    if (value[0] == '"' || !lines_.indents()) return appendAsWritten(out, value);
    scratch_.clear();
    appendAsWritten(scratch_, value);
    // A member's value stands two levels into the list: its lines start there.
    const Result<std::string> indented = indentRaw(scratch_, valuePrefix_);
    out += indented ? std::string_view(*indented) : std::string_view(scratch_);
  }

  const std::vector<std::string_view>& rows_;
  const RowList::Names& names_;
  LineStart lines_;
  std::string valuePrefix_;
  NameFinder finder_;
  std::vector<rawMemberView> members_;
  std::vector<uint32_t> ids_;      // the name of each member
  std::vector<uint32_t> shape_;    // the names of the row whose places_ were chosen
  std::vector<uint32_t> places_;   // the members to write
  std::string joints_;             // the text around their values
  std::vector<size_t> jointEnds_;  // where the text before each value ends
  std::string scratch_;
};

}  // namespace

RowList::RowList() : names_(std::make_unique<Names>()) {}
RowList::RowList(RowList&&) noexcept = default;
RowList::~RowList() = default;

std::optional<RowList> RowList::read(std::string_view valid, const KeepName& keep) {
  RowList list;
  if (rawIsNull(valid)) return list;
  if (!rawIsArray(valid)) return std::nullopt;
  std::vector<rawMemberView> members;
  bool onlyRows = true;
  forEachEntry(valid, 0, [&](std::string_view, size_t at) {
    const std::string_view rest = valid.substr(at);
    size_t length = rawMemberViews(rest, members);  // none of a null row
    if (rest[0] == 'n') length = skipJSONValue(rest, 0);
    onlyRows = length != 0;
    if (!onlyRows) return valid.size();  // not a row: the list ends here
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
  RowWriter writer(rows_, *names_, false, {});
  writer.writeRows(out, 0, rows_.size());
  writer.writeEnd(out);
  return out;
}

void RowList::writeIndented(std::string_view prefix, const TextSink& sink) const {
  // Large pieces: each costs the sink a write.
  constexpr size_t kPiece = size_t{1} << 20;
  RowWriter writer(rows_, *names_, true, prefix);
  std::string out = "[";
  for (size_t row = 0; row < rows_.size(); ++row) {
    writer.writeRows(out, row, row + 1);
    if (out.size() < kPiece) continue;
    sink(out);
    out.clear();
  }
  writer.writeEnd(out);
  sink(out);
}

}  // namespace vl::json
