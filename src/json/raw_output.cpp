// The raw passes: a document's text compacted or indented without decoding it,
// validated in the same walk (and when indenting, before it as well).
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/bytes.h"
#include "json/json.h"
#include "json/walker.h"

namespace vl::json {
namespace {

// A walk's sink that writes the document compact, or indented by two blanks per
// level. The text goes to `sink` in pieces of at most kPiece bytes as it is
// produced, and a long run of the input (a large string) goes to it without a copy.
class RawOutput {
 public:
  static constexpr unsigned kStops = kWriteStops;
  static constexpr bool kDecodes = false;
  static constexpr size_t kPiece = 64 * 1024;

  // `room`: about the size of the whole output, for a small one.
  RawOutput(bool indent, std::string_view prefix, const TextSink& sink, size_t room)
      : lines_(indent, prefix), sink_(sink), buffer_(std::min(room, kPiece), '\0') {}

  // A string's pieces: runs copied as they stand (its quotes among them), and the
  // characters written escaped, or replaced when invalid (length 0).
  void run(const char* from, const char* to) { put(from, static_cast<size_t>(to - from)); }
  void last(const char* from, const char* quote) { run(from, quote + 1); }
  void special(const char* p, int length) {
    if (length == 0) return put(kReplacement.data(), kReplacement.size());
    std::string escape;
    appendEscape(escape, reinterpret_cast<const unsigned char*>(p), static_cast<size_t>(length));
    put(escape.data(), escape.size());
  }
  void scalar(const char* from, const char* to) { run(from, to); }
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
    if (!lines_.indents()) return;
    const std::string_view line = lines_.at(depth);
    put(line.data(), line.size());
  }

  LineStart lines_;
  const TextSink& sink_;
  std::string buffer_;
  size_t used_ = 0;
};

// An indenting walk checks the whole text first: an invalid document then writes
// nothing, and one refused deep down does not cost its length times its depth in
// blanks before its error.
Error walkTo(std::string_view raw, bool indent, std::string_view prefix, const TextSink& sink, size_t room) {
  if (Error err = indent ? validate(raw) : Error()) return err;
  RawOutput output(indent, prefix, sink, room);
  if (Error err = Walker<RawOutput>(raw, output).run(true)) return err;
  output.spill();
  return Error();
}

Result<std::string> rewriteRaw(std::string_view raw, bool indent, std::string_view prefix) {
  std::string result;
  // Room for the usual growth: pages of a large buffer cost nothing until written.
  result.reserve(raw.size() + 64 + (indent ? raw.size() : raw.size() / 8));
  const TextSink append = [&result](std::string_view piece) { result.append(piece); };
  if (Error err = walkTo(raw, indent, prefix, append, result.capacity())) return err;
  return result;
}

}  // namespace

Result<std::string> compactRaw(std::string_view raw) { return rewriteRaw(raw, false, {}); }

Result<std::string> indentRaw(std::string_view raw, std::string_view prefix) { return rewriteRaw(raw, true, prefix); }

Error indentRawTo(std::string_view raw, std::string_view prefix, const TextSink& sink) {
  return walkTo(raw, true, prefix, sink, 2 * raw.size() + 64);
}

}  // namespace vl::json
