// The tokenizer under every reader of JSON text: the parser, the validator and
// the raw passes walk a document with it. Private to the JSON layer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/bytes.h"
#include "json/json.h"
#include "json/raw_scan.h"
#include "text/utf8.h"

namespace vl::json {

// How a byte is named in a syntax error.
std::string describe(char c);

// A string's contents as they are read: a view of the input where nothing needed
// decoding (the usual case), else decoded into a buffer that the next string reuses.
class DecodedText {
 public:
  void setPlain(std::string_view text) {
    plain_ = text;
    decoding_ = false;
  }
  void startDecoding() {
    decoded_.clear();
    decoding_ = true;
  }
  void append(const char* p, size_t n) { decoded_.append(p, n); }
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
      p = skipPlain<kReadStops>(p, end);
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

}  // namespace vl::json
