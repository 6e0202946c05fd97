// The output of the raw passes, which rewrite a document's text without decoding
// it. Private to the JSON layer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/bytes.h"
#include "json/check_beside.h"
#include "json/json.h"
#include "json/tokens.h"

namespace vl::json {

// A walk's sink that writes the document compact, or indented by two blanks per
// level. The text goes to `sink` in pieces of at most kPiece bytes as it is
// produced, and a long run of the input (a large string) goes to it without a copy.
class RawOutput {
 public:
  static constexpr bool kCopies = true;
  static constexpr bool kDecodes = false;
  static constexpr size_t kPiece = 64 * 1024;

  // `room`: about the size of the whole output, for a small one. `beside`: the
  // check of the document running beside the walk, if any; once it has failed,
  // the walk stops after the piece it is writing.
  RawOutput(bool indent, std::string_view prefix, const TextSink& sink, size_t room,
            const CheckBeside* beside = nullptr)
      : lines_(indent, prefix), sink_(sink), beside_(beside), buffer_(std::min(room, kPiece), '\0') {}

  bool indents() const { return lines_.indents(); }
  bool stopped() const { return stopped_; }
  // Whether the document is valid, where a check beside the walk can tell (once it is done).
  std::optional<bool> checkedBeside() const {
    if (!beside_) return std::nullopt;
    return beside_->passed();
  }

  void verbatim(const char* from, const char* to) { put(from, static_cast<size_t>(to - from)); }
  void scalar(const char* from, const char* to) { verbatim(from, to); }
  void escaped(const unsigned char* p, size_t length) {
    std::string escape;
    if (length == 3) {
      appendLineSeparatorEscape(escape, p[2]);
    } else {
      appendEscape(escape, *p);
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
    const std::string_view colon = lines_.colon();
    put(colon.data(), colon.size());
  }

  // Hands what is still held to the sink.
  void spill() {
    if (used_ == 0) return;
    handOn(std::string_view(buffer_.data(), used_));
    used_ = 0;
  }

 private:
  void handOn(std::string_view piece) {
    sink_(piece);
    if (beside_ && beside_->failed()) stopped_ = true;
  }

  // Text goes into a buffer of fixed size, which is cheaper per token than a
  // growing string.
  void put(char c) {
    if (used_ == buffer_.size()) spill();
    buffer_[used_++] = c;
  }
  void put(const char* p, size_t n) {
    if (n > buffer_.size() - used_) {
      spill();
      if (n >= buffer_.size()) return handOn(std::string_view(p, n));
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
    if (!lines_.indents()) return;
    const std::string_view line = lines_.at(depth);
    put(line.data(), line.size());
  }

  LineStart lines_;
  const TextSink& sink_;
  const CheckBeside* beside_;
  bool stopped_ = false;
  std::string buffer_;
  size_t used_ = 0;
};

// The indenting raw pass of a document that is valid, or whose error the caller
// takes from the walk, or from the check beside it.
Error indentWalk(std::string_view raw, std::string_view prefix, const TextSink& sink,
                 const CheckBeside* beside = nullptr);

}  // namespace vl::json
