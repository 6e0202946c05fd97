#include "json/json.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/check_beside.h"
#include "json/raw_scan.h"
#include "json/runs_in_order.h"
#include "text/number.h"
#include "text/utf8.h"

namespace vl::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int utf8Length(const unsigned char* p, const unsigned char* end) {
  return static_cast<int>(text::sequenceLength(std::string_view(reinterpret_cast<const char*>(p), end - p)));
}

// U+2028 and U+2029 end a line in JavaScript, so they never appear unescaped.
bool isLineSeparator(const unsigned char* p, const unsigned char* end) {
  return end - p >= 3 && p[0] == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9);
}

void appendLineSeparatorEscape(std::string& out, const unsigned char* p) {
  out += p[2] == 0xA8 ? "\\u2028" : "\\u2029";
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

// For checking a string without copying it: what ends it or must be looked at.
constexpr std::array<unsigned char, 256> kCheckClass = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = kSpecial;
  t['"'] = t['\\'] = kSpecial;
  return t;
}();

// For writing: also the characters that get escaped for embedding in HTML.
constexpr std::array<unsigned char, 256> kWriteClass = [] {
  std::array<unsigned char, 256> t = kReadClass;
  t['<'] = t['>'] = t['&'] = kSpecial;
  return t;
}();


// Eight bytes at a time: which words hold a byte that ends a plain run. Of the
// flags a word gets, the lowest is always exact (borrows only run towards higher
// bytes), which is all that finding the end of a run needs.
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;
uint64_t bytesBelow(uint64_t w, unsigned char n) { return (w - kOnes * n) & ~w & kHighBits; }
uint64_t bytesEqual(uint64_t w, unsigned char c) { return bytesBelow(w ^ (kOnes * c), 1); }

#if defined(__SSE2__)
// Sixteen bytes at a time where the processor can (every x86-64 one): a mask of the bytes.
using Block = __m128i;
Block blockEqual(Block v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
Block blockQuoteOrBackslash(Block v) { return _mm_or_si128(blockEqual(v, '"'), blockEqual(v, '\\')); }
Block blockControl(Block v) { return blockEqual(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), 0x1F); }
// A signed comparison: the bytes from 0x80 up are below 0x20 as well.
Block blockControlOrHigh(Block v) { return _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)); }
#endif

// The bytes that end a plain run, a word at a time, a block at a time and one by one.
struct ReadBytes {
  static uint64_t word(uint64_t w) {
    return bytesBelow(w, 0x20) | bytesEqual(w, '"') | bytesEqual(w, '\\') | (w & kHighBits);
  }
#if defined(__SSE2__)
  static Block block(Block v) { return _mm_or_si128(blockControlOrHigh(v), blockQuoteOrBackslash(v)); }
#endif
  static constexpr const std::array<unsigned char, 256>& table = kReadClass;
};

struct CheckBytes {
  static uint64_t word(uint64_t w) { return bytesBelow(w, 0x20) | bytesEqual(w, '"') | bytesEqual(w, '\\'); }
#if defined(__SSE2__)
  static Block block(Block v) { return _mm_or_si128(blockControl(v), blockQuoteOrBackslash(v)); }
#endif
  static constexpr const std::array<unsigned char, 256>& table = kCheckClass;
};

struct WriteBytes {
  static uint64_t word(uint64_t w) {
    return ReadBytes::word(w) | bytesEqual(w, '<') | bytesEqual(w, '>') | bytesEqual(w, '&');
  }
#if defined(__SSE2__)
  static Block block(Block v) {
    Block html = _mm_or_si128(_mm_or_si128(blockEqual(v, '<'), blockEqual(v, '>')), blockEqual(v, '&'));
    return _mm_or_si128(ReadBytes::block(v), html);
  }
#endif
  static constexpr const std::array<unsigned char, 256>& table = kWriteClass;
};

// The end of the run of plain bytes that starts at p: the first byte that
// `Bytes::table` does not call plain.
template <class Bytes>
const unsigned char* skipPlain(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const Block bytes = _mm_loadu_si128(reinterpret_cast<const Block*>(p));
    auto found = static_cast<unsigned>(_mm_movemask_epi8(Bytes::block(bytes)));
    if (found != 0) return p + std::countr_zero(found);
    p += 16;
  }
#endif
  while (end - p >= 8) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if (uint64_t found = Bytes::word(w)) {
      if constexpr (std::endian::native == std::endian::little) return p + std::countr_zero(found) / 8;
      break;
    }
    p += 8;
  }
  while (p < end && Bytes::table[*p] == kPlain) ++p;
  return p;
}

// Copies n bytes; the short copies most tokens make go without a library call,
// as two fixed-size copies that may overlap.
void copyBytes(char* to, const char* from, size_t n) {
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(to, from, 2);
    std::memcpy(to + n - 2, from + n - 2, 2);
  } else if (n == 1) {
    *to = *from;
  }
}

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
  for (;;) {
    p = skipPlain<WriteBytes>(p, end);
    if (p == end) break;
    if (kWriteClass[*p] == kSpecial) {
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

// A string's contents as they are read: a view of the input where nothing needed
// decoding (the usual case), else decoded into the heap block they are to live in,
// which grows in place, so that a long text is never copied.
class DecodedText {
 public:
  DecodedText() = default;
  DecodedText(const DecodedText&) = delete;
  DecodedText& operator=(const DecodedText&) = delete;
  ~DecodedText() { std::free(block_); }

  void setPlain(std::string_view text) {
    plain_ = text;
    decoding_ = false;
  }
  void startDecoding() {
    decoding_ = true;
    length_ = 0;
  }
  void append(const char* p, size_t n) {
    if (n == 0) return;
    if (n > capacity_ - length_) grow(n);
    std::memcpy(block_ + kHeader + length_, p, n);
    length_ += n;
  }
  void append(std::string_view s) { append(s.data(), s.size()); }
  void push_back(char c) { append(&c, 1); }

  // Puts the text in `slot`, which holds none.
  void moveTo(detail::TextSlot& slot) {
    if (!decoding_) return slot.setText(plain_);
    // A short text goes in place, and the block stays for the next one.
    if (length_ <= detail::TextSlot::kInline) return slot.setText({block_ + kHeader, length_});
    std::memcpy(block_, &length_, kHeader);
    char* fitted = static_cast<char*>(std::realloc(block_, kHeader + length_));
    slot.adoptBlock(fitted ? fitted : block_);
    block_ = nullptr;
    capacity_ = 0;
  }

 private:
  static constexpr size_t kHeader = sizeof(size_t);

  // Doubling keeps appends cheap; a large block grows without being copied.
  void grow(size_t more) {
    size_t capacity = std::max({length_ + more, 2 * capacity_, size_t{64}});
    void* grown = std::realloc(block_, kHeader + capacity);
    if (!grown) throw std::bad_alloc();
    block_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }

  std::string_view plain_;
  bool decoding_ = false;
  char* block_ = nullptr;  // room for the length, then the text
  size_t length_ = 0;
  size_t capacity_ = 0;
};

// The tokenizer both the DOM parser and the raw passes stand on: a cursor over the
// input and the first syntax error met (the message a common decoder gives).
class Scanner {
 public:
  explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

 protected:
  bool atEnd() const { return p_ == end_; }

  void skipSpace() {
    while (p_ < end_ && isJSONSpace(*p_)) ++p_;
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

  // Reads a string's contents; p_ is just past the opening quote.
  bool readString(DecodedText& out) {
    auto* p = reinterpret_cast<const unsigned char*>(p_);
    auto* end = reinterpret_cast<const unsigned char*>(end_);
    auto* run = p;
    bool decoding = false;
    // Up to the first escape or invalid byte the text is the input's own.
    auto flush = [&] {
      if (!decoding) {
        out.startDecoding();
        decoding = true;
      }
      out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    };
    for (;;) {
      p = skipPlain<ReadBytes>(p, end);
      if (p == end) return failEnd();
      unsigned char c = *p;
      if (c == '"') {
        if (decoding) {
          flush();
        } else {
          out.setPlain(std::string_view(p_, reinterpret_cast<const char*>(p) - p_));
        }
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
      out.append(kReplacement);
      run = ++p;
    }
  }

  // Decodes the escape whose backslash p_ is at; a surrogate that is not half of a
  // pair becomes U+FFFD.
  bool decodeEscape(DecodedText& out) {
    const char* start = p_;
    if (!skipEscape()) return false;
    char c = start[1];
    if (c != 'u') {
      static constexpr std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
      out.push_back(to[from.find(c)]);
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
    std::string rune;  // at most four bytes: never allocated
    text::appendRune(rune, cp);
    out.append(rune);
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

namespace {

// Walks a document token by token, validating it, and tells a sink what it meets.
// The raw passes and the first pass of parsing are walks with different sinks.
template <class Sink>
class Walker : Scanner {
 public:
  Walker(std::string_view text, Sink& sink) : Scanner(text), sink_(sink) {}

  // Validates the first value, and then, for a whole document, that only white
  // space follows it.
  Result<size_t> run(bool wholeDocument) {
    const char* start = p_;
    if (!walk(wholeDocument)) return error();
    return static_cast<size_t>(p_ - start);
  }

 private:
  bool walk(bool wholeDocument) {
    skipSpace();
    for (;;) {
      bool opened = false;
      if (!walkScalarOrOpen(opened)) return false;
      if (opened) continue;
      // A complete value: go on in its container, closing containers as they end.
      for (;;) {
        if (open_.empty()) {
          if (!wholeDocument) return true;
          skipSpace();
          return atEnd() || failHere("after top-level value");
        }
        skipSpace();
        if (atEnd()) return failEnd();
        bool isObject = open_.back() == '{';
        char c = *p_;
        if (c == ',') {
          ++p_;
          sink_.comma(open_.size());
          if constexpr (requires { sink_.listComma(p_); }) {
            if (open_.size() == 1) sink_.listComma(p_);
          }
          if (isObject && !walkKey()) return false;
          skipSpace();
          break;
        }
        if (c != (isObject ? '}' : ']')) {
          return failHere(isObject ? "after object key:value pair" : "after array element");
        }
        ++p_;
        open_.pop_back();
        sink_.close(c, open_.size());
      }
    }
  }

  bool walkScalarOrOpen(bool& opened) {
    if (atEnd()) return failEnd();
    const char* start = p_;
    switch (*p_) {
      case '{':
      case '[': {
        if (open_.size() >= kMaxDepth) return fail("exceeded max depth");
        char open = *p_++;
        char close = open == '{' ? '}' : ']';
        skipSpace();
        if (p_ < end_ && *p_ == close) {
          ++p_;
          sink_.empty(open, close);
          return true;
        }
        open_ += open;
        opened = true;
        sink_.open(open, open_.size());
        if (open == '{' && !walkKey()) return false;
        skipSpace();
        return true;
      }
      case '"': return walkString(false);
      case 't': return scanLiteral("true") && scalar(start);
      case 'f': return scanLiteral("false") && scalar(start);
      case 'n': return scanLiteral("null") && scalar(start);
      default: break;
    }
    if (*p_ != '-' && !isDigit(*p_)) return failHere("looking for beginning of value");
    return scanNumber() && scalar(start);
  }

  bool scalar(const char* start) {
    sink_.scalar(start, p_);
    return true;
  }

  // A member name and its colon; p_ is at the white space before the name.
  bool walkKey() {
    skipSpace();
    if (atEnd()) return failEnd();
    if (*p_ != '"') return failHere("looking for beginning of object key string");
    if (!walkString(true)) return false;
    skipSpace();
    if (atEnd()) return failEnd();
    if (*p_ != ':') return failHere("after object key");
    ++p_;
    sink_.colon();
    return true;
  }

  // A string literal; p_ is at its opening quote. The sink gets it in pieces:
  // verbatim runs, and the bytes that written JSON must escape for HTML; or, for
  // a sink that decodes, the decoded contents.
  bool walkString(bool isKey) {
    if constexpr (Sink::kDecodes) {
      ++p_;
      if (!readString(sink_.decoded())) return false;
      if (isKey) {
        sink_.key();
      } else {
        sink_.string();
      }
      return true;
    } else {
      return copyString();
    }
  }

  bool copyString() {
    auto* p = reinterpret_cast<const unsigned char*>(p_ + 1);
    auto* end = reinterpret_cast<const unsigned char*>(end_);
    auto* run = reinterpret_cast<const unsigned char*>(p_);
    auto flush = [&] { sink_.verbatim(reinterpret_cast<const char*>(run), reinterpret_cast<const char*>(p)); };
    for (;;) {
      if constexpr (Sink::kCopies) {
        p = skipPlain<WriteBytes>(p, end);
      } else {
        p = skipPlain<CheckBytes>(p, end);
      }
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
      // Only a copying sink gets here: "<", ">" and "&", U+2028 and U+2029 are
      // escaped, other well-formed UTF-8 is copied, and any other byte is U+FFFD.
      int n = c < 0x80 ? 1 : utf8Length(p, end);
      if (n > 1 && !isLineSeparator(p, end)) {
        p += n;
        continue;
      }
      flush();
      if (n == 0) {
        sink_.replaced();
        n = 1;
      } else {
        sink_.escaped(p, static_cast<size_t>(n));
      }
      run = p += n;
    }
  }

  Sink& sink_;
  std::string open_;  // the brackets of the containers open at this point
};

// A walk that only validates.
struct NoOutput {
  static constexpr bool kCopies = false;
  static constexpr bool kDecodes = false;
  void verbatim(const char*, const char*) {}
  void scalar(const char*, const char*) {}
  void escaped(const unsigned char*, size_t) {}
  void replaced() {}
  void open(char, size_t) {}
  void close(char, size_t) {}
  void empty(char, char) {}
  void comma(size_t) {}
  void colon() {}
};

// A walk that validates a list and tells where the runs of its entries start.
struct RunFinder : NoOutput {
  const char* text;
  RunStarts& starts;
  void listComma(const char* at) { starts.comma(static_cast<size_t>(at - text)); }
};

// The raw passes' output: compact, or indented by two blanks per level. The text
// goes to `sink` in pieces of at most kPiece bytes as it is produced, and a long
// run of the input (a large string) goes to it without a copy.
class RawOutput {
 public:
  static constexpr bool kCopies = true;
  static constexpr bool kDecodes = false;
  static constexpr size_t kPiece = 64 * 1024;

  // `room`: about the size of the whole output, for a small one.
  RawOutput(bool indent, std::string_view prefix, const TextSink& sink, size_t room)
      : indent_(indent), lineStart_("\n" + std::string(prefix)), sink_(sink), buffer_(std::min(room, kPiece), '\0') {}

  void verbatim(const char* from, const char* to) { put(from, static_cast<size_t>(to - from)); }
  void scalar(const char* from, const char* to) { verbatim(from, to); }
  void escaped(const unsigned char* p, size_t length) {
    std::string escape;
    if (length == 3) {
      appendLineSeparatorEscape(escape, p);
    } else {
      appendEscaped(escape, *p);
    }
    put(escape.data(), escape.size());
  }
  void replaced() { put(kReplacement.data(), kReplacement.size()); }
  void open(char c, size_t depth) { punctuate(c, depth); }
  void close(char c, size_t depth) {
    newline(depth);
    put(c);
  }
  void empty(char open, char close) {
    put(open);
    put(close);
  }
  void comma(size_t depth) { punctuate(',', depth); }
  void colon() {
    if (indent_) return put(": ", 2);
    put(':');
  }

  // Hands what is still held to the sink.
  void spill() {
    if (used_ == 0) return;
    sink_(std::string_view(buffer_.data(), used_));
    used_ = 0;
  }

 private:
  // Text goes into a buffer of fixed size, which is cheaper per token than a
  // growing string.
  void put(char c) {
    if (used_ == buffer_.size()) spill();
    buffer_[used_++] = c;
  }
  void put(const char* p, size_t n) {
    if (n > buffer_.size() - used_) {
      spill();
      if (n >= buffer_.size()) return sink_(std::string_view(p, n));
    }
    copyBytes(buffer_.data() + used_, p, n);
    used_ += n;
  }

  void punctuate(char c, size_t depth) {
    put(c);
    newline(depth);
  }

  // When indenting: a line end, the prefix and the blanks of `depth` levels, in one copy.
  void newline(size_t depth) {
    if (!indent_) return;
    const size_t length = lineStart_.size() - blanks_ + 2 * depth;
    if (2 * depth > blanks_) {
      const size_t more = std::max(2 * depth, 2 * blanks_) - blanks_;
      lineStart_.append(more, ' ');
      blanks_ += more;
    }
    put(lineStart_.data(), length);
  }

  bool indent_;
  std::string lineStart_;  // a line end, the prefix for every line but the first, blanks
  size_t blanks_ = 0;      // at the end of lineStart_
  const TextSink& sink_;
  std::string buffer_;
  size_t used_ = 0;
};

Result<std::string> rewriteRaw(std::string_view raw, bool indent, std::string_view prefix = {}) {
  std::string result;
  // Room for the usual growth: pages of a large buffer cost nothing until written.
  result.reserve(raw.size() + 64 + (indent ? raw.size() : raw.size() / 8));
  const TextSink sink = [&result](std::string_view piece) { result.append(piece); };
  RawOutput output(indent, prefix, sink, result.capacity());
  auto walked = Walker<RawOutput>(raw, output).run(true);
  if (!walked) return walked.error();
  output.spill();
  return result;
}

Error indentWalk(std::string_view raw, std::string_view prefix, const TextSink& sink) {
  RawOutput output(true, prefix, sink, RawOutput::kPiece);
  auto walked = Walker<RawOutput>(raw, output).run(true);
  if (!walked) return walked.error();
  output.spill();
  return Error();
}

// Indented text held until the check running beside the indenting has found the
// document valid, then handed on; dropped if it is not. Past `limit` held bytes
// the indenting waits for the check.
class HeldOutput {
 public:
  HeldOutput(const TextSink& sink, size_t limit, CheckBeside& check) : sink_(sink), limit_(limit), check_(check) {
    // Reserved once: growing would copy the text; pages never written cost nothing.
    held_.reserve(limit);
  }

  void put(std::string_view piece) {
    if (!checked_ && held_.size() + piece.size() > limit_) {
      ignoreError(release(), "the indenting meets the same error");
    }
    if (checked_) {
      if (!failure_) sink_(piece);
      return;
    }
    held_.append(piece);
  }

  // Waits for the check and hands on what is held when it passed; the check's error otherwise.
  Error release() {
    if (checked_) return failure_;
    checked_ = true;
    failure_ = check_.wait();
    if (!failure_ && !held_.empty()) sink_(held_);
    std::string().swap(held_);
    return failure_;
  }

 private:
  const TextSink& sink_;
  size_t limit_;
  CheckBeside& check_;
  bool checked_ = false;
  Error failure_;
  std::string held_;
};

// Where the entries of a list begin (just past its bracket); 0 when `raw` is not a
// list that has entries.
size_t firstListEntry(std::string_view raw) {
  const size_t open = skipJSONSpace(raw, 0);
  if (open >= raw.size() || raw[open] != '[') return 0;
  const size_t entry = skipJSONSpace(raw, open + 1);
  return entry < raw.size() && raw[entry] != ']' ? open + 1 : 0;
}

// Run `run` of a list's entries indented as the walk of the whole list indents
// them, each entry walked as a document of its own, one level in; false when the
// list has no such run. Text that is not JSON gives some text: the check finds it.
bool indentRun(std::string_view list, RunStarts& starts, size_t run, const std::string& entryPrefix,
               std::string& out) {
  const std::optional<size_t> start = starts.waitFor(run);
  if (!start) return false;
  const TextSink append = [&out](std::string_view piece) { out.append(piece); };
  RawOutput output(true, entryPrefix, append, RawOutput::kPiece);
  if (run == 0) {
    output.open('[', 0);
  } else {
    output.comma(0);
  }
  for (size_t at = *start;;) {
    const Result<size_t> walked = Walker<RawOutput>(list.substr(at), output).run(false);
    if (!walked) break;
    at = skipJSONSpace(list, at + *walked);
    if (at >= list.size() || list[at] != ',') break;  // the end of the list
    if (RunStarts::startsRun(*start, ++at)) break;    // the next run's first entry
    output.comma(0);
  }
  output.spill();
  return true;
}

// A list is indented several runs of entries at a time, as the check beside finds
// where the runs start.
Error indentListTo(std::string_view list, size_t first, std::string_view prefix, const TextSink& sink,
                   size_t holdLimit) {
  RunStarts starts(first);
  CheckBeside check(list, starts);
  HeldOutput held(sink, holdLimit, check);
  const std::string entryPrefix = std::string(prefix) + "  ";
  writeRunsInOrder(
      [&](size_t, size_t run, std::string& out) { return indentRun(list, starts, run, entryPrefix, out); },
      [&held](std::string_view piece) { held.put(piece); });
  held.put("\n" + std::string(prefix) + "]");
  return held.release();
}

}  // namespace

// Parsing builds the tree in the walk that validates the text. The children of
// the open containers wait on two stacks; a container is built at its exact size
// when it closes, by moving them in, so nothing is reallocated and nothing recurses.
class Parser {
 public:
  static constexpr bool kCopies = false;
  static constexpr bool kDecodes = true;

  Value take() { return std::move(root_); }

  // Where the walk reads a string; string() or key() then takes it.
  DecodedText& decoded() { return decoded_; }
  void string() {
    Value& v = slot();
    v.slot_.setOwnerBits(static_cast<unsigned>(Type::String));
    decoded_.moveTo(v.slot_);
  }
  void key() { decoded_.moveTo(members_.emplace_back().first.slot_); }

  // A literal or a number.
  void scalar(const char* from, const char* to) {
    Value& v = slot();
    switch (*from) {
      case 't':
      case 'f': v.setBool(*from == 't'); return;
      case 'n': return;
      default: v.setText(Type::Number, std::string_view(from, static_cast<size_t>(to - from)));
    }
  }

  void open(char c, size_t) {
    bool isObject = c == '{';
    open_.push_back({isObject ? members_.size() : items_.size(), isObject});
  }
  void close(char c, size_t) {
    size_t first = open_.back().first;
    open_.pop_back();
    // The children leave the stacks before the slot is found: an array's slot is on them.
    if (c == '}') {
      Object members = takeFrom(members_, first);
      slot().setObject(std::move(members));
    } else {
      Array items = takeFrom(items_, first);
      slot().setArray(std::move(items));
    }
  }
  void empty(char open, char) {
    if (open == '{') {
      slot().setObject({});
    } else {
      slot().setArray({});
    }
  }
  void comma(size_t) {}
  void colon() {}

 private:
  struct Open {
    size_t first;  // its first child on the stack
    bool isObject;
  };

  // Where the next complete value goes: in an object, the member whose name was
  // just read.
  Value& slot() {
    if (open_.empty()) return root_;
    if (open_.back().isObject) return members_.back().second;
    return items_.emplace_back();
  }

  template <class T>
  static List<T> takeFrom(std::vector<T>& stack, size_t first) {
    auto from = stack.begin() + static_cast<ptrdiff_t>(first);
    List<T> taken(std::make_move_iterator(from), std::make_move_iterator(stack.end()));
    stack.erase(from, stack.end());
    return taken;
  }

  DecodedText decoded_;
  Value root_;
  std::vector<Value> items_;     // the items of the open arrays, innermost last
  std::vector<Member> members_;  // the members of the open objects, innermost last
  std::vector<Open> open_;
};

namespace {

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

namespace detail {

void TextSlot::setLongText(std::string_view text) {
  auto* block = static_cast<char*>(std::malloc(sizeof(size_t) + text.size()));
  if (!block) throw std::bad_alloc();
  const size_t length = text.size();
  std::memcpy(block, &length, sizeof length);
  std::memcpy(block + sizeof length, text.data(), length);
  adoptBlock(block);
}

}  // namespace detail

static_assert(sizeof(Value) == 16 && sizeof(Member) == 32);
static_assert(static_cast<unsigned>(Type::Null) == 0, "a zeroed slot is null");

// Copying and freeing go down at most kRecursionLevels containers by recursion;
// deeper ones wait on a work list, so a tree at the depth limit cannot overflow
// the stack.
struct Tree {
  static constexpr int kRecursionLevels = 64;

  static bool isContainer(const Value& v) { return v.isArray() || v.isObject(); }

  template <class V, class F>
  static void forEachChild(V& v, F visit) {
    if (v.isArray()) {
      for (auto& item : v.arrayList()) visit(item);
    } else if (v.isObject()) {
      for (auto& member : v.objectList()) visit(member.second);
    }
  }

  // Frees every container nested in v, leaving its children flat. (A work list that
  // cannot grow ends the program, as running out of memory anywhere else would.)
  static void flatten(Value& v) noexcept {
    std::vector<Value> deferred;
    flattenLevels(v, 0, deferred);
    while (!deferred.empty()) {
      Value next = std::move(deferred.back());
      deferred.pop_back();
      flattenLevels(next, 0, deferred);
    }
  }

  static void flattenLevels(Value& v, int level, std::vector<Value>& deferred) noexcept {
    forEachChild(v, [&](Value& child) {
      if (!isContainer(child)) return;
      if (level + 1 < kRecursionLevels) {
        flattenLevels(child, level + 1, deferred);
      } else {
        deferred.push_back(std::move(child));
      }
      child.release();
    });
  }

  // `to` is null. On failure it is left null again and the error goes on.
  static void copy(Value& to, const Value& from) {
    std::vector<std::pair<Value*, const Value*>> deferred;
    try {
      copyLevels(to, from, 0, deferred);
      while (!deferred.empty()) {
        auto [next, source] = deferred.back();
        deferred.pop_back();
        copyLevels(*next, *source, 0, deferred);
      }
    } catch (...) {
      to.destroy();
      throw;
    }
  }

  // Each container is reserved at its size first, so the places of its children
  // stay where the work list points.
  static void copyLevels(Value& to, const Value& from, int level, std::vector<std::pair<Value*, const Value*>>& deferred) {
    auto copyChild = [&](Value& child, const Value& source) {
      if (isContainer(source) && level + 1 >= kRecursionLevels) {
        deferred.emplace_back(&child, &source);
      } else {
        copyLevels(child, source, level + 1, deferred);
      }
    };
    switch (from.type()) {
      case Type::Null: return;
      case Type::Bool: to = Value::boolean(from.asBool()); return;
      case Type::Number:
      case Type::String: to.setText(from.type(), from.slot_.text()); return;
      case Type::Array:
        to = Value::array();
        to.arrayList().reserve(from.arrayList().size());
        for (const Value& item : from.arrayList()) copyChild(to.arrayList().emplace_back(), item);
        return;
      case Type::Object:
        to = Value::object();
        to.objectList().reserve(from.objectList().size());
        for (const Member& m : from.objectList()) copyChild(to.objectList().emplace_back(m.first, Value()).second, m.second);
        return;
    }
  }
};

Value::Value(const Value& other) { Tree::copy(*this, other); }

Value& Value::operator=(const Value& other) {
  if (this != &other) *this = Value(other);
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this == &other) return *this;
  // `other` may live inside this value (v = std::move(v.items()[0])): take it out first.
  Value taken(std::move(other));
  destroy();
  new (this) Value(std::move(taken));
  return *this;
}

void Value::destroy() noexcept {
  if (Tree::isContainer(*this)) Tree::flatten(*this);
  release();
}

void Value::release() noexcept {
  switch (type()) {
    case Type::Array: arrayList().~Array(); break;
    case Type::Object: objectList().~Object(); break;
    default: slot_.freeText(); break;
  }
  slot_ = {};
}

void Value::setText(Type type, std::string_view text) {
  slot_.setOwnerBits(static_cast<unsigned>(type));
  slot_.setText(text);
}

void Value::setBool(bool b) noexcept {
  slot_.setOwnerBits(static_cast<unsigned>(Type::Bool));
  ::new (slot_.payload()) bool(b);
}

Value Value::boolean(bool b) {
  Value v;
  v.setBool(b);
  return v;
}

Value Value::numberText(std::string_view text) {
  Value v;
  if (isNumberText(text)) v.setText(Type::Number, text);
  return v;
}

Value Value::number(int64_t n) { return numberText(std::to_string(n)); }
Value Value::number(uint64_t n) { return numberText(std::to_string(n)); }

Value Value::number(double d) {
  if (!std::isfinite(d)) return Value();
  return numberText(formatNumber(d));
}

Value Value::string(std::string_view s) {
  Value v;
  v.setText(Type::String, s);
  return v;
}

Value Value::array(Array items) {
  Value v;
  v.setArray(std::move(items));
  return v;
}

Value Value::object(Object members) {
  Value v;
  v.setObject(std::move(members));
  return v;
}

bool Value::asBool() const { return isBool() && payloadAs<bool>(); }

const Array& Value::items() const {
  static const Array empty;
  return isArray() ? arrayList() : empty;
}

Array& Value::items() {
  if (isArray()) return arrayList();
  thread_local Array scratch;
  scratch.clear();
  return scratch;
}

const Object& Value::members() const {
  static const Object empty;
  return isObject() ? objectList() : empty;
}

Object& Value::members() {
  if (isObject()) return objectList();
  thread_local Object scratch;
  scratch.clear();
  return scratch;
}

double Value::asDouble() const {
  if (!isNumber()) return std::nan("");
  std::string_view t = text();
  double d = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
  // Out of range: strtod gives the infinity or the zero the magnitude calls for.
  if (ec == std::errc::result_out_of_range) return std::strtod(std::string(t).c_str(), nullptr);
  return ec == std::errc() ? d : std::nan("");
}

std::optional<int64_t> Value::asInt64() const {
  if (!isNumber()) return std::nullopt;
  std::string_view t = text();
  int64_t n = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  return n;
}

const Value* Value::find(std::string_view key) const {
  const Object& m = members();
  for (auto it = m.rbegin(); it != m.rend(); ++it) {
    if (it->first == key) return &it->second;
  }
  return nullptr;
}

Value* Value::find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Value*>(this)->find(key));
}

Value& Value::set(Key key, Value value) {
  if (!isObject()) *this = object();
  Object& m = members();
  auto same = [&](const Member& member) { return member.first == key; };
  auto it = std::find_if(m.begin(), m.end(), same);
  if (it == m.end()) return m.emplace_back(std::move(key), std::move(value)).second;
  it->second = std::move(value);
  size_t at = static_cast<size_t>(it - m.begin());
  m.erase(std::remove_if(m.begin() + static_cast<ptrdiff_t>(at) + 1, m.end(), same), m.end());
  return m[at].second;
}

bool Value::erase(std::string_view key) {
  if (!isObject()) return false;
  return json::erase_if(members(), [&](const Member& m) { return m.first == key; }) > 0;
}

void Value::push(Value v) {
  if (!isArray()) *this = array();
  items().push_back(std::move(v));
}

bool Value::operator==(const Value& other) const {
  if (type() != other.type()) return false;
  switch (type()) {
    case Type::Null: return true;
    case Type::Bool: return asBool() == other.asBool();
    case Type::Number:
    case Type::String: return slot_.text() == other.slot_.text();
    case Type::Array: return arrayList() == other.arrayList();
    case Type::Object: return objectList() == other.objectList();
  }
  return false;
}

namespace {

Result<Value> parseDocument(std::string_view text, bool wholeDocument) {
  Parser parser;
  auto length = Walker<Parser>(text, parser).run(wholeDocument);
  if (!length) return length.error();
  return parser.take();
}

}  // namespace

Result<Value> parse(std::string_view text) { return parseDocument(text, true); }

Result<Value> parseFirst(std::string_view text) { return parseDocument(text, false); }

Error validate(std::string_view text) {
  NoOutput none;
  auto walked = Walker<NoOutput>(text, none).run(true);
  return walked ? Error() : walked.error();
}

bool valid(std::string_view text) { return !validate(text); }

Error validateFindingRuns(std::string_view list, RunStarts& starts) {
  RunFinder finder{{}, list.data(), starts};
  auto walked = Walker<RunFinder>(list, finder).run(true);
  return walked ? Error() : walked.error();
}

std::string write(const Value& value, WriteOptions options) {
  std::string out;
  Writer(out, options).write(value);
  return out;
}

void StreamWriter::newline(size_t depth) {
  if (!indent_) return;
  out_ += '\n';
  out_.append(2 * depth, ' ');
}

void StreamWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (counts_.empty()) return;
  if (counts_.back()++ > 0) out_ += ',';
  newline(counts_.size());
}

StreamWriter& StreamWriter::open(char bracket) {
  beforeValue();
  out_ += bracket;
  counts_.push_back(0);
  return *this;
}

StreamWriter& StreamWriter::close(char bracket) {
  const bool empty = counts_.back() == 0;
  counts_.pop_back();
  if (!empty) newline(counts_.size());
  out_ += bracket;
  return *this;
}

StreamWriter& StreamWriter::beginObject() { return open('{'); }
StreamWriter& StreamWriter::endObject() { return close('}'); }
StreamWriter& StreamWriter::beginArray() { return open('['); }
StreamWriter& StreamWriter::endArray() { return close(']'); }

StreamWriter& StreamWriter::key(std::string_view name) {
  beforeValue();
  appendQuoted(out_, name);
  out_ += indent_ ? ": " : ":";
  afterKey_ = true;
  return *this;
}

StreamWriter& StreamWriter::string(std::string_view s) {
  beforeValue();
  appendQuoted(out_, s);
  return *this;
}

StreamWriter& StreamWriter::boolean(bool b) {
  beforeValue();
  out_ += b ? "true" : "false";
  return *this;
}

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  appendQuoted(out, s);
  return out;
}

Result<std::string> compactRaw(std::string_view raw) { return rewriteRaw(raw, false); }

Result<std::string> indentRaw(std::string_view raw) { return rewriteRaw(raw, true); }

Result<std::string> indentRaw(std::string_view raw, std::string_view prefix) {
  return rewriteRaw(raw, true, prefix);
}

Error indentRawTo(std::string_view raw, std::string_view prefix, const TextSink& sink, size_t holdLimit) {
  if (holdLimit == 0) {
    // Checked whole first, so that an invalid document writes nothing.
    if (Error err = validate(raw)) return err;
    return indentWalk(raw, prefix, sink);
  }
  if (const size_t first = firstListEntry(raw)) return indentListTo(raw, first, prefix, sink, holdLimit);
  CheckBeside check(raw, true);
  HeldOutput held(sink, holdLimit, check);
  Error walked = indentWalk(raw, prefix, [&held](std::string_view piece) { held.put(piece); });
  Error checked = held.release();
  return checked ? checked : walked;
}

std::string formatNumber(double d) {
  if (!std::isfinite(d)) return "null";
  double magnitude = std::fabs(d);
  if (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) return text::formatPlainDecimal(d);
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string s(buf, ptr);
  // A one-digit negative exponent loses its leading zero: 1e-07 is written 1e-7.
  size_t n = s.size();
  if (n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);
  return s;
}

}  // namespace vl::json
