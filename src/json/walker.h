// A walk over a document, token by token, that validates it and tells a sink what
// it meets. Private to the JSON layer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/bytes.h"
#include "json/json.h"
#include "json/scanner.h"

namespace vl::json {

// A walk that only validates.
struct NoOutput {
  static constexpr unsigned kStops = kCheckStops;
  static constexpr bool kDecodes = false;
  void run(const char*, const char*) {}
  void last(const char*, const char*) {}
  void special(const char*, int) {}
  void scalar(const char*, const char*) {}
  void open(char, size_t) {}
  void close(char, size_t) {}
  void empty(char, char) {}
  void comma(size_t) {}
  void colon() {}
};

// Walks a document token by token, validating it, and tells a sink what it meets.
// The raw passes and parsing are walks with different sinks. A sink names the
// bytes of strings it needs a look at (kStops) and whether it decodes them.
template <class Sink>
class Walker : Scanner {
 public:
  Walker(std::string_view text, Sink& sink) : Scanner(text), sink_(sink) {}

  // Validates the first value, and then, for a whole document, that only white
  // space follows it.
  Error run(bool wholeDocument) { return walk(wholeDocument) ? Error() : error(); }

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
    if (atEnd() || *p_ != '"') return failHere("looking for beginning of object key string");
    if (!walkString(true)) return false;
    skipSpace();
    if (atEnd() || *p_ != ':') return failHere("after object key");
    ++p_;
    sink_.colon();
    return true;
  }

  // A string literal; p_ is at its opening quote. A sink that decodes gets its
  // contents decoded; any other the pieces scanString hands on, the first from the
  // opening quote and the last up to the closing one.
  bool walkString(bool isKey) {
    if constexpr (Sink::kDecodes) {
      DecodedText& decoded = sink_.decoded();
      decoded.start();
      ++p_;
      if (!scanString<Sink::kStops>(p_, decoded)) return false;
      if (isKey) {
        sink_.key();
      } else {
        sink_.string();
      }
      return true;
    } else {
      const char* quote = p_++;
      return scanString<Sink::kStops>(quote, sink_);
    }
  }

  Sink& sink_;
  std::string open_;  // the brackets of the containers open at this point
};

}  // namespace vl::json
