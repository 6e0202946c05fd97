// The builder of sync's event lines, and the two lines that every resource may
// end with: its error, or the refusal reported as a warning instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vl::commands::sync {

// One compact JSON object written member by member, in the order added.
class EventJSON {
 public:
  explicit EventJSON(std::string_view event);
  EventJSON& text(std::string_view key, std::string_view value);
  EventJSON& textIfNotEmpty(std::string_view key, std::string_view value);
  EventJSON& integer(std::string_view key, int64_t value);
  // A number written with one decimal (5.0, 3.1).
  EventJSON& fixed1(std::string_view key, double value);
  std::string str() const { return out_ + "}"; }

 private:
  void key(std::string_view name);
  std::string out_;
};

// {"event":"sync_error",...} without a line end.
std::string syncErrorJSON(std::string_view resource, std::string_view parent, const Error& err);
// {"event":"sync_warning",...} without a line end; "status" is written even when 0.
std::string syncWarningJSON(std::string_view resource, std::string_view parent, int status, std::string_view reason,
                            std::string_view message);

}  // namespace vl::commands::sync
