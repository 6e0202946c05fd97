// Feeds arbitrary bytes to every reader of the JSON layer and checks that they agree:
// the DOM parser, the validator and both raw passes accept the same documents, and
// what they produce reads back to the same thing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/json.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vl::json;
  std::string_view text(reinterpret_cast<const char*>(data), size);

  auto parsed = parse(text);
  auto compact = compactRaw(text);
  auto indented = indentRaw(text);
  check(parsed.ok() == valid(text));
  check(parsed.ok() == compact.ok());
  check(parsed.ok() == indented.ok());
  auto first = parseFirst(text);
  if (!parsed.ok()) return 0;

  check(first.ok() && *first == *parsed);
  check(*compactRaw(*indented) == *compact);
  check(*parse(*compact) == *parsed);
  for (bool indent : {false, true}) {
    std::string written = write(*parsed, {.indent = indent, .sortKeys = false});
    check(*parse(written) == *parsed);
    check(valid(write(*parsed, {.indent = indent, .sortKeys = true})));
  }
  return 0;
}
