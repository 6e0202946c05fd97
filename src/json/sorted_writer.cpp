// Sorted, indented JSON written straight from a raw document: the text that
// write() gives for the decoded value, without the value. A large answer shown
// at a terminal is then held once, as its body, instead of three times (body,
// tree, text).
//
// Equal bytes come from using the same reader and quoter: every member name is
// decoded by parse(), and every string is written by appendAsWritten(), a long
// one a piece at a time, cut only where a character (or an escaped surrogate
// pair) begins, so that each piece decodes as it does within the whole string.
#include <algorithm>
#include <cstring>
#include <vector>

#include "json/json.h"
#include "json/raw.h"
#include "json/raw_scan.h"

namespace vl::json {
namespace {

constexpr size_t kPiece = 64 * 1024;

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The four hex digits of a \u escape name the first half of a surrogate pair.
bool isHighSurrogate(std::string_view hex) {
  return (hex[0] == 'd' || hex[0] == 'D') && std::strchr("89abAB", hex[1]) != nullptr;
}

// Where the first piece of a string's contents ends: past kPiece bytes, where a
// character begins, never inside an escape nor between the halves of a pair.
size_t pieceEnd(std::string_view contents) {
  if (contents.size() <= kPiece) return contents.size();
  bool afterHighSurrogate = false;
  size_t i = 0;
  while (i < contents.size()) {
    const char c = contents[i];
    if (i >= kPiece && !isContinuationByte(c) && !(c == '\\' && afterHighSurrogate)) return i;
    if (c != '\\') {
      afterHighSurrogate = false;
      ++i;
    } else if (contents[i + 1] == 'u') {
      afterHighSurrogate = isHighSurrogate(contents.substr(i + 2, 4));
      i += 6;
    } else {
      afterHighSurrogate = false;
      i += 2;
    }
  }
  return contents.size();
}

// Where each container of the document ends, found in one pass: listing an
// object's members steps over the containers nested in them without scanning
// them again, so a deep document costs no more than a flat one.
class ContainerEnds {
 public:
  explicit ContainerEnds(std::string_view raw) {
    std::vector<size_t> open;
    for (size_t i = 0; i < raw.size();) {
      const char c = raw[i];
      if (c == '"') {
        i = skipJSONString(raw, i);
        continue;
      }
      if (c == '{' || c == '[') {
        open.push_back(spans_.size());
        spans_.push_back({i, 0});
      } else if (c == '}' || c == ']') {
        spans_[open.back()].second = i + 1;
        open.pop_back();
      }
      ++i;
    }
  }

  // Index just past the container that opens at `start`.
  size_t endOf(size_t start) const {
    auto it = std::lower_bound(spans_.begin(), spans_.end(), start,
                               [](const std::pair<size_t, size_t>& span, size_t at) { return span.first < at; });
    return it->second;
  }

 private:
  std::vector<std::pair<size_t, size_t>> spans_;  // (opening index, index past the close), by opening index
};

class SortedWriter {
 public:
  SortedWriter(std::string_view raw, const TextSink& sink) : raw_(raw), ends_(raw), sink_(sink) {
    out_.reserve(2 * kPiece);
  }

  void run() {
    const size_t start = skipJSONSpace(raw_, 0);
    writeValue(raw_.substr(start, valueEnd(start) - start));
    while (!open_.empty()) {
      writeNextEntry();
      spillWhenFull();
    }
    spill();
  }

 private:
  // A container being written: of an object, how many of its members are written
  // (the picker of its depth holds them); of an array, where its next element
  // starts.
  struct Open {
    bool isObject;
    size_t next;
  };

  size_t valueEnd(size_t i) const { return raw_[i] == '{' || raw_[i] == '[' ? ends_.endOf(i) : skipJSONValue(raw_, i); }

  // A scalar or string is written whole, a container is opened.
  void writeValue(std::string_view value) {
    const char c = value[0];
    if (c == '"') return writeString(value);
    if (c != '{' && c != '[') {
      stream_.value(value);
      return;
    }
    const auto at = static_cast<size_t>(value.data() - raw_.data());
    if (c == '[') {
      stream_.beginArray();
      open_.push_back({false, skipJSONSpace(raw_, at + 1)});
      return;
    }
    stream_.beginObject();
    // Objects at one depth mostly name their members alike: each depth keeps its picker.
    if (pickers_.size() == openObjects_) pickers_.emplace_back([](std::string_view) { return true; });
    pickers_[openObjects_++].read(raw_, at, [this](size_t i) { return valueEnd(i); });
    open_.push_back({true, 0});
  }

  // The next entry of the innermost open container, or its close.
  void writeNextEntry() {
    Open& o = open_.back();
    if (o.isObject) {
      const MemberPicker<bool>& members = pickers_[openObjects_ - 1];
      if (o.next < members.picks().size()) {
        const auto& member = members.picks()[o.next++];
        stream_.key(member.name);
        return writeValue(members.value(member));  // may open a container: `o` is not used after this
      }
      stream_.endObject();
      --openObjects_;
    } else if (raw_[o.next] != ']') {
      const size_t start = o.next, end = valueEnd(start);
      o.next = nextEntry(raw_, end);
      return writeValue(raw_.substr(start, end - start));
    } else {
      stream_.endArray();
    }
    open_.pop_back();
  }

  // A long string goes a piece at a time, each written as its decoded text is.
  void writeString(std::string_view literal) {
    stream_.value("");
    std::string_view contents = literal.substr(1, literal.size() - 2);
    if (contents.size() <= kPiece) return appendAsWritten(out_, literal);
    out_ += '"';
    for (std::string piece, written; !contents.empty(); spillWhenFull()) {
      const size_t end = pieceEnd(contents);
      piece.assign(1, '"').append(contents.substr(0, end)).push_back('"');
      written.clear();
      appendAsWritten(written, piece);
      out_.append(written, 1, written.size() - 2);
      contents.remove_prefix(end);
    }
    out_ += '"';
  }

  void spillWhenFull() {
    if (out_.size() >= kPiece) spill();
  }

  void spill() {
    if (out_.empty()) return;
    sink_(out_);
    out_.clear();
  }

  std::string_view raw_;
  ContainerEnds ends_;
  const TextSink& sink_;
  std::string out_;
  StreamWriter stream_{out_, true};
  std::vector<Open> open_;
  std::vector<MemberPicker<bool>> pickers_;  // by depth of objects
  size_t openObjects_ = 0;
};

}  // namespace

Error indentSortedRawTo(std::string_view raw, const TextSink& sink) {
  // Checked whole first, so that an invalid document writes nothing.
  if (Error err = validate(raw)) return err;
  SortedWriter(raw, sink).run();
  return Error();
}

}  // namespace vl::json
