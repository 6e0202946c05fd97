// Feeds arbitrary bytes to every path that writes JSON (the tree writer, the
// stream writer, the raw passes in each of their modes, the sorted indenting, and
// --compact and --select) and requires that they agree: the same bytes for a
// valid document, the same error and no output for any other.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "support/json_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const vl::testing::JsonPaths paths(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!paths.disagreement().empty()) {
    std::fprintf(stderr, "%s\n", paths.disagreement().c_str());
    std::abort();
  }
  return 0;
}
