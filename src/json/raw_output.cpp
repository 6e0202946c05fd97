#include "json/raw_output.h"

#include "json/walker.h"

namespace vl::json {
namespace {

Error walkTo(std::string_view raw, bool indent, std::string_view prefix, const TextSink& sink, size_t room,
             const CheckBeside* beside = nullptr) {
  RawOutput output(indent, prefix, sink, room, beside);
  auto walked = Walker<RawOutput>(raw, output).run(true);
  if (!walked) return walked.error();
  output.spill();
  return Error();
}

Result<std::string> rewriteRaw(std::string_view raw, bool indent, std::string_view prefix = {}) {
  std::string result;
  // Room for the usual growth: pages of a large buffer cost nothing until written.
  result.reserve(raw.size() + 64 + (indent ? raw.size() : raw.size() / 8));
  // A text that outgrows it (nested deep, its lines mostly blanks) is measured,
  // then written again into room of its size: a string of hundreds of megabytes
  // that grows is copied, and fresh memory paged in, at each doubling.
  size_t length = 0;
  const TextSink fitting = [&](std::string_view piece) {
    if (length == result.size() && piece.size() <= result.capacity() - length) result.append(piece);
    length += piece.size();
  };
  if (Error err = walkTo(raw, indent, prefix, fitting, result.capacity())) return err;
  if (length == result.size()) return result;
  result = std::string();
  result.reserve(length);
  const TextSink append = [&result](std::string_view piece) { result.append(piece); };
  ignoreError(walkTo(raw, indent, prefix, append, RawOutput::kPiece), "the text was walked once already");
  return result;
}

}  // namespace

Error indentWalk(std::string_view raw, std::string_view prefix, const TextSink& sink, const CheckBeside* beside) {
  return walkTo(raw, true, prefix, sink, RawOutput::kPiece, beside);
}

Result<std::string> compactRaw(std::string_view raw) { return rewriteRaw(raw, false); }

Result<std::string> indentRaw(std::string_view raw) { return rewriteRaw(raw, true); }

Result<std::string> indentRaw(std::string_view raw, std::string_view prefix) {
  return rewriteRaw(raw, true, prefix);
}

}  // namespace vl::json
