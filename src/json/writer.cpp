// Writing JSON text: the escaping of strings, a document as it is produced, and
// a decoded tree, which goes through the same writer.
#include <algorithm>
#include <vector>

#include "json/bytes.h"
#include "json/json.h"

namespace vl::json {

void appendEscape(std::string& out, const unsigned char* p, size_t length) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (length == 3) {
    out += p[2] == 0xA8 ? "\\u2028" : "\\u2029";
    return;
  }
  if (const size_t at = kEscapedBytes.find(static_cast<char>(*p)); at != std::string_view::npos) {
    out += '\\';
    out += kEscapeLetters[at];
    return;
  }
  char buf[6] = {'\\', 'u', '0', '0', kHex[*p >> 4], kHex[*p & 0xF]};
  out.append(buf, sizeof buf);
}

// Copies the longest runs of bytes that need no escaping in one append each. skipPlain stops at a
// byte in kWriteStops. A well-formed multi-byte character other than a line separator is stepped
// over and stays in the run. Anything else ends the run and is escaped, and a new run starts after
// it.
void appendQuoted(std::string& out, std::string_view s) {
  out += '"';
  auto* p = reinterpret_cast<const unsigned char*>(s.data());
  auto* end = p + s.size();
  auto* run = p;
  for (;;) {
    p = skipPlain<kWriteStops>(p, end);
    // Well-formed characters other than U+2028 and U+2029 stay in the run.
    const int n = p < end && stopsAt(*p, kNonAscii) ? utf8Length(p, end) : 1;
    if (n > 1 && !isLineSeparator(p, end)) {
      p += n;
      continue;
    }
    // Flushes the pending run up to the stop, including at the end of the input.
    out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    if (p == end) break;
    // A length of 0 is written as the replacement character.
    if (n == 0) {
      out += "\\ufffd";
    } else {
      appendEscape(out, p, static_cast<size_t>(n));
    }
    run = p += std::max(n, 1);
  }
  out += '"';
}

std::string quote(std::string_view s) {
  std::string out;
  // Two extra bytes for the quotes; escapes may still make the string grow.
  out.reserve(s.size() + 2);
  appendQuoted(out, s);
  return out;
}

// A value right after a key follows its colon with no separator. At the top level nothing is
// added. Inside a container the count goes up with each value, and every value but the first is
// preceded by a comma; lines_ then appends its text for the current depth.
void StreamWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (counts_.empty()) return;
  if (counts_.back()++ > 0) out_ += ',';
  lines_.appendTo(out_, counts_.size());
}

StreamWriter& StreamWriter::open(char bracket) {
  beforeValue();
  out_ += bracket;
  // A new count of 0 keeps the container's first value from getting a comma.
  counts_.push_back(0);
  return *this;
}

// Needs an open container. An empty one closes directly after its bracket, as [] or {}, with
// nothing from lines_ between them.
StreamWriter& StreamWriter::close(char bracket) {
  const bool empty = counts_.back() == 0;
  counts_.pop_back();
  if (!empty) lines_.appendTo(out_, counts_.size());
  out_ += bracket;
  return *this;
}

StreamWriter& StreamWriter::key(std::string_view name) {
  beforeValue();
  appendQuoted(out_, name);
  out_ += lines_.colon();
  // Makes the next beforeValue add nothing, so the value follows the colon.
  afterKey_ = true;
  return *this;
}

StreamWriter& StreamWriter::string(std::string_view s) {
  beforeValue();
  appendQuoted(out_, s);
  return *this;
}

// The text goes in as it is, with no quoting.
StreamWriter& StreamWriter::value(std::string_view text) {
  beforeValue();
  out_ += text;
  return *this;
}

namespace {

class Writer {
 public:
  Writer(std::string& out, WriteOptions options) : stream_(out, options.indent), sortKeys_(options.sortKeys) {}

  void write(const Value& v) {
    switch (v.type()) {
      case Type::Null: stream_.value("null"); return;
      case Type::Bool: stream_.boolean(v.asBool()); return;
      // A number is written as its stored text, so its digits are not reformatted.
      case Type::Number: stream_.value(v.text()); return;
      case Type::String: stream_.string(v.asString()); return;
      case Type::Array: writeArray(v.items()); return;
      case Type::Object: writeObject(v.members()); return;
    }
  }

 private:
  void writeArray(const Array& items) {
    stream_.beginArray();
    for (const Value& item : items) write(item);
    stream_.endArray();
  }

  // Works on pointers to the members, so reordering them copies none. With sortKeys, everything
  // before the iterator that sortKeepingLast returns is erased, and only the rest is written.
  void writeObject(const Object& members) {
    std::vector<const Member*> order;
    for (const Member& m : members) order.push_back(&m);
    if (sortKeys_) {
      auto name = [](const Member* m) { return m->first.view(); };
      order.erase(order.begin(), sortKeepingLast(order.begin(), order.end(), name));
    }
    stream_.beginObject();
    for (const Member* m : order) {
      stream_.key(m->first);
      write(m->second);
    }
    stream_.endObject();
  }

  StreamWriter stream_;
  bool sortKeys_;
};

}  // namespace

std::string write(const Value& value, WriteOptions options) {
  std::string out;
  Writer(out, options).write(value);
  return out;
}

}  // namespace vl::json
