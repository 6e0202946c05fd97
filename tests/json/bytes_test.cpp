#include "json/bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace vl::json {
namespace {

// The scan sixteen bytes at a time stops where the byte table says, for every
// byte, wherever it stands in a block or the tail after the blocks.
template <unsigned Stops>
void expectScanFollowsTheTable() {
  constexpr size_t kLength = 40;  // two blocks and a tail
  for (int byte = 0; byte < 256; ++byte) {
    for (size_t at = 0; at < kLength; ++at) {
      std::string text(kLength, 'a');
      text[at] = static_cast<char>(byte);
      const size_t expected = stopsAt(static_cast<unsigned char>(byte), Stops) ? at : kLength;
      ASSERT_EQ(skipPlain<Stops>(text, 0), expected) << "byte " << byte << " at " << at << ", stops " << Stops;
    }
  }
}

TEST(JsonBytes, ScansStopWhereTheTableSays) {
  expectScanFollowsTheTable<kReadStops>();
  expectScanFollowsTheTable<kCheckStops>();
  expectScanFollowsTheTable<kWriteStops>();
  expectScanFollowsTheTable<kControl | kHtml | kNonAscii>();
  expectScanFollowsTheTable<kNonAscii>();
}

}  // namespace
}  // namespace vl::json
