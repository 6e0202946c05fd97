// credits trend: the calendar months of its window.
#pragma once

#include <vector>

#include "text/timestamp.h"

namespace vl::commands::insights {

struct yearMonth {
  int year = 0;
  unsigned month = 0;  // 1 to 12
  bool operator==(const yearMonth&) const = default;
};

// The calendar months in UTC from the cutoff's month (without a cutoff, the month
// of now less one calendar month, the day kept and an overflowing day carried on)
// to now's month, at most 37 of them; of those the last n when n > 0.
std::vector<yearMonth> monthsInWindow(const text::ZonedTime& cutoff, const text::ZonedTime& now, int n);

}  // namespace vl::commands::insights
