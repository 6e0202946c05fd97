// The tokenizer under every reader of JSON text: the parser, the validator and
// the raw passes walk a document with it. Private to the JSON layer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/core.h>

#include "base/error.h"
#include "json/bytes.h"
#include "json/json.h"
#include "json/raw_scan.h"
#include "text/utf8.h"

namespace vl::json {

// How a byte is named in a syntax error.
inline std::string describe(char c) {
  if (c == '\'') return "'\\''";
  if (c >= 0x20 && c < 0x7F) return fmt::format("'{}'", c);
  return fmt::format("'\\x{:02x}'", static_cast<unsigned char>(c));
}

// A string's contents as they are read: a view of the input where nothing needed
// decoding (the usual case), else decoded into a buffer that the next string reuses.
// It takes the pieces Scanner::scanString hands on.
class DecodedText {
 public:
  static constexpr bool kDecodes = true;

  void start() { decoding_ = false; }
  void run(const char* from, const char* to) {
    if (!decoding_) {
      decoded_.clear();
      decoding_ = true;
    }
    append(std::string_view(from, static_cast<size_t>(to - from)));
  }
  void last(const char* from, const char* to) {
    if (decoding_) return run(from, to);
    plain_ = std::string_view(from, static_cast<size_t>(to - from));
  }
  // An invalid byte (length 0) is read as U+FFFD.
  void special(const char* p, int length) {
    append(length == 0 ? kReplacement : std::string_view(p, static_cast<size_t>(length)));
  }
  void append(std::string_view s) { decoded_.append(s); }
  void push_back(char c) { decoded_.push_back(c); }

  std::string_view text() const { return decoding_ ? std::string_view(decoded_) : plain_; }

 private:
  std::string_view plain_;
  bool decoding_ = false;
  std::string decoded_;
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
  // At the end of the input, the error says so instead.
  bool failHere(std::string_view context) {
    if (atEnd()) return failEnd();
    return fail(fmt::format("invalid character {} {}", describe(*p_), context));
  }
  bool failEnd() { return fail("unexpected end of JSON input"); }
  Error error() const { return Error::make(error_); }

  // Consumes a number; p_ is at its first byte ('-' or a digit).
  bool scanNumber() {
    if (*p_ == '-') ++p_;
    if (p_ < end_ && *p_ == '0') {
      ++p_;
    } else if (!scanDigits()) {
      return false;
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
      if (atEnd() || *p_ != expected) {
        return failHere(fmt::format("in literal {} (expecting {})", word, describe(expected)));
      }
      ++p_;
    }
    return true;
  }

  // Four hex digits after "\u"; p_ is at the first of them.
  bool scanHex4(uint32_t& value) {
    if (end_ - p_ >= 4 && hex4(p_, value)) {
      p_ += 4;
      return true;
    }
    while (p_ < end_ && hexValue(*p_) >= 0) ++p_;
    return failHere("in \\u hexadecimal character escape");
  }

  // Checks the escape whose backslash p_ is at, and steps over it; `unit` gets the
  // code unit a \u escape names.
  bool skipEscape(uint32_t& unit) {
    ++p_;
    if (atEnd()) return failEnd();
    const char c = *p_;
    if (c != 'u' && kEscapeLetters.find(c) == std::string_view::npos) return failHere("in string escape code");
    ++p_;
    return c != 'u' || scanHex4(unit);
  }

  // Steps over a string's contents, checking them; p_ is just past the opening
  // quote, and `run` where the first piece for `out` starts. A piece ends where a
  // byte of a class in `Stops` needs more than a look: at the closing quote
  // (out.last), at an escape when `out` decodes (out.run, then the escape is
  // decoded into it), and at an invalid byte, U+2028, U+2029, "<", ">" or "&"
  // (out.run, then out.special with the character's length, 0 for an invalid
  // byte). Other escapes and characters stay in the pieces.
  template <unsigned Stops, class Out>
  bool scanString(const char* run, Out& out) {
    const char* p = p_;
    for (;;) {
      p = reinterpret_cast<const char*>(skipPlain<Stops>(bytes(p), bytes(end_)));
      if (p == end_) return failEnd();
      const auto c = static_cast<unsigned char>(*p);
      if (c == '"') {
        out.last(run, p);
        p_ = p + 1;
        return true;
      }
      p_ = p;
      if (c < 0x20) return failHere("in string literal");
      if (c == '\\') {
        if constexpr (Out::kDecodes) {
          out.run(run, p);
          if (!decodeEscape(out)) return false;
          run = p_;
        } else if (uint32_t unit; !skipEscape(unit)) {
          return false;
        }
        p = p_;
        continue;
      }
      const int n = c < 0x80 ? 1 : utf8Length(bytes(p), bytes(end_));
      if (n > 1 && !isLineSeparator(bytes(p), bytes(end_))) {
        p += n;
        continue;
      }
      out.run(run, p);
      out.special(p, n);
      run = p += std::max(n, 1);
    }
  }

  // Decodes the escape whose backslash p_ is at; a surrogate that is not half of a
  // pair becomes U+FFFD.
  bool decodeEscape(DecodedText& out) {
    const char* start = p_;
    uint32_t cp = 0;
    if (!skipEscape(cp)) return false;
    if (start[1] != 'u') {
      out.push_back(kEscapedBytes[kEscapeLetters.find(start[1])]);
      return true;
    }
    if (cp >= 0xD800 && cp < 0xE000) {
      uint32_t low = 0;
      const bool paired = cp < 0xDC00 && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u' && hex4(p_ + 2, low) &&
                          low >= 0xDC00 && low < 0xE000;
      if (paired) p_ += 6;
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
  static const unsigned char* bytes(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

  // The value of the four hex digits at p, when they are hex digits.
  static bool hex4(const char* p, uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hexValue(p[i]);
      if (h < 0) return false;
      value = value * 16 + static_cast<uint32_t>(h);
    }
    return true;
  }

  bool scanDigits() {
    if (atEnd() || !isDigit(*p_)) return failHere("in numeric literal");
    while (p_ < end_ && isDigit(*p_)) ++p_;
    return true;
  }

  std::string error_;
};

}  // namespace vl::json
