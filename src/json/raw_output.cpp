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
  const TextSink sink = [&result](std::string_view piece) { result.append(piece); };
  if (Error err = walkTo(raw, indent, prefix, sink, result.capacity())) return err;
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
