#include "json/raw_output.h"

#include "json/walker.h"

namespace vl::json {
namespace {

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

}  // namespace

Error indentWalk(std::string_view raw, std::string_view prefix, const TextSink& sink) {
  RawOutput output(true, prefix, sink, RawOutput::kPiece);
  auto walked = Walker<RawOutput>(raw, output).run(true);
  if (!walked) return walked.error();
  output.spill();
  return Error();
}

Result<std::string> compactRaw(std::string_view raw) { return rewriteRaw(raw, false); }

Result<std::string> indentRaw(std::string_view raw) { return rewriteRaw(raw, true); }

Result<std::string> indentRaw(std::string_view raw, std::string_view prefix) {
  return rewriteRaw(raw, true, prefix);
}

}  // namespace vl::json
