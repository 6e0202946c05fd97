// Sorted, indented JSON written straight from a raw document: the text that
// write() gives for the decoded value, without the value. A large answer shown
// at a terminal is then held once, as its body, instead of three times (body,
// tree, text).
//
// Equal bytes come from using the same reader and quoter: every member name is
// decoded by parse(), and every string's contents go through parse() and quote()
// a piece at a time, cut only where a character (or an escaped surrogate pair)
// begins, so that each piece decodes as it does within the whole string.
#include <algorithm>
#include <cstring>
#include <vector>

#include "json/bytes.h"
#include "json/json.h"
#include "json/raw.h"
#include "json/raw_scan.h"
#include "json/tokens.h"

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

// Contents that quote() writes back unchanged once decoded: ASCII other than
// "<", ">" and "&", with only the escapes quote() itself writes.
bool requotesToItself(std::string_view contents) {
  for (size_t i = 0; i < contents.size(); ++i) {
    const char c = contents[i];
    if (c == '\\') {
      ++i;
      if (contents[i] == '/' || contents[i] == 'u') return false;
    } else if (stopsAt(static_cast<unsigned char>(c), kHtml | kNonAscii)) {
      return false;
    }
  }
  return true;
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
    writeValue(start, valueEnd(start));
    while (!open_.empty()) {
      writeNextEntry();
      spillWhenFull();
    }
    spill();
  }

 private:
  struct Member {
    std::string name;
    size_t value, end;  // where its value starts and where it ends
  };
  // A container being written: an object's members in the order they are
  // written, or where an array's next element starts.
  struct Open {
    bool isObject;
    std::vector<Member> members{};
    size_t next = 0;  // members written so far
    size_t at = 0;
  };

  size_t valueEnd(size_t i) const {
    if (raw_[i] == '"') return skipJSONString(raw_, i);
    if (raw_[i] == '{' || raw_[i] == '[') return ends_.endOf(i);
    return skipJSONScalar(raw_, i);
  }

  // Where the entry after the one ending at `end` starts, or its container's close.
  size_t nextEntry(size_t end) const {
    size_t i = skipJSONSpace(raw_, end);
    return raw_[i] == ',' ? skipJSONSpace(raw_, i + 1) : i;
  }

  // Sorted by name; of duplicate names only the last stays, as a decoder keeps it.
  std::vector<Member> sortedMembers(size_t first) const {
    std::vector<Member> members;
    for (size_t i = first; raw_[i] == '"';) {
      size_t nameEnd = skipJSONString(raw_, i);
      std::string name = decodeRawName(raw_.substr(i, nameEnd - i));
      size_t value = skipJSONSpace(raw_, skipJSONSpace(raw_, nameEnd) + 1);  // past ':'
      size_t end = valueEnd(value);
      members.push_back({std::move(name), value, end});
      i = nextEntry(end);
    }
    auto name = [](const Member& m) { return std::string_view(m.name); };
    members.erase(members.begin(), sortKeepingLast(members.begin(), members.end(), name));
    return members;
  }

  // The value from raw_[i] to raw_[end]: a scalar or string is written whole, a
  // container is opened.
  void writeValue(size_t i, size_t end) {
    const char c = raw_[i];
    if (c == '"') {
      writeString(raw_.substr(i + 1, end - i - 2));
    } else if (c == '{') {
      stream_.beginObject();
      open_.push_back({.isObject = true, .members = sortedMembers(skipJSONSpace(raw_, i + 1))});
    } else if (c == '[') {
      stream_.beginArray();
      open_.push_back({.isObject = false, .at = skipJSONSpace(raw_, i + 1)});
    } else {
      stream_.value(raw_.substr(i, end - i));
    }
  }

  // The next entry of the innermost open container, or its close.
  void writeNextEntry() {
    Open& o = open_.back();
    if (o.isObject && o.next == o.members.size()) {
      open_.pop_back();
      stream_.endObject();
    } else if (o.isObject) {
      const Member& m = o.members[o.next++];
      stream_.key(m.name);
      writeValue(m.value, m.end);  // may open a container: `o` is not used after this
    } else if (raw_[o.at] == ']') {
      open_.pop_back();
      stream_.endArray();
    } else {
      const size_t value = o.at, end = valueEnd(value);
      o.at = nextEntry(end);
      writeValue(value, end);
    }
  }

  // Its contents go a piece at a time after the opening quote.
  void writeString(std::string_view contents) {
    stream_.value("\"");
    while (!contents.empty()) {
      const size_t end = pieceEnd(contents);
      std::string_view piece = contents.substr(0, end);
      if (requotesToItself(piece)) {
        out_ += piece;
      } else {
        std::string quoted = quote(decodeRawName(std::string("\"").append(piece).append("\"")));
        out_ += std::string_view(quoted).substr(1, quoted.size() - 2);
      }
      contents.remove_prefix(end);
      spillWhenFull();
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
};

}  // namespace

Error indentSortedRawTo(std::string_view raw, const TextSink& sink) {
  // Checked whole first, so that an invalid document writes nothing.
  if (Error err = validate(raw)) return err;
  SortedWriter(raw, sink).run();
  return Error();
}

}  // namespace vl::json
