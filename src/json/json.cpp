#include "json/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vl::json {

namespace {

// Deep enough for any real document, shallow enough that nothing recursive overflows.
constexpr size_t kMaxDepth = 10000;

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence that starts with the non-ASCII byte at p,
// or 0 when it is not one (overlong forms, surrogates and code points past U+10FFFF
// included).
int utf8Length(const unsigned char* p, const unsigned char* end) {
  unsigned char c = p[0];
  auto cont = [&](int i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return p + i < end && p[i] >= lo && p[i] <= hi;
  };
  if (c < 0xC2) return 0;
  if (c < 0xE0) return cont(1) ? 2 : 0;
  if (c < 0xF0) {
    unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
    unsigned char hi = c == 0xED ? 0x9F : 0xBF;
    return cont(1, lo, hi) && cont(2) ? 3 : 0;
  }
  if (c < 0xF5) {
    unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
    unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
    return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

// U+2028 and U+2029 end a line in JavaScript, so they never appear unescaped.
bool isLineSeparator(const unsigned char* p, const unsigned char* end) {
  return end - p >= 3 && p[0] == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9);
}

void appendLineSeparatorEscape(std::string& out, const unsigned char* p) {
  out += p[2] == 0xA8 ? "\\u2028" : "\\u2029";
}

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Bytes that end a run of string content that is copied unchanged.
enum ByteClass : unsigned char { kPlain = 0, kSpecial = 1, kNonAscii = 2 };

// For reading: the quote, the backslash and control characters.
constexpr std::array<unsigned char, 256> kReadClass = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = kSpecial;
  t['"'] = t['\\'] = kSpecial;
  for (int c = 0x80; c < 0x100; ++c) t[c] = kNonAscii;
  return t;
}();

// For writing: also the characters that get escaped for embedding in HTML.
constexpr std::array<unsigned char, 256> kWriteClass = [] {
  std::array<unsigned char, 256> t = kReadClass;
  t['<'] = t['>'] = t['&'] = kSpecial;
  return t;
}();

// For the raw passes: every non-ASCII byte passes except the lead byte of U+2028/U+2029.
constexpr std::array<unsigned char, 256> kRawClass = [] {
  std::array<unsigned char, 256> t = kWriteClass;
  for (int c = 0x80; c < 0x100; ++c) t[c] = kPlain;
  t[0xE2] = kNonAscii;
  return t;
}();

void appendEscaped(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    default: break;
  }
  char buf[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
  out.append(buf, sizeof buf);
}

void appendQuoted(std::string& out, std::string_view s) {
  out += '"';
  auto* p = reinterpret_cast<const unsigned char*>(s.data());
  auto* end = p + s.size();
  auto* run = p;
  auto flush = [&] { out.append(reinterpret_cast<const char*>(run), p - run); };
  while (p < end) {
    unsigned char cls = kWriteClass[*p];
    if (cls == kPlain) {
      ++p;
      continue;
    }
    if (cls == kSpecial) {
      flush();
      appendEscaped(out, *p++);
      run = p;
      continue;
    }
    int n = utf8Length(p, end);
    if (n == 0 || isLineSeparator(p, end)) {
      flush();
      if (n == 0) {
        out += "\\ufffd";
        ++p;
      } else {
        appendLineSeparatorEscape(out, p);
        p += 3;
      }
      run = p;
      continue;
    }
    p += n;
  }
  flush();
  out += '"';
}

// How a byte is named in a syntax error.
std::string describe(char c) {
  if (c == '\'') return "'\\''";
  if (c >= 0x20 && c < 0x7F) return fmt::format("'{}'", c);
  return fmt::format("'\\x{:02x}'", static_cast<unsigned char>(c));
}

}  // namespace

// The tokenizer both the DOM parser and the raw passes stand on: a cursor over the
// input and the first syntax error met (the message a common decoder gives).
class Scanner {
 public:
  explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

 protected:
  bool atEnd() const { return p_ == end_; }

  void skipSpace() {
    while (p_ < end_ && isSpace(*p_)) ++p_;
  }

  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }
  bool failHere(std::string_view context) {
    if (atEnd()) return failEnd();
    return fail(fmt::format("invalid character {} {}", describe(*p_), context));
  }
  bool failEnd() { return fail("unexpected end of JSON input"); }
  Error error() const { return Error::make(error_); }

  // Consumes a number; p_ is at its first byte ('-' or a digit).
  bool scanNumber() {
    if (*p_ == '-') ++p_;
    if (atEnd()) return failEnd();
    if (*p_ == '0') {
      ++p_;
    } else if (isDigit(*p_)) {
      while (p_ < end_ && isDigit(*p_)) ++p_;
    } else {
      return failHere("in numeric literal");
    }
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (!scanDigits()) return false;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!scanDigits()) return false;
    }
    return true;
  }

  // Consumes `word` (true, false or null); p_ is at its first byte.
  bool scanLiteral(std::string_view word) {
    for (char expected : word) {
      if (atEnd()) return failEnd();
      if (*p_ != expected) {
        return failHere(fmt::format("in literal {} (expecting {})", word, describe(expected)));
      }
      ++p_;
    }
    return true;
  }

  // Four hex digits after "\u"; p_ is at the first of them.
  bool scanHex4(uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (atEnd()) return failEnd();
      int h = hexValue(*p_);
      if (h < 0) return failHere("in \\u hexadecimal character escape");
      value = value * 16 + static_cast<uint32_t>(h);
      ++p_;
    }
    return true;
  }

  // Checks the escape whose backslash p_ is at, and steps over it.
  bool skipEscape() {
    ++p_;
    if (atEnd()) return failEnd();
    char c = *p_;
    if (c == 'u') {
      ++p_;
      uint32_t ignored;
      return scanHex4(ignored);
    }
    if (std::strchr("\"\\/bfnrt", c) == nullptr || c == '\0') return failHere("in string escape code");
    ++p_;
    return true;
  }

  const char* p_;
  const char* end_;

 private:
  bool scanDigits() {
    if (atEnd()) return failEnd();
    if (!isDigit(*p_)) return failHere("in numeric literal");
    while (p_ < end_ && isDigit(*p_)) ++p_;
    return true;
  }

  std::string error_;
};

// Builds a Value without recursion: open containers are frames, their finished
// children wait on shared stacks until the container closes.
class Parser : Scanner {
 public:
  using Scanner::Scanner;

  Result<Value> run(bool wholeDocument) {
    Value root;
    skipSpace();
    if (!parseValue(root)) return error();
    if (wholeDocument) {
      skipSpace();
      if (!atEnd()) {
        failHere("after top-level value");
        return error();
      }
    }
    return root;
  }

 private:
  struct Frame {
    bool isObject;
    size_t firstValue;
    size_t firstKey;
  };

  bool parseValue(Value& root) {
    Value v;
    for (;;) {
      skipSpace();
      bool opened = false;
      if (!parseScalarOrOpen(v, opened)) return false;
      if (opened) continue;
      // A complete value: hand it to its container, closing containers as they end.
      for (;;) {
        if (frames_.empty()) {
          root = std::move(v);
          return true;
        }
        values_.push_back(std::move(v));
        skipSpace();
        if (atEnd()) return failEnd();
        Frame& f = frames_.back();
        char c = *p_;
        if (c == ',') {
          ++p_;
          if (f.isObject && !parseKey()) return false;
          break;
        }
        if (c != (f.isObject ? '}' : ']')) {
          return failHere(f.isObject ? "after object key:value pair" : "after array element");
        }
        ++p_;
        closeFrame(v);
      }
    }
  }

  // Reads a scalar into v, or opens a container (opened = true; an empty one is
  // complete at once and read into v).
  bool parseScalarOrOpen(Value& v, bool& opened) {
    if (atEnd()) return failEnd();
    switch (*p_) {
      case '{':
      case '[': {
        if (frames_.size() >= kMaxDepth) return fail("exceeded max depth");
        bool isObject = *p_ == '{';
        ++p_;
        skipSpace();
        if (p_ < end_ && *p_ == (isObject ? '}' : ']')) {
          ++p_;
          v = isObject ? Value::object() : Value::array();
          return true;
        }
        frames_.push_back({isObject, values_.size(), keys_.size()});
        opened = true;
        return !isObject || parseKey();
      }
      case '"': {
        ++p_;
        v = Value();
        v.type_ = Type::String;
        return readString(v.text_);
      }
      case 't': v = Value::boolean(true); return scanLiteral("true");
      case 'f': v = Value::boolean(false); return scanLiteral("false");
      case 'n': v = Value(); return scanLiteral("null");
      default: break;
    }
    if (*p_ != '-' && !isDigit(*p_)) return failHere("looking for beginning of value");
    const char* start = p_;
    if (!scanNumber()) return false;
    v = Value();
    v.type_ = Type::Number;
    v.text_.assign(start, p_);
    return true;
  }

  // A member name and its colon; p_ is at the white space before the name.
  bool parseKey() {
    skipSpace();
    if (atEnd()) return failEnd();
    if (*p_ != '"') return failHere("looking for beginning of object key string");
    ++p_;
    if (!readString(keys_.emplace_back())) return false;
    skipSpace();
    if (atEnd()) return failEnd();
    if (*p_ != ':') return failHere("after object key");
    ++p_;
    return true;
  }

  void closeFrame(Value& v) {
    Frame f = frames_.back();
    frames_.pop_back();
    auto first = values_.begin() + static_cast<ptrdiff_t>(f.firstValue);
    if (f.isObject) {
      Object members;
      members.reserve(values_.size() - f.firstValue);
      auto key = keys_.begin() + static_cast<ptrdiff_t>(f.firstKey);
      for (auto it = first; it != values_.end(); ++it, ++key) {
        members.emplace_back(std::move(*key), std::move(*it));
      }
      keys_.resize(f.firstKey);
      v = Value::object(std::move(members));
    } else {
      v = Value::array(Array(std::make_move_iterator(first), std::make_move_iterator(values_.end())));
    }
    values_.resize(f.firstValue);
  }

  // Decodes a string's contents into out; p_ is just past the opening quote.
  bool readString(std::string& out) {
    auto* p = reinterpret_cast<const unsigned char*>(p_);
    auto* end = reinterpret_cast<const unsigned char*>(end_);
    auto* run = p;
    auto flush = [&] { out.append(reinterpret_cast<const char*>(run), p - run); };
    for (;;) {
      while (p < end && kReadClass[*p] == kPlain) ++p;
      if (p == end) return failEnd();
      unsigned char c = *p;
      if (c == '"') {
        flush();
        p_ = reinterpret_cast<const char*>(p + 1);
        return true;
      }
      if (c == '\\') {
        flush();
        p_ = reinterpret_cast<const char*>(p);
        if (!decodeEscape(out)) return false;
        p = run = reinterpret_cast<const unsigned char*>(p_);
        continue;
      }
      if (c < 0x20) {
        p_ = reinterpret_cast<const char*>(p);
        return failHere("in string literal");
      }
      int n = utf8Length(p, end);
      if (n > 0) {
        p += n;
        continue;
      }
      flush();
      out += kReplacement;
      run = ++p;
    }
  }

  // Decodes the escape whose backslash p_ is at; a surrogate that is not half of a
  // pair becomes U+FFFD.
  bool decodeEscape(std::string& out) {
    const char* start = p_;
    if (!skipEscape()) return false;
    char c = start[1];
    if (c != 'u') {
      static constexpr std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
      out += to[from.find(c)];
      return true;
    }
    uint32_t cp;
    p_ = start + 2;
    scanHex4(cp);
    if (cp >= 0xD800 && cp < 0xE000) {
      uint32_t low = 0;
      bool paired = cp < 0xDC00 && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u' &&
                    std::all_of(p_ + 2, p_ + 6, [](char h) { return hexValue(h) >= 0; });
      if (paired) {
        const char* afterFirst = p_;
        p_ += 2;
        scanHex4(low);
        paired = low >= 0xDC00 && low < 0xE000;
        if (!paired) p_ = afterFirst;
      }
      cp = paired ? 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00) : 0xFFFD;
    }
    appendUtf8(out, cp);
    return true;
  }

  std::vector<Frame> frames_;
  std::vector<Value> values_;
  std::vector<std::string> keys_;
};

namespace {

// The raw passes: validates and copies a document token by token, dropping white
// space (and, when indenting, adding its own) and escaping <, >, &, U+2028 and
// U+2029 inside strings. Everything else, escapes and number texts included, is
// copied as it stands.
class RawRewriter : Scanner {
 public:
  RawRewriter(std::string_view raw, bool indent) : Scanner(raw), indent_(indent) {
    out_.reserve(raw.size() + (indent ? raw.size() / 2 : 0));
  }

  Result<std::string> run() {
    if (!rewrite()) return error();
    return std::move(out_);
  }

 private:
  bool rewrite() {
    skipSpace();
    for (;;) {
      bool opened = false;
      if (!copyScalarOrOpen(opened)) return false;
      if (opened) continue;
      for (;;) {
        skipSpace();
        if (open_.empty()) {
          if (!atEnd()) return failHere("after top-level value");
          return true;
        }
        if (atEnd()) return failEnd();
        bool isObject = open_.back() == '{';
        char c = *p_;
        if (c == ',') {
          ++p_;
          out_ += ',';
          newline();
          if (isObject && !copyKey()) return false;
          skipSpace();
          break;
        }
        if (c != (isObject ? '}' : ']')) {
          return failHere(isObject ? "after object key:value pair" : "after array element");
        }
        ++p_;
        open_.pop_back();
        newline();
        out_ += c;
      }
    }
  }

  bool copyScalarOrOpen(bool& opened) {
    if (atEnd()) return failEnd();
    const char* start = p_;
    switch (*p_) {
      case '{':
      case '[': {
        if (open_.size() >= kMaxDepth) return fail("exceeded max depth");
        char open = *p_++;
        char close = open == '{' ? '}' : ']';
        skipSpace();
        out_ += open;
        if (p_ < end_ && *p_ == close) {
          ++p_;
          out_ += close;
          return true;
        }
        open_ += open;
        opened = true;
        newline();
        if (open == '{' && !copyKey()) return false;
        skipSpace();
        return true;
      }
      case '"': return copyString();
      case 't': return scanLiteral("true") && copy(start);
      case 'f': return scanLiteral("false") && copy(start);
      case 'n': return scanLiteral("null") && copy(start);
      default: break;
    }
    if (*p_ != '-' && !isDigit(*p_)) return failHere("looking for beginning of value");
    return scanNumber() && copy(start);
  }

  bool copy(const char* start) {
    out_.append(start, p_);
    return true;
  }

  // A member name and its colon; p_ is at the white space before the name.
  bool copyKey() {
    skipSpace();
    if (atEnd()) return failEnd();
    if (*p_ != '"') return failHere("looking for beginning of object key string");
    if (!copyString()) return false;
    skipSpace();
    if (atEnd()) return failEnd();
    if (*p_ != ':') return failHere("after object key");
    ++p_;
    out_ += indent_ ? ": " : ":";
    return true;
  }

  // Copies a string literal; p_ is at its opening quote.
  bool copyString() {
    auto* p = reinterpret_cast<const unsigned char*>(p_ + 1);
    auto* end = reinterpret_cast<const unsigned char*>(end_);
    auto* run = reinterpret_cast<const unsigned char*>(p_);
    auto flush = [&] { out_.append(reinterpret_cast<const char*>(run), p - run); };
    for (;;) {
      while (p < end && kRawClass[*p] == kPlain) ++p;
      if (p == end) return failEnd();
      unsigned char c = *p;
      if (c == '"') {
        ++p;
        flush();
        p_ = reinterpret_cast<const char*>(p);
        return true;
      }
      if (c == '\\') {
        p_ = reinterpret_cast<const char*>(p);
        if (!skipEscape()) return false;
        p = reinterpret_cast<const unsigned char*>(p_);
        continue;
      }
      if (c < 0x20) {
        p_ = reinterpret_cast<const char*>(p);
        return failHere("in string literal");
      }
      if (c == 0xE2 && isLineSeparator(p, end)) {
        flush();
        appendLineSeparatorEscape(out_, p);
        run = p += 3;
        continue;
      }
      if (c == 0xE2) {
        ++p;
        continue;
      }
      flush();
      appendEscaped(out_, c);
      run = ++p;
    }
  }

  void newline() {
    if (!indent_) return;
    out_ += '\n';
    out_.append(2 * open_.size(), ' ');
  }

  bool indent_;
  std::string open_;  // the brackets of the containers being copied
  std::string out_;
};

class Writer {
 public:
  Writer(std::string& out, WriteOptions options) : out_(out), options_(options) {}

  void write(const Value& v) {
    switch (v.type()) {
      case Type::Null: out_ += "null"; return;
      case Type::Bool: out_ += v.asBool() ? "true" : "false"; return;
      case Type::Number: out_ += v.text(); return;
      case Type::String: appendQuoted(out_, v.asString()); return;
      case Type::Array: writeArray(v.items()); return;
      case Type::Object: writeObject(v.members()); return;
    }
  }

 private:
  void writeArray(const Array& items) {
    if (items.empty()) {
      out_ += "[]";
      return;
    }
    out_ += '[';
    ++depth_;
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) out_ += ',';
      newline();
      write(items[i]);
    }
    --depth_;
    newline();
    out_ += ']';
  }

  void writeObject(const Object& members) {
    if (members.empty()) {
      out_ += "{}";
      return;
    }
    // The members to write go on the shared scratch stack, above those of the
    // objects being written further out.
    size_t first = scratch_.size();
    for (const Member& m : members) scratch_.push_back(&m);
    if (options_.sortKeys) sortAndDropDuplicates(first);
    out_ += '{';
    ++depth_;
    for (size_t i = first; i < scratch_.size(); ++i) {
      if (i > first) out_ += ',';
      newline();
      const Member& m = *scratch_[i];
      appendQuoted(out_, m.first);
      out_ += options_.indent ? ": " : ":";
      write(m.second);
    }
    --depth_;
    newline();
    out_ += '}';
    scratch_.resize(first);
  }

  // A decoded object has one member per name, the last one read.
  void sortAndDropDuplicates(size_t first) {
    auto begin = scratch_.begin() + static_cast<ptrdiff_t>(first);
    std::stable_sort(begin, scratch_.end(),
                     [](const Member* a, const Member* b) { return a->first < b->first; });
    auto last = std::unique(std::make_reverse_iterator(scratch_.end()), std::make_reverse_iterator(begin),
                            [](const Member* a, const Member* b) { return a->first == b->first; });
    scratch_.erase(begin, last.base());
  }

  void newline() {
    if (!options_.indent) return;
    out_ += '\n';
    out_.append(2 * depth_, ' ');
  }

  std::string& out_;
  WriteOptions options_;
  size_t depth_ = 0;
  std::vector<const Member*> scratch_;
};

bool isNumberText(std::string_view text) {
  static constexpr auto matches = [](std::string_view s) {
    size_t i = 0;
    auto digits = [&] {
      size_t start = i;
      while (i < s.size() && isDigit(s[i])) ++i;
      return i > start;
    };
    if (i < s.size() && s[i] == '-') ++i;
    if (i < s.size() && s[i] == '0') {
      ++i;
    } else if (!digits()) {
      return false;
    }
    if (i < s.size() && s[i] == '.' && !(++i, digits())) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
      ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
      if (!digits()) return false;
    }
    return i == s.size();
  };
  return matches(text);
}

}  // namespace

std::string_view typeName(Type type) {
  switch (type) {
    case Type::Null: return "null";
    case Type::Bool: return "bool";
    case Type::Number: return "number";
    case Type::String: return "string";
    case Type::Array: return "array";
    case Type::Object: return "object";
  }
  return "null";
}

Value Value::boolean(bool b) {
  Value v;
  v.type_ = Type::Bool;
  v.bool_ = b;
  return v;
}

Value Value::numberText(std::string text) {
  if (!isNumberText(text)) return Value();
  Value v;
  v.type_ = Type::Number;
  v.text_ = std::move(text);
  return v;
}

Value Value::number(int64_t n) { return numberText(std::to_string(n)); }
Value Value::number(uint64_t n) { return numberText(std::to_string(n)); }

Value Value::number(double d) {
  if (!std::isfinite(d)) return Value();
  return numberText(formatNumber(d));
}

Value Value::string(std::string s) {
  Value v;
  v.type_ = Type::String;
  v.text_ = std::move(s);
  return v;
}

Value Value::array(Array items) {
  Value v;
  v.type_ = Type::Array;
  v.array_ = std::move(items);
  return v;
}

Value Value::object(Object members) {
  Value v;
  v.type_ = Type::Object;
  v.object_ = std::move(members);
  return v;
}

double Value::asDouble() const {
  if (type_ != Type::Number) return std::nan("");
  double d = 0;
  auto [ptr, ec] = std::from_chars(text_.data(), text_.data() + text_.size(), d);
  // Out of range: strtod gives the infinity or the zero the magnitude calls for.
  if (ec == std::errc::result_out_of_range) return std::strtod(text_.c_str(), nullptr);
  return ec == std::errc() ? d : std::nan("");
}

std::optional<int64_t> Value::asInt64() const {
  if (type_ != Type::Number) return std::nullopt;
  int64_t n = 0;
  auto [ptr, ec] = std::from_chars(text_.data(), text_.data() + text_.size(), n);
  if (ec != std::errc() || ptr != text_.data() + text_.size()) return std::nullopt;
  return n;
}

const Value* Value::find(std::string_view key) const {
  if (type_ != Type::Object) return nullptr;
  for (auto it = object_.rbegin(); it != object_.rend(); ++it) {
    if (it->first == key) return &it->second;
  }
  return nullptr;
}

Value* Value::find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Value*>(this)->find(key));
}

Value& Value::set(std::string key, Value value) {
  if (type_ != Type::Object) *this = object();
  auto same = [&](const Member& m) { return m.first == key; };
  auto it = std::find_if(object_.begin(), object_.end(), same);
  if (it == object_.end()) return object_.emplace_back(std::move(key), std::move(value)).second;
  it->second = std::move(value);
  size_t index = static_cast<size_t>(it - object_.begin());
  object_.erase(std::remove_if(object_.begin() + static_cast<ptrdiff_t>(index) + 1, object_.end(), same),
                object_.end());
  return object_[index].second;
}

bool Value::erase(std::string_view key) {
  if (type_ != Type::Object) return false;
  size_t before = object_.size();
  std::erase_if(object_, [&](const Member& m) { return m.first == key; });
  return object_.size() != before;
}

bool Value::operator==(const Value& other) const {
  if (type_ != other.type_) return false;
  switch (type_) {
    case Type::Null: return true;
    case Type::Bool: return bool_ == other.bool_;
    case Type::Number:
    case Type::String: return text_ == other.text_;
    case Type::Array: return array_ == other.array_;
    case Type::Object: return object_ == other.object_;
  }
  return false;
}

Result<Value> parse(std::string_view text) { return Parser(text).run(true); }

Result<Value> parseFirst(std::string_view text) { return Parser(text).run(false); }

bool valid(std::string_view text) { return compactRaw(text).ok(); }

std::string write(const Value& value, WriteOptions options) {
  std::string out;
  Writer(out, options).write(value);
  return out;
}

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  appendQuoted(out, s);
  return out;
}

Result<std::string> compactRaw(std::string_view raw) { return RawRewriter(raw, false).run(); }

Result<std::string> indentRaw(std::string_view raw) { return RawRewriter(raw, true).run(); }

std::string formatNumber(double d) {
  if (!std::isfinite(d)) return "null";
  double magnitude = std::fabs(d);
  bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  char buf[64];
  auto [ptr, ec] =
      std::to_chars(buf, buf + sizeof buf, d, exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string s(buf, ptr);
  // A one-digit negative exponent loses its leading zero: 1e-07 is written 1e-7.
  size_t n = s.size();
  if (exponent && n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);
  return s;
}

}  // namespace vl::json
